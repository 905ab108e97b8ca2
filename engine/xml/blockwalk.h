#pragma once

#include "engine/base/status.h"
#include "engine/xml/xmlscanner.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The one walk over the blocks of a WordprocessingML body: paragraphs, tables and their rows and
// cells, and the elements that hold blocks without being one (content controls, custom XML, smart
// tags, tracked insertions and moves). Everything that reads the main text's structure goes
// through it, so all of them agree on what the main text is, and a new kind of container is
// added in one place.
namespace BlockWalk {

inline bool isWord(const xml::Scanner &s, const char *local)
{
    return s.ns() == xml::Ns::Word && s.localIs(local);
}

enum class Block : std::uint8_t { Other, Paragraph, Table, Row, Cell, Container };

// What the element whose start tag the scanner has just returned is to the walk.
inline Block blockOf(const xml::Scanner &s)
{
    if (s.ns() != xml::Ns::Word)
        return Block::Other;
    const char *n = s.localName();
    auto is = [n](const char *name, std::size_t length) { return std::memcmp(n, name, length) == 0; };
    switch (s.localNameLength()) {
    case 1: return *n == 'p' ? Block::Paragraph : Block::Other;
    case 2: return is("tr", 2) ? Block::Row : is("tc", 2) ? Block::Cell : Block::Other;
    case 3: return is("tbl", 3) ? Block::Table : (is("sdt", 3) || is("ins", 3)) ? Block::Container : Block::Other;
    case 6: return is("moveTo", 6) ? Block::Container : Block::Other;
    case 8: return is("smartTag", 8) ? Block::Container : Block::Other;
    case 9: return is("customXml", 9) ? Block::Container : Block::Other;
    case 10: return is("sdtContent", 10) ? Block::Container : Block::Other;
    default: return Block::Other;
    }
}

// What a visitor does with the element whose start tag it was handed.
enum class Step : std::uint8_t {
    Enter,   // walk its children as blocks
    Skip,    // pass over it
    Done,    // the visitor read it through its end tag
    Stop,    // end the walk here: the visitor has what it wanted
    Fail,    // end the walk: the XML is not well-formed (the scanner says why)
};

// The defaults a visitor derives from and overrides where it cares: every block is entered but
// paragraphs and everything that is not a block (properties, grids, section properties) are
// skipped. end() follows the end tag of every element that was entered.
struct Visitor
{
    Step document(xml::Scanner &) { return Step::Enter; }
    Step body(xml::Scanner &) { return Step::Enter; }
    Step paragraph(xml::Scanner &) { return Step::Skip; }
    Step table(xml::Scanner &) { return Step::Enter; }
    Step row(xml::Scanner &) { return Step::Enter; }
    Step cell(xml::Scanner &) { return Step::Enter; }
    Step other(xml::Scanner &) { return Step::Skip; }
    void end(Block, xml::Scanner &) {}
};

enum class Outcome : std::uint8_t { Done, Stopped, Malformed, NotDocument };

// Called on a StartElement: consumes the element through its end tag, after which tokenEnd()
// is the end of the element. False when the XML is not well-formed.
inline bool skipElement(xml::Scanner &s)
{
    return s.skipElement() == xml::Scanner::EndElement;
}

// Called on a StartElement: for each child element, calls `onChild()` on its start tag, which
// must consume the child (read through it or skipElement it) and return false on malformed XML.
// True once the element's end tag is reached, false on an error. For the small elements inside a
// block (a table's grid, a cell's properties).
template <typename OnChild>
bool forEachChild(xml::Scanner &s, OnChild onChild)
{
    for (;;) {
        switch (s.next()) {
        case xml::Scanner::EndElement: return true;
        case xml::Scanner::StartElement:
            if (!onChild())
                return false;
            break;
        case xml::Scanner::Error:
        case xml::Scanner::EndOfInput: return false;
        default: break;
        }
    }
}

// Carries out every step but Enter on the element the scanner is on: false, with `*outcome`,
// when that ends the walk.
inline bool carryOn(Step step, xml::Scanner &s, Outcome *outcome)
{
    switch (step) {
    case Step::Enter:
    case Step::Done: return true;
    case Step::Skip:
        if (skipElement(s))
            return true;
        *outcome = Outcome::Malformed;
        return false;
    case Step::Stop: *outcome = Outcome::Stopped; return false;
    case Step::Fail: *outcome = Outcome::Malformed; return false;
    }
    return true;
}

// Called on a StartElement: walks its children as blocks up to its end tag, handing each to the
// visitor. Done at that end tag; Malformed on an error or an end of input before it.
template <typename V>
Outcome walkChildren(xml::Scanner &s, V &visitor)
{
    std::vector<Block> entered;
    for (;;) {
        const xml::Scanner::Token token = s.next();
        if (token == xml::Scanner::EndElement) {
            if (entered.empty())
                return Outcome::Done;
            const Block block = entered.back();
            entered.pop_back();
            visitor.end(block, s);
            continue;
        }
        if (token == xml::Scanner::Error || token == xml::Scanner::EndOfInput)
            return Outcome::Malformed;
        if (token != xml::Scanner::StartElement)
            continue;
        const Block block = blockOf(s);
        Step step = Step::Enter;
        switch (block) {
        case Block::Paragraph: step = visitor.paragraph(s); break;
        case Block::Table: step = visitor.table(s); break;
        case Block::Row: step = visitor.row(s); break;
        case Block::Cell: step = visitor.cell(s); break;
        case Block::Container: break;
        case Block::Other: step = visitor.other(s); break;
        }
        Outcome ended = Outcome::Done;
        if (!carryOn(step, s, &ended))
            return ended;
        if (step == Step::Enter)
            entered.push_back(block);
    }
}

// Walks a main document part from its start: the root must be w:document (NotDocument, with the
// scanner on the root's start tag, when it is not), and each w:body in it is handed to the
// visitor and walked. Reads on to the end of the input, so that Done means the whole part is
// well-formed.
template <typename V>
Outcome walkDocument(xml::Scanner &s, V &visitor)
{
    for (;;) {
        const xml::Scanner::Token token = s.next();
        if (token == xml::Scanner::Error || token == xml::Scanner::EndOfInput)
            return Outcome::Malformed;
        if (token == xml::Scanner::StartElement)
            break;
    }
    if (!isWord(s, "document"))
        return Outcome::NotDocument;
    Outcome ended = Outcome::Done;
    if (!carryOn(visitor.document(s), s, &ended))
        return ended;
    for (;;) {
        const xml::Scanner::Token token = s.next();
        if (token == xml::Scanner::Error)
            return Outcome::Malformed;
        if (token == xml::Scanner::EndOfInput)
            return Outcome::Done;
        if (token != xml::Scanner::StartElement)
            continue;
        // Every body counts: a document with several shows them all, one after the other.
        const Step step = isWord(s, "body") ? visitor.body(s) : Step::Skip;
        if (!carryOn(step, s, &ended))
            return ended;
        if (step == Step::Enter) {
            const Outcome outcome = walkChildren(s, visitor);
            if (outcome != Outcome::Done)
                return outcome;
        }
    }
}

// The status for an outcome: ok when the walk ended well, the scanner's fault when the XML is
// not well-formed, WrongRoot (naming the root found) when the part is no Word document.
inline EngineStatus statusOf(Outcome outcome, const xml::Scanner &s)
{
    switch (outcome) {
    case Outcome::Done:
    case Outcome::Stopped: return EngineStatus::ok();
    case Outcome::Malformed: {
        EngineStatus status = s.status();
        return status ? EngineStatus::error(EngineStatus::MalformedXml) : status;
    }
    case Outcome::NotDocument: {
        EngineStatus status = EngineStatus::error(
            EngineStatus::MalformedXml,
            QStringLiteral("根元素是 <%1>，而不是 WordprocessingML 的 document")
                .arg(QString::fromUtf8(s.qualifiedName(), s.qualifiedNameLength())));
        status.xmlError = XmlError::WrongRoot;
        return status;
    }
    }
    return EngineStatus::ok();
}

} // namespace BlockWalk
