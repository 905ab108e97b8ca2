#pragma once

#include "engine/xml/xmlscanner.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Reading one w:p the way Word reads it: the characters a reader sees, with a barrier character
// wherever a match may not cross (pictures and other objects, field boundaries, hyperlinks), and
// on request a map from those characters back to the bytes that hold them.

// Stands for an object or a field boundary in the text; XML cannot carry it, so no document
// character and no (checked) find text is ever equal to it.
constexpr ushort barrierChar = 0xFFFF;

// Word's characters for the break kinds.
constexpr ushort lineBreakChar = 0x000B;
constexpr ushort pageBreakChar = 0x000C;
constexpr ushort columnBreakChar = 0x000E;

// The WordprocessingML element names the paragraph reader tells apart; every other element of
// Word's inside a paragraph (content controls, smart tags, insertions, ...) holds runs and is read
// through. Blocks are told apart by BlockWalk.
enum class WordName : std::uint8_t {
    Other,
    P, Tbl, SdtPr, SdtEndPr, CustomXmlPr, SmartTagPr, SubDoc, Del, MoveFrom, Hyperlink, FldSimple, PPr, RPr, TxbxContent,
    R, T, Tab, PTab, Br, Cr, Sym, NoBreakHyphen, SoftHyphen, FldChar, InstrText, DelText, DelInstrText,
    LastRenderedPageBreak, Ruby, RubyBase, Rt, RubyPr,
};
WordName wordName(const char *local, int length);

// A run of the paragraph (w:r), by bytes.
struct RunInfo
{
    int begin = 0;
    int end = 0;
    int prefixLength = 0;     // of the run's qualified name; the same prefix names our new elements
    int children = 0;         // child elements other than w:rPr
    bool preserve = false;    // xml:space="preserve" in effect for the run's content
};

// A piece of the paragraph text and where it lives.
struct TextItem
{
    enum Kind : std::uint8_t {
        Text,       // characters of a w:t, splittable at any character
        Element,    // one character standing for a whole element (w:tab, w:br, w:sym, ...)
    };
    Kind kind = Text;
    bool preserve = false;    // Text: xml:space="preserve" is in effect for the w:t
    bool plain = true;        // Text: its content is character data and references only, no CDATA,
                              // comment or processing instruction
    int pos = 0;              // first UTF-16 unit in the paragraph text
    int length = 0;           // UTF-16 units
    int begin = 0;            // the element's bytes
    int end = 0;
    int contentBegin = 0;     // Text: the character data between the tags
    int contentEnd = 0;
    int run = -1;             // the run holding it
    int lead = 0;             // Text: units of its content dropped before the first (leading spaces)
};

struct ParagraphMap
{
    std::vector<TextItem> items;
    std::vector<RunInfo> runs;
};

// Reads paragraphs one at a time; one reader serves many paragraphs, keeping its buffers.
class ParagraphReader
{
public:
    ParagraphReader();
    ~ParagraphReader();
    ParagraphReader(const ParagraphReader &) = delete;
    ParagraphReader &operator=(const ParagraphReader &) = delete;

    // Reads the paragraph whose start tag the scanner has just returned, up to and including its
    // end tag. Appends its text to `*text` (barriers included, none leading or trailing) and, with
    // `map`, its items and runs (byte offsets as the scanner counts them). `fields` carries the
    // complex fields open across paragraphs. False when the scanner reports an error.
    bool read(xml::Scanner &scanner, std::vector<std::uint8_t> *fields, QString *text, ParagraphMap *map);

private:
    struct State;
    std::unique_ptr<State> d;
};
