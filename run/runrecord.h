#pragma once

#include "run/documentoutcome.h"
#include "run/documenttask.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// What a run was, kept beside its backups (run.json in its folder) so that the history can list
// it and show its report again: when it ran, in which mode, its pairs, and what became of every
// document. Values only; the report words the failures again from them.
struct RunRecord
{
    enum Mode {
        SamePairs = 1,       // the same pairs in every document (方式1)
        PerDocument = 2      // a replacement of its own in each document (方式2)
    };

    QDateTime time;
    Mode mode = SamePairs;
    // The pairs as the user entered them; in a run with a replacement per document, the keywords
    // with the first document's replacements (each document's own are in its outcome).
    ReplacementPairs pairs;
    QVector<DocumentOutcome> outcomes;

    // The record's file name inside a run folder.
    static QString fileName();
    // Writes the record into `folder` (readable by the user alone, as the backups are); false,
    // with `*error` set, when it cannot be written.
    bool write(const QString &folder, QString *error) const;
    // The record kept in `folder`; false, with `*error` set, when it is missing or unreadable.
    static bool read(const QString &folder, RunRecord *record, QString *error);
};
