#pragma once

#include "run/documentoutcome.h"

#include <QString>
#include <QVector>

// What the report says of the stories beyond the main text: the places left there when the run
// searched the main text alone, and where the replacements were when it searched every story.

// Occurrences counted outside the scope in one document, or in every finished one of a run.
int elsewhereCount(const DocumentOutcome &outcome);
int elsewhereCount(const QVector<DocumentOutcome> &outcomes);

// "另有 N 处在页眉页脚等处，未替换", empty for none.
QString elsewhereText(int count);
// The summary line's sentence on them, with the hint that the check box takes them in; empty for none.
QString elsewhereSummary(int count);
// The same for the batch command, whose hint is its option --all-stories.
QString elsewhereSummaryForCommand(int count);
// Where one keyword's replacements were, "（正文 1 处，页眉页脚 2 处）"; empty when they were all
// in the main text or the server did not say.
QString whereText(const KeywordResult &keyword);
