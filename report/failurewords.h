#pragma once

#include "run/documentfailure.h"

#include <QString>
#include <QVector>

// The report's words for one failure of a document, built from its values: in Chinese, without
// the document's name (its row names it), without a library's own words and without speaking of
// a Word program.
QString failureWords(const DocumentFailure &failure);

// The one text for a failed document: each failure worded, each wording once, in order.
QString failuresWords(const QVector<DocumentFailure> &failures);
