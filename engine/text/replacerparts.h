#pragma once

#include "engine/text/replacement.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// What the replacer writes for one replacement: its text cut into what it becomes in a run (text
// parts escaped once, tabs, breaks, the hyphen elements and paragraph marks), each in the
// formatting of a run of the paragraph. Shared by the plain and the tracked writing of a paragraph.
struct ReplacementPart
{
    enum Kind : std::uint8_t { Text, Tab, Break, PageBreak, ColumnBreak, NoBreakHyphen, SoftHyphen, ParagraphMark };
    Kind kind;
    QByteArray bytes;     // Text: escaped UTF-8
    ushort first = 0;     // Text: its first and last UTF-16 unit
    ushort last = 0;
    int units = 0;        // Text: its length in UTF-16 units
    int run = -1;         // the run whose formatting it takes; -1: that of the match's first character
};

// Appends the parts of `replacement` to `*parts` and what they read as to `*shown`, ^& standing
// for `found`; `foundRuns` (when given) names the run of each unit of `found` (-1 where none),
// so that each piece of the found text keeps its own run's formatting.
void prepareReplacementParts(const Replacement &replacement, const QChar *found, int foundLength, const int *foundRuns,
                             std::vector<ReplacementPart> *parts, QString *shown);

// The end of a run's start tag and of its properties (w:rPr) when it has them: the bytes
// [begin, runHeadEnd) open a run of the same formatting. `bytes` [begin, end) is the run.
int runHeadEnd(const char *bytes, int begin, int end);
// The same for a paragraph: where its start tag and its properties (w:pPr) end.
int paragraphHeadEnd(const char *bytes, int begin, int end);
