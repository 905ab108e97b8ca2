#pragma once

#include "engine/base/status.h"
#include "engine/text/story.h"
#include "engine/text/findoptions.h"

#include <QByteArray>

class MainText;
#include <QPair>
#include <QString>
#include <QVector>

// The stories inside one part's XML, found by byte range so that a story is searched with the
// main text's own machinery and put back without touching a byte around it.

// The content of one element that holds blocks (a header's root, a note, a comment, a text
// box): bytes [begin, end) of the part, and the namespace declarations in scope there.
struct StorySegment
{
    int begin = 0;
    int end = 0;
    QByteArray declarations;    // ` xmlns:w="..."` ..., each prefix once, the innermost binding
    bool preserveSpace = false; // xml:space="preserve" in effect for its content
    int textBox = -1;           // a text box: its number among the part's text boxes
    bool mirror = false;        // a text box's copy for older readers (mc:Fallback) of `textBox`
};

// What one pass over a part finds.
struct PartStories
{
    QVector<StorySegment> containers;   // a header's or footer's content, each real note, each comment
    QVector<StorySegment> textBoxes;    // every w:txbxContent, copies included, in document order
    int textBoxCount = 0;               // text boxes, copies not counted
    // The main part's w:headerReference and w:footerReference in the order of the sections:
    // the story type each stands for and its relationship id. A first-page one only where its
    // section has a first page of its own (w:titlePg).
    QVector<QPair<StoryType, QString>> references;
};

namespace StoryPart {

// Whether the document settings' part `settingsXml` turns on different headers and footers for
// even pages (w:evenAndOddHeaders); without it, even-page ones are neither shown nor searched.
bool evenAndOddHeaders(const QByteArray &settingsXml);

// Reads `xml` through. Notes other than real ones (separators, continuation notices) are no
// containers. MalformedXml when the part is not well-formed.
EngineStatus scan(const QByteArray &xml, PartStories *out);

// The same for the main part `text` was read from (its readXml()), reading only the blocks that
// name a story where the reading noted them: most main parts name none, and the others name them
// in a few paragraphs and the body's section properties.
EngineStatus scanMainText(const MainText &text, PartStories *out);

// Find.Execute over `segments` of `xml` read as one story: no match crosses from one segment
// into another. `*count` is the number of matches (replaced ones with ReplaceMode::All).
// With `newXml` and a mode that replaces, receives the part with the replacements made (empty
// when nothing changed); without it nothing is changed and every match is counted. The
// replacement machinery is the main text's, so the same rules and statuses hold.
EngineStatus execute(const QByteArray &xml, const QVector<StorySegment> &segments, const QString &findText,
                     const QString &replaceText, const FindOptions &options, ReplaceMode mode, int *count,
                     QByteArray *newXml);

// The segments as one small document of their own, ready to be searched again and again.
EngineStatus prepare(const QByteArray &xml, const QVector<StorySegment> &segments, MainText *out);

// The segments' text, paragraphs joined by '\n'.
EngineStatus plainText(const QByteArray &xml, const QVector<StorySegment> &segments, QString *out);

} // namespace StoryPart
