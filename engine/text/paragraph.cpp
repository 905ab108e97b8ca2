// Reading a paragraph's text as Word shows it, and mapping it back to bytes.
#include "engine/text/paragraph.h"

#include <cstring>

// Turns the scanner's tokens for one paragraph into the characters a reader sees and, on request,
// into items and runs that lead back to bytes. A stack of frames tells what encloses the current
// token; the frame on top and the name class of a starting element decide whether it is read
// through, becomes one character, leaves a barrier or is skipped. Handlers ask for a skip by
// setting a flag, and the main loop carries it out and then completes the item's end offset. The
// field stack belongs to the caller and outlives a paragraph, so paragraphs must be read in
// document order.
WordName wordName(const char *s, int n)
{
    // Compares exactly n bytes and looks at no terminator, so a name may stand only under the case
    // of its own length: a shorter literal there would be read past its end.
    auto is = [&](const char *name) { return std::memcmp(s, name, size_t(n)) == 0; };
    switch (n) {
    case 1:
        if (*s == 'p')
            return WordName::P;
        if (*s == 'r')
            return WordName::R;
        if (*s == 't')
            return WordName::T;
        break;
    case 2:
        if (is("br"))
            return WordName::Br;
        if (is("cr"))
            return WordName::Cr;
        if (is("rt"))
            return WordName::Rt;
        break;
    case 3:
        if (is("tbl"))
            return WordName::Tbl;
        if (is("del"))
            return WordName::Del;
        if (is("pPr"))
            return WordName::PPr;
        if (is("rPr"))
            return WordName::RPr;
        if (is("tab"))
            return WordName::Tab;
        if (is("sym"))
            return WordName::Sym;
        break;
    case 4:
        if (is("ptab"))
            return WordName::PTab;
        if (is("ruby"))
            return WordName::Ruby;
        break;
    case 5:
        if (is("sdtPr"))
            return WordName::SdtPr;
        break;
    case 6:
        if (is("subDoc"))
            return WordName::SubDoc;
        if (is("rubyPr"))
            return WordName::RubyPr;
        break;
    case 7:
        if (is("delText"))
            return WordName::DelText;
        if (is("fldChar"))
            return WordName::FldChar;
        break;
    case 8:
        if (is("sdtEndPr"))
            return WordName::SdtEndPr;
        if (is("moveFrom"))
            return WordName::MoveFrom;
        if (is("rubyBase"))
            return WordName::RubyBase;
        break;
    case 9:
        if (is("hyperlink"))
            return WordName::Hyperlink;
        if (is("fldSimple"))
            return WordName::FldSimple;
        if (is("instrText"))
            return WordName::InstrText;
        break;
    case 10:
        if (is("smartTagPr"))
            return WordName::SmartTagPr;
        if (is("softHyphen"))
            return WordName::SoftHyphen;
        break;
    case 11:
        if (is("customXmlPr"))
            return WordName::CustomXmlPr;
        if (is("txbxContent"))
            return WordName::TxbxContent;
        break;
    case 12:
        if (is("delInstrText"))
            return WordName::DelInstrText;
        break;
    case 13:
        if (is("noBreakHyphen"))
            return WordName::NoBreakHyphen;
        break;
    case 21:
        if (is("lastRenderedPageBreak"))
            return WordName::LastRenderedPageBreak;
        break;
    default:
        break;
    }
    // A name not listed is no error. Inside a paragraph it is read through as a container, inside
    // a run it leaves a barrier.
    return WordName::Other;
}

namespace {

// What the innermost open element is, which decides how its children and its character data are
// treated. Each frame pushed is popped by the end tag of the same element; skipped elements never
// get one, because the scanner consumes their end tag too.
enum Frame : std::uint8_t {
    ParagraphFrame,
    ContainerFrame,     // holds runs and markers, invisible to matching (sdt, smartTag, ins, ...)
    BoundaryFrame,      // holds runs, but a match may not cross its edges (hyperlink, fldSimple)
    RunFrame,
    RubyFrame,
    TFrame,
    AlternateFrame,
    FallbackFrame,
};

} // namespace

// The reader's working state. The pointers are borrowed from the caller for one read() call, while
// the vectors keep their capacity from paragraph to paragraph.
struct ParagraphReader::State
{
    bool read();
    // An entry is 0 while its field is still in its instruction and 1 once its result has begun.
    // One 0 at any depth hides the text: with {1, 1} a nested result shows, with {1, 0} or {0, 1}
    // nothing does.
    bool hidden() const
    {
        for (const std::uint8_t f : *fields) {
            if (f == 0)
                return true;
        }
        return false;
    }
    // Adds nothing at the start of the paragraph or after another barrier. Neighbouring objects
    // thus share one barrier, and a single chop at the paragraph's end is enough to remove a
    // trailing one.
    void barrier()
    {
        if (text->size() > paragraphStart && text->at(text->size() - 1).unicode() != barrierChar)
            text->append(QChar(barrierChar));
    }
    void startSkip() { skip = true; }
    void startParagraphContent(WordName name);
    void startRunContent(WordName name);
    void emitCharacter(uint codePoint, int begin);
    void fieldChar();
    void startT();
    void endT();
    void endAlternate();

    xml::Scanner *s = nullptr;
    std::vector<std::uint8_t> *fields = nullptr;
    QString *text = nullptr;
    ParagraphMap *map = nullptr;
    // Where this paragraph starts in the text, which may already hold earlier ones. Item positions
    // are counted from here.
    int paragraphStart = 0;

    std::vector<Frame> frames;
    // Indexes into the map's runs, or -1 when no map is wanted. It is a stack because the base of
    // a ruby holds runs of its own inside the outer run.
    std::vector<int> runStack;
    bool skip = false;      // the element just started is to be passed over whole
    // The item whose element has been emitted but not yet skipped, so that its end is still that
    // of the start tag; -1 when there is none. An index stays valid when the vector grows, a
    // pointer would not.
    int pendingItem = -1;

    // The w:t being read: its characters go straight into the text, from tStart on.
    int tBegin = 0;
    int tContentBegin = 0;
    int tStart = 0;
    bool tPreserve = false;
    bool tPlain = true;
    // The w:t belongs to the fallback of an alternate content element, so its characters are
    // collected aside instead of staying in the paragraph text.
    bool tInAlternate = false;
    int tContentEnd = 0;      // where the content read so far ends, to notice what the scanner skipped

    int alternateBegin = 0;
    // Stays true as long as the fallback holds nothing but w:t elements.
    bool alternateTextual = false;
    bool alternateFallback = false;
    QString alternateText;
};

ParagraphReader::ParagraphReader()
    : d(new State)
{
}

ParagraphReader::~ParagraphReader() = default;

bool ParagraphReader::read(xml::Scanner &scanner, std::vector<std::uint8_t> *fields, QString *text, ParagraphMap *map)
{
    d->s = &scanner;
    d->fields = fields;
    d->text = text;
    d->map = map;
    d->paragraphStart = text->size();
    d->frames.clear();
    // The field stack is left as it is: a field begun in an earlier paragraph may still be hiding
    // text here.
    d->runStack.clear();
    d->skip = false;
    d->pendingItem = -1;
    return d->read();
}

bool ParagraphReader::State::read()
{
    frames.push_back(ParagraphFrame);
    for (;;) {
        const xml::Scanner::Token token = s->next();
        switch (token) {
        case xml::Scanner::Error:
        case xml::Scanner::EndOfInput:
            // Text and items appended so far stay where they are; the caller has to discard them.
            return false;
        case xml::Scanner::StartElement: {
            // The namespace is checked before the name, so an element of another vocabulary that
            // happens to be called p or t counts as Other.
            const WordName name = s->ns() == xml::Ns::Word ? wordName(s->localName(), s->localNameLength()) : WordName::Other;
            switch (frames.back()) {
            case ParagraphFrame:
            case ContainerFrame:
            case BoundaryFrame:
                startParagraphContent(name);
                break;
            case RunFrame:
                // Counted before the child is looked at, so hidden and skipped children count as
                // well. Run properties do not, since they are no content.
                if (map && name != WordName::RPr)
                    ++map->runs[size_t(runStack.back())].children;
                startRunContent(name);
                break;
            case RubyFrame:
                // Only the base text is read, through a container frame. The reading above it and
                // the ruby's properties are skipped, so they cannot be matched.
                if (name == WordName::RubyBase)
                    frames.push_back(ContainerFrame);
                else
                    startSkip();
                break;
            case TFrame:
                // An element inside w:t breaks the direct relation between its bytes and its
                // characters, so the item may not be taken as plain.
                tPlain = false;
                startSkip();
                break;
            case AlternateFrame:
                if (s->ns() == xml::Ns::Mc && s->localIs("Fallback")) {
                    alternateFallback = true;
                    frames.push_back(FallbackFrame);
                } else {
                    // The choices are passed over unread; whether the element counts as a
                    // character is judged from the fallback alone.
                    startSkip();
                }
                break;
            case FallbackFrame:
                if (name == WordName::T) {
                    startT();
                    tInAlternate = true;
                } else {
                    alternateTextual = false;
                    startSkip();
                }
                break;
            }
            if (skip) {
                // What the element holds does not show: the scanner only checks it.
                skip = 0;
                if (s->skipElement() != xml::Scanner::EndElement)
                    return false;
                // Only now is the end of the whole element known. For a tab written with a
                // separate end tag, the item grows from the start tag to cover both.
                if (pendingItem >= 0) {
                    map->items[size_t(pendingItem)].end = s->tokenEnd();
                    pendingItem = -1;
                }
            }
            break;
        }
        case xml::Scanner::EndElement: {
            const Frame top = frames.back();
            frames.pop_back();
            switch (top) {
            case ParagraphFrame:
                if (text->size() > paragraphStart && text->at(text->size() - 1).unicode() == barrierChar)
                    text->chop(1);
                return true;
            case BoundaryFrame:
            case RubyFrame:
                // The counterpart of the barrier put at the element's start, so that a match can
                // neither enter nor leave it.
                barrier();
                break;
            case RunFrame:
                if (map)
                    map->runs[size_t(runStack.back())].end = s->tokenEnd();
                runStack.pop_back();
                break;
            case TFrame:
                endT();
                break;
            case AlternateFrame:
                endAlternate();
                break;
            case ContainerFrame:
            case FallbackFrame:
                break;
            }
            break;
        }
        case xml::Scanner::Text:
        case xml::Scanner::Cdata:
            if (frames.back() == TFrame) {
                const bool cdata = token == xml::Scanner::Cdata;
                // Consecutive pieces of character data must touch. In ab, a comment, then cd, the
                // second piece starts beyond the end of the first, which reveals the comment the
                // scanner passed over silently.
                if (cdata || s->offsetOf(s->textBegin()) != tContentEnd)
                    tPlain = false;
                tContentEnd = s->tokenEnd();
                xml::decodeText(s->textBegin(), s->textEnd(), text, nullptr, cdata);
            }
            break;
        }
    }
}

void ParagraphReader::State::startParagraphContent(WordName name)
{
    if (s->ns() != xml::Ns::Word) {
        // Equations, alternate content (pictures, shapes) and anything of another vocabulary.
        barrier();
        startSkip();
        return;
    }
    switch (name) {
    case WordName::R:
        if (map) {
            RunInfo run;
            run.begin = s->tokenBegin();
            run.prefixLength = s->prefixLength();
            run.preserve = s->preserveSpace();
            map->runs.push_back(run);
            // Nested runs are appended after the run around them, so the map lists runs in the
            // order of their start tags.
            runStack.push_back(int(map->runs.size()) - 1);
        } else {
            runStack.push_back(-1);
        }
        frames.push_back(RunFrame);
        break;
    case WordName::PPr:
    case WordName::RPr:
    case WordName::Del:
    case WordName::MoveFrom:
    case WordName::SdtPr:
    case WordName::SdtEndPr:
    case WordName::SmartTagPr:
    case WordName::CustomXmlPr:
        // No barrier here: these show nothing and must not interrupt a match. With ab, a deleted x
        // and then cd, the text reads abcd and can be found as such.
        startSkip();
        break;
    case WordName::Hyperlink:
    case WordName::FldSimple:
        barrier();
        frames.push_back(BoundaryFrame);
        break;
    case WordName::P:
    case WordName::Tbl:
    case WordName::TxbxContent:
    case WordName::T:
    case WordName::SubDoc:
        barrier();
        startSkip();
        break;
    default:
        // Insertions and content controls are read through. A bookmark lands here too and is
        // simply an empty container, leaving no trace in the text.
        frames.push_back(ContainerFrame);
        break;
    }
}

void ParagraphReader::State::startRunContent(WordName name)
{
    if (s->ns() == xml::Ns::Mc && s->localIs("AlternateContent")) {
        alternateBegin = s->tokenBegin();
        alternateTextual = true;
        alternateFallback = false;
        alternateText.clear();
        frames.push_back(AlternateFrame);
        return;
    }
    if (s->ns() != xml::Ns::Word) {
        barrier();
        startSkip();
        return;
    }
    switch (name) {
    case WordName::T:
        startT();
        tInAlternate = false;
        return;
    case WordName::Tab:
    case WordName::PTab:
        emitCharacter('\t', s->tokenBegin());
        break;
    case WordName::Br: {
        const xml::Attribute *type = s->attribute(xml::Ns::Word, "type");
        // A break without a type, or with one not tested below, counts as a line break.
        uint c = lineBreakChar;
        if (type && type->valueIs("page"))
            c = pageBreakChar;
        else if (type && type->valueIs("column"))
            c = columnBreakChar;
        emitCharacter(c, s->tokenBegin());
        break;
    }
    case WordName::Cr:
        emitCharacter(lineBreakChar, s->tokenBegin());
        break;
    case WordName::NoBreakHyphen:
        emitCharacter(0x2011, s->tokenBegin());
        break;
    case WordName::SoftHyphen:
        emitCharacter(0x00AD, s->tokenBegin());
        break;
    case WordName::Sym: {
        const xml::Attribute *ch = s->attribute(xml::Ns::Word, "char");
        uint c = 0;
        // At most six hexadecimal digits keep the value within 24 bits, so the sum below cannot
        // overflow.
        bool ok = ch && ch->valueLength > 0 && ch->valueLength <= 6;
        for (int i = 0; ok && i < ch->valueLength; ++i) {
            const char d = ch->value[i];
            const int v = (d >= '0' && d <= '9') ? d - '0' : (d >= 'a' && d <= 'f') ? d - 'a' + 10 : (d >= 'A' && d <= 'F') ? d - 'A' + 10 : -1;
            ok = v >= 0;
            c = c * 16 + uint(v);
        }
        // Admits characters XML can carry: F0FC is 0xF0FC and passes, D800 is a lone surrogate and
        // FFFF would equal the barrier, so both become a barrier instead of a character.
        if (ok && ((c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF)))
            emitCharacter(c, s->tokenBegin());
        else
            barrier();
        break;
    }
    case WordName::FldChar:
        fieldChar();
        break;
    case WordName::RPr:
    case WordName::InstrText:
    case WordName::DelText:
    case WordName::DelInstrText:
    case WordName::LastRenderedPageBreak:
        // Skipped without a barrier, so words on both sides of, say, a remembered page break still
        // match as one text.
        break;
    case WordName::Ruby:
        barrier();
        frames.push_back(RubyFrame);
        // Returns past the skip at the end, because the ruby's children still have to be read.
        return;
    default:
        // Pictures, objects, note and comment references and the like.
        barrier();
        break;
    }
    startSkip();
}

void ParagraphReader::State::emitCharacter(uint codePoint, int begin)
{
    if (hidden())
        return;
    const int pos = text->size() - paragraphStart;
    // Beyond the basic plane a character takes two UTF-16 units: 0x1F600 becomes D83D DE00 and
    // gives an item of length 2.
    if (codePoint >= 0x10000) {
        text->append(QChar(QChar::highSurrogate(codePoint)));
        text->append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        text->append(QChar(ushort(codePoint)));
    }
    if (map) {
        TextItem item;
        item.kind = TextItem::Element;
        item.pos = pos;
        item.length = text->size() - paragraphStart - pos;
        item.begin = begin;
        // Provisional for an element about to be skipped, as the current token is its start tag;
        // the main loop replaces it.
        item.end = s->tokenEnd();
        item.run = runStack.back();
        map->items.push_back(item);
        pendingItem = int(map->items.size()) - 1;
    }
}

void ParagraphReader::State::fieldChar()
{
    const xml::Attribute *type = s->attribute(xml::Ns::Word, "fldCharType");
    if (!type)
        return;
    barrier();
    // A field starts out in its instruction. The separator turns only the innermost field to its
    // result, and the end removes it. A separator or end without an open field is ignored, as
    // touching the back of an empty vector would be undefined.
    if (type->valueIs("begin")) {
        fields->push_back(0);
    } else if (type->valueIs("separate")) {
        if (!fields->empty())
            fields->back() = 1;
    } else if (type->valueIs("end")) {
        if (!fields->empty())
            fields->pop_back();
    }
}

void ParagraphReader::State::startT()
{
    tBegin = s->tokenBegin();
    tContentBegin = s->tokenEnd();
    tStart = text->size();
    tPreserve = s->preserveSpace();
    tPlain = true;
    tContentEnd = tContentBegin;
    frames.push_back(TFrame);
}

void ParagraphReader::State::endT()
{
    const int contentEnd = s->tokenBegin();
    // Word shows a line end inside w:t as a space, and a tab as a space too unless space is preserved;
    // without xml:space="preserve" the spaces at either end are dropped.
    QChar *d = text->data() + tStart;
    const int n = text->size() - tStart;
    for (int i = 0; i < n; ++i) {
        const ushort c = d[i].unicode();
        if (c < 0x20 && (c == '\n' || c == '\r' || (c == '\t' && !tPreserve)))
            d[i] = QLatin1Char(' ');
    }
    int first = 0;
    int last = n;
    if (!tPreserve) {
        while (first < last && d[first].unicode() == ' ')
            ++first;
        while (last > first && d[last - 1].unicode() == ' ')
            --last;
    }
    if (tInAlternate) {
        // Has to come before the truncation, since d points into the text that is about to be cut.
        alternateText.append(d + first, last - first);
        text->truncate(tStart);
        return;
    }
    // An empty or hidden w:t leaves neither characters nor an item, so each text item has a length
    // of at least one.
    if (first == last || hidden()) {
        text->truncate(tStart);
        return;
    }
    // The tail goes first, while last still counts from tStart. For two spaces, ab and one space
    // without preservation, first is 2 and last is 4: the text keeps ab, with length 2 and lead 2.
    text->truncate(tStart + last);
    if (first)
        text->remove(tStart, first);
    if (map) {
        TextItem item;
        item.kind = TextItem::Text;
        item.preserve = tPreserve;
        // The second test catches a comment or instruction after the last piece of text, which no
        // later piece would reveal.
        item.plain = tPlain && contentEnd == tContentEnd;
        item.pos = tStart - paragraphStart;
        item.length = last - first;
        item.begin = tBegin;
        item.end = s->tokenEnd();
        item.contentBegin = tContentBegin;
        item.contentEnd = contentEnd;
        item.run = runStack.back();
        item.lead = first;
        map->items.push_back(item);
    }
}

void ParagraphReader::State::endAlternate()
{
    // Word shows the choice it understands, which for text is the character the fallback spells
    // (an emoji as a symbol); only a single character can stand for the whole element.
    const int units = alternateText.size();
    const bool single = units == 1 || (units == 2 && alternateText.at(0).isHighSurrogate());
    if (alternateTextual && alternateFallback && single) {
        if (hidden())
            return;
        const uint c = units == 1 ? alternateText.at(0).unicode()
                                  : QChar::surrogateToUcs4(alternateText.at(0), alternateText.at(1));
        // The current token is the end tag, so the start has to be the one remembered from the
        // opening tag.
        emitCharacter(c, alternateBegin);
        // The end offset is already final and no skip follows. Left set, the next skipped element
        // would overwrite it with its own end.
        pendingItem = -1;
        return;
    }
    barrier();
}

