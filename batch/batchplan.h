#pragma once

#include "batch/batchoptions.h"
#include "run/documenttask.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

// The documents a run of the command will treat and how, or why it cannot start.
struct BatchPlan
{
    QVector<DocumentTask> tasks;
    // Empty when the run may start; else a sentence naming the file, line or path at fault.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// The Word documents in `folder` as the window's 添加目录 takes them: plain files (or links to
// them) ending in .doc or .docx, not hidden, not Word's owner files "~$NAME", in name order
// without regard to case; with `recursive`, each subfolder's after the folder's own, in the same
// order (links to folders are not followed, so a loop cannot be).
QStringList wordDocumentsIn(const QString &folder, bool recursive);

// Reads the pairs (from `standardInput` for "-") or the table, gathers the documents and builds
// one task per document, with the search scope and output the options ask for. Reads files but
// writes nothing. Fails on a path that does not exist, an unreadable or bad pairs file or table
// (naming its line), and with --output-dir on a name two documents share or an output folder
// that is one of the input folders.
BatchPlan planBatch(const BatchOptions &options, QIODevice *standardInput);
