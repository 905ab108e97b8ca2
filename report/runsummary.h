#pragma once

#include "run/documentoutcome.h"

#include <QString>
#include <QVector>

// The one line that sums up a run, as the result report heads its list and the batch command
// ends with: documents processed, changed, with no match, failed (and not processed, when the run
// was stopped), then the total number of replacements, or that it is not known.
QString runSummary(const QVector<DocumentOutcome> &outcomes);

// Replacements made over the run's finished documents, or -1 when some keyword's figure is not
// known (a server that only says whether it found the text).
int totalReplacements(const QVector<DocumentOutcome> &outcomes);
