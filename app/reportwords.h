#pragma once

#include "run/documentoutcome.h"

#include <QString>
#include <QVector>

// The report's words for outcomes, shared by its views, its copy and its export.

// What one pair did to one document ("替换 3 处", "未找到" ...).
QString keywordResultText(const KeywordResult &result);
// The one line a document's row shows: changed with how many, nothing found, failed with why,
// not processed.
QString documentResultText(const DocumentOutcome &outcome);
// "“keyword” → “replacement”", as a pair's row shows it.
QString pairText(const QString &keyword, const QString &replacement);
// A tooltip that shows long text whole and stays on a small screen (800×600): the text cut into
// lines of at most `lineLength` characters, at most `maxLines` of them (the rest said in a count).
QString fullTextTip(const QString &text, int lineLength = 40, int maxLines = 24);
