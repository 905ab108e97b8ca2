#pragma once

#include "engine/base/status.h"
#include "engine/text/findoptions.h"
#include "engine/text/revisionmarks.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class FindPattern;
class Replacement;

// The main text of a document, as Word's Document.Content sees it: the paragraphs of the body
// of the main document part (tables, content controls, hyperlinks, field results included;
// headers, notes, comments, text boxes, deleted text and field instructions not), read from the
// part's XML once and edited in place. A value type: copies are cheap and independent, so an
// undo history can keep earlier states.
class MainText
{
public:
    MainText();
    ~MainText();
    MainText(const MainText &);
    MainText &operator=(const MainText &);

    // Reads the main document part's XML. MalformedXml when it is not well-formed or carries a
    // DTD (entities are never expanded or fetched); `*out` is left empty then.
    static EngineStatus parse(const QByteArray &xml, MainText *out);

    // Finds `findText` left to right; with ReplaceMode::One replaces the first occurrence, with
    // All every non-overlapping occurrence, never rescanning inserted text. Both texts may hold
    // Word's special codes (^p, ^t, ^&, ...). `*found` tells whether anything matched and
    // `*replaced` (when given) how many occurrences were replaced. An empty find text finds
    // nothing. InvalidArgument (and no change) for a code that is not valid in its text, or when
    // `replaceText` holds characters XML 1.0 cannot carry; the replacement is checked whenever
    // one is given, also when only searching. With `revisions`, each replacement is recorded as
    // Word records it while tracking changes (see RevisionMarks); without, a plain edit.
    EngineStatus execute(const QString &findText, const QString &replaceText, const FindOptions &options,
                         ReplaceMode mode, bool *found, int *replaced = nullptr, RevisionMarks *revisions = nullptr);

    // Every match of `findText` (codes as execute() reads them), counted as a replace-all would
    // replace them; nothing changes. InvalidArgument for a code that is not valid.
    EngineStatus countMatches(const QString &findText, const FindOptions &options, int *count) const;

    bool isModified() const;       // changed since parse()
    QByteArray toXml() const;      // the part's XML: original bytes outside changed paragraphs
    // The XML as last read (parsed, or read again after a change across paragraphs), shared: no
    // replacement adds or takes away a text box or a section's reference, so it names the same
    // stories as toXml() without building it.
    const QByteArray &readXml() const;
    // Where the part's own stories can be, as the reading of readXml() saw it: the blocks it read
    // whole (paragraphs, and the elements between blocks such as the body's section properties)
    // whose bytes name a text box or a header or footer reference, in document order, with
    // xml:space="preserve" in effect around each or not. Only the root's prefixes are in scope
    // around them. False when a name lies outside such blocks, or a block lies under prefixes an
    // element below the root binds: then only reading the whole part tells.
    struct StoryBlock
    {
        int begin = 0;
        int end = 0;
        bool preserveSpace = false;
    };
    bool storyBlocks(std::vector<StoryBlock> *out) const;
    QString plainText() const;     // paragraphs joined by '\n', as a reader of the main text sees them
    int tableCount() const;        // w:tbl elements of the body at any depth

private:
    // Replace-all where paragraph marks are found or written: matches run across paragraphs of
    // one container, which then join, and replacements split paragraphs; also for the text found
    // in its own formatting and for tracked changes (then paragraphs never join: their marks are
    // recorded as deleted). The result is read again.
    EngineStatus executeAcross(const FindPattern &pattern, const Replacement &replacement, const FindOptions &options,
                               ReplaceMode mode, bool *found, int *replaced, RevisionMarks *revisions);

    struct Data;
    std::shared_ptr<const Data> d;
};
