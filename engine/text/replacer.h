#pragma once

#include "engine/text/paragraph.h"
#include "engine/text/replacement.h"
#include "engine/text/revisionmarks.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Replacing matched characters inside one paragraph's bytes, touching only the elements that held
// them: the replacement goes into the run of the match's first character, the other matched
// characters leave their runs, runs left empty go.

struct TextMatch
{
    int pos;                        // UTF-16 units into the paragraph text
    int length;
    bool insert = true;             // false: the matched text only goes (a match's tail in a later paragraph)
    const QChar *found = nullptr;   // what ^& stands for when not the matched text itself
    int foundLength = 0;
    int foundAt = 0;                // the unit of `found` that lies at `pos` of the paragraph
};

// Whether `text` can be written into a document: XML 1.0 characters, surrogates paired. Tabs and
// line ends are fine (they become w:tab and w:br). `*bad` is the first offending code point.
bool isWritableText(const QString &text, uint *bad);

// A paragraph as the reader mapped it: the bytes [begin, end) of `bytes`, its `itemCount` items and
// their runs (offsets counting from `bytes`, each item's `run` indexing `runs`), and the text the
// items read as.
struct MappedParagraph
{
    const char *bytes;
    int begin;
    int end;
    const TextItem *items;
    int itemCount;
    const RunInfo *runs;
    const QChar *text;
    int textLength;
};

// Rewrites paragraphs; one editor serves many paragraphs (of one replacement), keeping its buffers.
class ParagraphEditor
{
public:
    ParagraphEditor();
    ~ParagraphEditor();

    // Rewrites `paragraph` with every match, ascending and non-overlapping, replaced by
    // `replacement`; the matches were found in the paragraph's text. A match starting at the end
    // of the text (empty, the start of a match across paragraphs) puts its replacement in a new
    // run at the end. `*newText` receives the text of the result and `*newMap` (when given) its
    // map, offsets counting from the start of `*newBytes`, just as reading the new bytes would
    // give it: a paragraph edited again is never read again.
    void edit(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches, const Replacement &replacement,
              QByteArray *newBytes, QString *newText, ParagraphMap *newMap = nullptr);

    // With `revisions`, later edits record each replacement as Word does while tracking changes
    // (a tracked deletion of the text found, a tracked insertion after it) and give no map; null
    // (the default) makes them plain edits.
    void setRevisions(RevisionMarks *revisions);

    // Where the last edit's replacements put paragraph marks, as offsets into its new bytes
    // (between two elements of a run, or of the paragraph); the new text and map then do not
    // tell the paragraphs apart.
    const std::vector<int> &paragraphMarks() const;

private:
    void mapResult(const MappedParagraph &paragraph, const QString &result, ParagraphMap *newMap) const;

    struct State;
    std::unique_ptr<State> d;
};
