#pragma once

#include "run/documentoutcome.h"

#include <QAbstractTableModel>
#include <QVector>

// The report seen per pair: for each pair of the run, its replacements over all documents and in
// how many documents it matched. Pairs that matched in no document come first, marked: that is
// where a typo shows. One row per place in the pair list (in a run with a replacement per
// document, the replacement column says when they differ).
class ReportPairModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { KeywordColumn, ReplacementColumn, TotalColumn, DocumentsColumn, NoteColumn, ColumnCount };

    explicit ReportPairModel(const QVector<DocumentOutcome> &outcomes, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Whether the pair of `row` matched in no document that finished without failure.
    bool matchedNowhere(int row) const;

private:
    struct Pair
    {
        QString keyword;
        QString replacement;
        bool replacementsDiffer = false;
        qint64 total = 0;
        bool totalKnown = true;
        int documents = 0;      // documents where it matched
        int searched = 0;       // documents that finished where it was searched for
    };
    QVector<Pair> pairs;
};
