#pragma once

#include "engine/paragraph.h"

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

    // Rewrites the paragraph `bytes` (one w:p element read in `context`) with every match, ascending
    // and non-overlapping, replaced by `replacement`. `expected` (`expectedLength` units) is the
    // paragraph text the matches were found in; `*newText` receives the text of the result. False
    // (and nothing set) when the bytes do not read back as the expected text, which would mean the
    // index and the document disagree.
    bool replace(const char *bytes, int size, const ParagraphContext &context, const QChar *expected, int expectedLength,
                 const std::vector<TextMatch> &matches, const QString &replacement, QByteArray *newBytes,
                 QString *newText);

    // The same for a paragraph whose map the caller kept from reading it, so it is not read again:
    // the paragraph is [begin, end) of `bytes`, the buffer the items' and runs' offsets count from;
    // `items` are its own (`itemCount` of them), their `run` indexes into `runs`; `text` is what
    // the reader made of it.
    void edit(const char *bytes, int begin, int end, const TextItem *items, int itemCount, const RunInfo *runs,
              const QChar *text, int textLength, const std::vector<TextMatch> &matches, const QString &replacement,
              QByteArray *newBytes, QString *newText);

private:
    struct State;
    std::unique_ptr<State> d;
};

// Reads a paragraph's text alone (as the reader does inside the whole document).
bool paragraphText(const char *bytes, int size, const ParagraphContext &context, QString *text, ParagraphMap *map = nullptr);
