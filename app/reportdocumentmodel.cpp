// The per-document view of a report as a tree model, and its filter.
#include "app/reportdocumentmodel.h"

#include "app/reportwords.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>

namespace {

// A pair's row shows keyword and replacement whole up to this length; beyond it the middle is
// elided and the tooltip holds the whole text.
constexpr int tipFrom = 16;

// Document rows have no parent: their internal id is 0; a pair's row holds its document's row + 1.
constexpr quintptr documentRow = 0;

} // namespace

// Serves the per-document tree straight from the outcome list, with no object per row: index()
// packs a pair's document into the internal id, and parent() and rowOf() unpack it again. Each
// document's result is worded once, here; data() reads that text and appendNote() extends it, so
// results must keep one entry per outcome. The filter holds its own list of outcomes and looks
// documents up by source row, so it must be given the same list in the same order.
ReportDocumentModel::ReportDocumentModel(const QVector<DocumentOutcome> &outcomes, QObject *parent)
    : QAbstractItemModel(parent), outcomes(outcomes)
{
    results.reserve(outcomes.size());
    for (const DocumentOutcome &o : outcomes)
        results << documentResultText(o);
}

// Needs a valid index of this model, not one of a filter over it. Id 4 with row 2 gives document
// 3, pair 2; id 0 with row 2 gives document 2, pair -1.
void ReportDocumentModel::rowOf(const QModelIndex &index, int *document, int *pair)
{
    if (index.internalId() == documentRow) {
        *document = index.row();
        *pair = -1;
    } else {
        *document = int(index.internalId() - 1);
        *pair = index.row();
    }
}

QModelIndex ReportDocumentModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column > 1)
        return {};
    if (!parent.isValid())
        return row < outcomes.size() ? createIndex(row, column, documentRow) : QModelIndex();
    // A pair's row has no children, and rowCount() gives 0 for a parent outside column 0, so such
    // parents end here too.
    if (parent.internalId() != documentRow || row >= rowCount(parent))
        return {};
    // The + 1 keeps the first document's pairs apart from document rows: under document 0 the id
    // is 1, not 0.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex ReportDocumentModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == documentRow)
        return {};
    // Column 0 whichever column the child is in, since rowCount() gives children to that column
    // alone.
    return createIndex(int(child.internalId() - 1), 0, documentRow);
}

int ReportDocumentModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return outcomes.size();
    if (parent.internalId() != documentRow || parent.column() != 0)
        return 0;
    const DocumentOutcome &o = outcomes.at(parent.row());
    // A failed or unprocessed document says why in its own row; its pairs say nothing more.
    return o.state == DocumentOutcome::Done && !o.failed() ? o.keywords.size() : 0;
}

int ReportDocumentModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant ReportDocumentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    int document = 0, pair = 0;
    rowOf(index, &document, &pair);
    const DocumentOutcome &o = outcomes.at(document);
    if (pair >= 0) {
        const KeywordResult &k = o.keywords.at(pair);
        if (role == Qt::DisplayRole)
            return index.column() == 0 ? pairText(k.keyword, k.replacement) : keywordResultText(k);
        // The two lengths are added: 10 and 7 characters make 17 and get the tip, 10 and 6 do not.
        if (role == Qt::ToolTipRole && index.column() == 0 && k.keyword.size() + k.replacement.size() > tipFrom)
            return fullTextTip(QStringLiteral("被替换关键字：%1\n替换为：%2").arg(k.keyword, k.replacement));
        return {};
    }
    // Counts unprocessed documents too, so their result is coloured as well; the tooltip below
    // tests o.failed() alone.
    const bool failed = o.state == DocumentOutcome::NotProcessed || o.failed();
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? QFileInfo(o.path).fileName() : results.at(document);
    case Qt::ToolTipRole:
        if (index.column() == 0)
            return QDir::toNativeSeparators(o.path);
        if (o.failed())
            return fullTextTip(results.at(document));
        break;
    case Qt::FontRole:
        if (o.noMatch()) {
            QFont strong;
            strong.setBold(true);
            return strong;
        }
        break;
    case Qt::BackgroundRole:
        if (o.noMatch())
            return QBrush(QColor(255, 236, 179));
        break;
    case Qt::ForegroundRole:
        if (failed && index.column() == 1)
            return QBrush(QColor(176, 0, 32));
        break;
    }
    return {};
}

QVariant ReportDocumentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractItemModel::headerData(section, orientation, role);
    return section == 0 ? QStringLiteral("文档 / 关键字") : QStringLiteral("结果");
}

// `row` is the document's row in this model, not in a filtered view, and `note` must bring its own
// separator, as it is joined on directly. The outcomes stay as they were, so a note does not
// change what the filter shows.
void ReportDocumentModel::appendNote(int row, const QString &note)
{
    results[row] += note;
    const QModelIndex changed = index(row, 1);
    emit dataChanged(changed, changed);
}

ReportDocumentFilter::ReportDocumentFilter(const QVector<DocumentOutcome> &outcomes, QObject *parent)
    : QSortFilterProxyModel(parent), outcomes(outcomes)
{
}

void ReportDocumentFilter::setFilter(Filter newFilter, const QString &newSearch)
{
    filter = newFilter;
    search = newSearch;
    invalidateFilter();
}

bool ReportDocumentFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Here sourceRow counts pairs, so it must not reach the lookup in outcomes below.
    if (sourceParent.isValid())
        return true;
    const DocumentOutcome &o = outcomes.at(sourceRow);
    switch (filter) {
    case AllDocuments:
        break;
    case FailedDocuments:
        if (!o.failed())
            return false;
        break;
    case NoMatchDocuments:
        if (!o.noMatch())
            return false;
        break;
    case ChangedDocuments:
        // A document that failed is left out even when some of its keywords matched.
        if (o.state != DocumentOutcome::Done || o.failed() || !o.anyMatch())
            return false;
        break;
    }
    // Applied on top of the state chosen above, and to the file name only: a folder in the path
    // does not match.
    return search.isEmpty() || QFileInfo(o.path).fileName().contains(search, Qt::CaseInsensitive);
}
