#pragma once

#include "run/documentoutcome.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// "changed", "unchanged", "failed" or "not-processed": what a script reads of one document. Under
// --dry-run "changed" means that something would have been replaced.
QString documentStatus(const DocumentOutcome &outcome);

// The outcome of a run as JSON: {"documents": [...], "summary": {...}}, the documents in the
// order of the run, each with its path, status, reason and code (null unless it failed or was not
// processed) and its keywords in the order given, with the count replaced (or, under --dry-run,
// that would be) and the occurrences left outside the scope. A failed or unprocessed document
// lists no keywords: nothing of it was replaced. `backupFolder` is empty when no backup was kept.
QByteArray batchReportJson(const QVector<DocumentOutcome> &outcomes, bool dryRun, const QString &backupFolder);
