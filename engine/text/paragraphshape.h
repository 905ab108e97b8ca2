#pragma once

#include <QByteArray>

#include <vector>

// One w:p element's bytes cut into what joining and splitting paragraphs move: its start tag,
// its properties (w:pPr), its content and its end tag. The bytes are those of a well-formed
// element taken from a document already read, so a light walk over tags suffices.
class ParagraphShape
{
public:
    // The shape of the w:p element `bytes` (an empty element `<w:p/>` gets a start and an end tag).
    static ParagraphShape of(const char *bytes, int size);

    QByteArray startTag;
    QByteArray properties;     // the w:pPr element, or nothing
    QByteArray content;
    QByteArray endTag;
    int contentOffset = 0;     // where the content starts in the element's bytes

    // Whether the paragraph's mark carries section properties (a w:sectPr in its w:pPr).
    bool hasSectionProperties() const;
    // Whether the paragraph's mark is a tracked deletion (w:del in the mark's w:pPr/w:rPr).
    bool markDeleted() const;
    // Whether the start tag declares a namespace (its content may depend on it).
    bool declaresNamespaces() const;
    // The properties without w:sectPr: those a paragraph split off before this one copies.
    QByteArray propertiesWithoutSection() const;
    // The start tag without the w14:paraId and w14:textId that must stay unique to one paragraph.
    QByteArray startTagWithoutIds() const;
};

// `properties` (a w:pPr element, or nothing) with `revision` (an empty w:ins or w:del element)
// recorded on the paragraph's mark, in the mark's run properties (w:pPr/w:rPr), which are made
// when missing; `prefix` ("w:", or empty for the default namespace) names new elements.
QByteArray withMarkRevision(const QByteArray &properties, const QByteArray &prefix, const QByteArray &revision);

// Appends to `*out` the paragraphs `content` makes when cut at `marks` (ascending offsets into
// it, at element boundaries): piece k is `heads[k]` (a start tag and properties), its share of
// the content and `ends[k]`; both have one more entry than marks. Elements open at a cut (a run,
// a hyperlink) are closed before it and opened again, with their properties, after it; a cut
// inside a ruby or a simple field moves to where that ends.
void splitParagraph(const QByteArray &content, const std::vector<int> &marks, const std::vector<QByteArray> &heads,
                    const std::vector<QByteArray> &ends, QByteArray *out);

// Whether [begin, end) of `s`, the bytes between two paragraphs, holds only white space and
// range markers (bookmarks, comment ranges, permissions, proofing marks): then the paragraphs
// are neighbours in one container.
bool isOnlyMarkers(const char *s, int begin, int end);

// The end of the markup that starts at s[i] == '<' (a tag, a comment, CDATA, a processing
// instruction), quotes respected; n when it does not end.
int markupEnd(const char *s, int i, int n);
