#pragma once

#include "run/documentoutcome.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The report as CSV for a spreadsheet: UTF-8 with a byte order mark (so that spreadsheet
// programs read the Chinese), a header line, then one line per document and pair; a document
// with no pair results (failed before any, not processed) has one line with its reason.
QByteArray reportCsv(const QVector<DocumentOutcome> &outcomes);

// Writes reportCsv() to `path` in one step; false, with `*error` set, when it cannot be written.
bool exportReportCsv(const QVector<DocumentOutcome> &outcomes, const QString &path, QString *error);
