// The per-pair view of a report: totals per pair over every document.
#include "app/reportpairmodel.h"

#include "app/reportwords.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>

// Adds up the outcomes once, in the constructor, into one entry per place in the pair list, then
// sorts the entries; the table functions only read them afterwards. Pairs are matched across
// documents by position and not by keyword, so the documents must share one pair order, and the
// sort has to wait until the last document is counted. After it, a row number no longer tells the
// pair's place in the list.
ReportPairModel::ReportPairModel(const QVector<DocumentOutcome> &outcomes, QObject *parent)
    : QAbstractTableModel(parent)
{
    for (const DocumentOutcome &o : outcomes) {
        if (o.state != DocumentOutcome::Done)
            continue;
        for (int i = 0; i < o.keywords.size(); ++i) {
            const KeywordResult &k = o.keywords.at(i);
            // i rises by one, so the list is at most one entry short here and pairs[i] below
            // exists. The first finished document to reach a place supplies its keyword and
            // replacement.
            if (i == pairs.size())
                pairs.append(Pair{k.keyword, k.replacement});
            Pair &pair = pairs[i];
            if (pair.replacement != k.replacement)
                pair.replacementsDiffer = true;
            // A failed document may still add a row or show that replacements differ, but it
            // counts neither as searched nor towards the total.
            if (o.failed())
                continue;
            ++pair.searched;
            if (k.matched())
                ++pair.documents;
            // One match without a count spoils the sum: 3, 2 and a Found leave total at 5 but
            // totalKnown false, and the table then shows 未知.
            if (k.outcome == KeywordResult::Counted)
                pair.total += k.count;
            else if (k.outcome != KeywordResult::NotFound)
                pair.totalKnown = false;
        }
    }
    // The pairs that matched nowhere first, each group in the order of the pair list.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) {
        // The same test as matchedNowhere(), and the two must stay alike, or marked rows would not
        // be the ones on top. With A and C matched, B and D nowhere, the order A B C D becomes B D
        // A C.
        const bool nowhereA = a.searched > 0 && a.documents == 0 && a.totalKnown;
        const bool nowhereB = b.searched > 0 && b.documents == 0 && b.totalKnown;
        return nowhereA && !nowhereB;
    });
}

int ReportPairModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : pairs.size();
}

int ReportPairModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool ReportPairModel::matchedNowhere(int row) const
{
    const Pair &pair = pairs.at(row);
    // A pair searched for in no document is not marked, nor is one with an uncertain outcome, as
    // neither shows that the keyword is absent.
    return pair.searched > 0 && pair.documents == 0 && pair.totalKnown;
}

QVariant ReportPairModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= pairs.size())
        return {};
    const Pair &pair = pairs.at(index.row());
    const QString replacement = pair.replacementsDiffer ? QStringLiteral("（各文档不同）") : pair.replacement;
    const bool nowhere = matchedNowhere(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case KeywordColumn:
            return pair.keyword;
        case ReplacementColumn:
            return replacement;
        case TotalColumn:
            // Both branches are wrapped in QVariant because a number and a string share no type
            // for the conditional.
            return pair.totalKnown ? QVariant(pair.total) : QVariant(QStringLiteral("未知"));
        case DocumentsColumn:
            return QStringLiteral("%1 / %2").arg(pair.documents).arg(pair.searched);
        case NoteColumn:
            return nowhere ? QStringLiteral("未在任何文档中找到") : QString();
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == KeywordColumn)
            return fullTextTip(pair.keyword);
        if (index.column() == ReplacementColumn)
            return fullTextTip(replacement);
        break;
    case Qt::FontRole:
        if (nowhere) {
            QFont font;
            font.setBold(true);
            return font;
        }
        break;
    case Qt::BackgroundRole:
        if (nowhere)
            return QBrush(QColor(255, 236, 179));
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == TotalColumn || index.column() == DocumentsColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::UserRole:  // for sorting: numbers as numbers
        // An unknown total sorts below a known 0.
        if (index.column() == TotalColumn)
            return pair.totalKnown ? pair.total : -1;
        // As text, "10 / 12" would sort before "2 / 12"; the number of matched documents avoids
        // that.
        if (index.column() == DocumentsColumn)
            return pair.documents;
        // The remaining columns sort by the text they show.
        return data(index, Qt::DisplayRole);
    }
    return {};
}

QVariant ReportPairModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case KeywordColumn:
        return QStringLiteral("被替换关键字");
    case ReplacementColumn:
        return QStringLiteral("替换为");
    case TotalColumn:
        return QStringLiteral("共替换");
    case DocumentsColumn:
        return QStringLiteral("找到的文档");
    case NoteColumn:
        return QStringLiteral("说明");
    }
    return {};
}
