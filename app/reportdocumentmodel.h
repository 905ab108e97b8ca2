#pragma once

#include "run/documentoutcome.h"

#include <QAbstractItemModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVector>

// The report seen per document, as a tree: one row per document in the order of its list with
// its result, and under a finished document one row per pair with what it did there. A model
// rather than an item per row, so that 1,000 documents with 200 pairs each open at once.
class ReportDocumentModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit ReportDocumentModel(const QVector<DocumentOutcome> &outcomes, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Adds `note` after the result of document `row` (the undo says what became of it).
    void appendNote(int row, const QString &note);
    // The outcome a row of the model stands for: the document, and the pair (-1 for the document's
    // own row).
    static void rowOf(const QModelIndex &index, int *document, int *pair);

private:
    QVector<DocumentOutcome> outcomes;
    QStringList results;  // per document, worded once
};

// Which documents the report shows: all, or those failed, with nothing found, or changed, and
// among them those whose file name holds the search text. A document's pairs go with it.
class ReportDocumentFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum Filter { AllDocuments, FailedDocuments, NoMatchDocuments, ChangedDocuments };

    ReportDocumentFilter(const QVector<DocumentOutcome> &outcomes, QObject *parent = nullptr);
    void setFilter(Filter filter, const QString &search);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QVector<DocumentOutcome> outcomes;
    Filter filter = AllDocuments;
    QString search;
};
