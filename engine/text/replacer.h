#pragma once

#include "engine/text/paragraph.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Replacing matched characters inside one paragraph's bytes, touching only the elements that held
// them: the replacement goes into the run of the match's first character, the other matched
// characters leave their runs, runs left empty go.

struct TextMatch
{
    int pos;      // UTF-16 units into the paragraph text
    int length;
};

// Whether `text` can be written into a document: XML 1.0 characters, surrogates paired. Tabs and
// line ends are fine (they become w:tab and w:br). `*bad` is the first offending code point.
bool isWritableText(const QString &text, uint *bad);

// Rewrites paragraphs; one editor serves many paragraphs (of one replacement), keeping its buffers.
class ParagraphEditor
{
public:
    ParagraphEditor();
    ~ParagraphEditor();

    // Rewrites the paragraph [begin, end) of `bytes` with every match, ascending and
    // non-overlapping, replaced by `replacement`. `items` (`itemCount` of them) and `runs` are the
    // paragraph's map as the reader made it, offsets counting from `bytes`, each item's `run`
    // indexing `runs`; `text` is the paragraph text the matches were found in. `*newText` receives
    // the text of the result and `*newMap` (when given) its map, offsets counting from the start
    // of `*newBytes`, just as reading the new bytes would give it: a paragraph edited again is
    // never read again.
    void edit(const char *bytes, int begin, int end, const TextItem *items, int itemCount, const RunInfo *runs,
              const QChar *text, int textLength, const std::vector<TextMatch> &matches, const QString &replacement,
              QByteArray *newBytes, QString *newText, ParagraphMap *newMap = nullptr);

private:
    void mapResult(const TextItem *items, int itemCount, const RunInfo *runs, const QString &result,
                   ParagraphMap *newMap) const;

    struct State;
    std::unique_ptr<State> d;
};

// Reads a paragraph's text alone (as the reader does inside the whole document).
bool paragraphText(const char *bytes, int size, const ParagraphContext &context, QString *text, ParagraphMap *map = nullptr);
