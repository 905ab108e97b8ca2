// Cutting a replacement into the parts a run holds, and finding where a run's formatting ends.
#include "engine/text/replacerparts.h"

#include "engine/text/paragraph.h"
#include "engine/text/paragraphshape.h"
#include "engine/text/specialcode.h"
#include "engine/xml/xmlscanner.h"

#include <cstring>

namespace {

using Part = ReplacementPart;

// Appends the parts `text` becomes to `*parts`, and what they read as to `*shown`; with `runs`,
// a text part never spans two runs.
void prepareText(const QChar *text, int n, const int *runs, std::vector<Part> *parts, QString *shown)
{
    // A part with run -1 takes the formatting of the match's first character, which suits text
    // that has no run of its own.
    auto runAt = [runs](int i) { return runs ? runs[i] : -1; };
    int start = 0;
    // Turns the pending stretch [start, end) into one Text part. An empty stretch adds nothing, so
    // two tabs in a row leave no empty part between them. It does not move `start`; whoever calls
    // it must.
    auto flush = [&](int end) {
        if (end > start) {
            Part part{Part::Text, QByteArray(), text[start].unicode(), text[end - 1].unicode(), end - start, runAt(start)};
            xml::appendEscaped(&part.bytes, text + start, end - start);
            parts->push_back(part);
            shown->append(text + start, end - start);
        }
    };
    for (int i = 0; i < n; ++i) {
        // With runs 4, 4, 7 over "abc" this yields "ab" in run 4 and "c" in run 7.
        if (runs && i > start && runs[i] != runs[start]) {
            flush(i);
            start = i;
        }
        const ushort c = text[i].unicode();
        Part::Kind kind;
        ushort shownAs = c;
        if (c == '\t') {
            kind = Part::Tab;
        } else if (c == '\n' || c == '\r' || c == lineBreakChar) {
            // All three spellings of a line end are shown as `lineBreakChar`, so the shown text
            // holds one form whatever the input used.
            kind = Part::Break;
            shownAs = lineBreakChar;
        } else if (c == pageBreakChar) {
            kind = Part::PageBreak;
        } else if (c == columnBreakChar) {
            kind = Part::ColumnBreak;
        } else if (c == paragraphMarkChar) {
            kind = Part::ParagraphMark;
        } else {
            // An ordinary character only lengthens the pending stretch; it is written by a later
            // flush.
            continue;
        }
        // The text before the special character must go out first, or the parts and the shown text
        // would lose their order.
        flush(i);
        parts->push_back(Part{kind, QByteArray(), 0, 0, 0, runAt(i)});
        shown->append(QChar(shownAs));
        // CR LF is one break: in "a\r\nb" the LF is skipped, and `start` then lands on "b".
        if (c == '\r' && i + 1 < n && text[i + 1].unicode() == '\n')
            ++i;
        start = i + 1;
    }
    flush(n);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

void prepareReplacementParts(const Replacement &replacement, const QChar *found, int foundLength, const int *foundRuns,
                             std::vector<ReplacementPart> *parts, QString *shown)
{
    // Ignoring case, a replacement in lower case takes the case of the text found, match by match.
    const std::vector<Replacement::Token> cased =
        replacement.followsFoundCase() ? replacement.casedLike(found, foundLength) : std::vector<Replacement::Token>();
    // `cased` is filled only when the replacement follows the case found; otherwise it stays empty
    // and the replacement's own tokens are used.
    for (const Replacement::Token &token : replacement.followsFoundCase() ? cased : replacement.tokens()) {
        switch (token.kind) {
        case Replacement::Token::Text:
            prepareText(token.text.constData(), token.text.size(), nullptr, parts, shown);
            break;
        case Replacement::Token::FoundText:
            // The found text is cut like typed text, since it can hold tabs and breaks too: "a\tb"
            // becomes Text, Tab, Text.
            prepareText(found, foundLength, foundRuns, parts, shown);
            break;
        case Replacement::Token::ParagraphMark:
            parts->push_back(Part{Part::ParagraphMark, QByteArray(), 0, 0, 0});
            shown->append(QChar(paragraphMarkChar));
            break;
        case Replacement::Token::NoBreakHyphen:
            parts->push_back(Part{Part::NoBreakHyphen, QByteArray(), 0, 0, 0});
            // The hyphen is an element in the run but one UTF-16 unit in the shown text.
            shown->append(QChar(0x2011));
            break;
        case Replacement::Token::SoftHyphen:
            parts->push_back(Part{Part::SoftHyphen, QByteArray(), 0, 0, 0});
            shown->append(QChar(0x00AD));
            break;
        }
    }
}

namespace {

// Falls back to the end of the start tag whenever the first child is not the wanted properties
// element, so the result covers at least the start tag. `begin` must be at that tag's '<', and
// `properties` must be a three-letter name.
int headEnd(const char *bytes, int begin, int end, const char *properties)
{
    const int startEnd = markupEnd(bytes, begin, end);
    int k = startEnd;
    while (k < end && isSpace(bytes[k]))
        ++k;
    if (k >= end || bytes[k] != '<' || bytes[k + 1] == '/')
        return startEnd;
    int nameEnd = k + 1;
    while (nameEnd < end && !isSpace(bytes[nameEnd]) && bytes[nameEnd] != '>' && bytes[nameEnd] != '/')
        ++nameEnd;
    const int nameLength = nameEnd - (k + 1);
    const char *name = bytes + k + 1;
    // Any namespace prefix is accepted, or none: "w:rPr" passes because ':' precedes its last
    // three letters, while "xrPr" does not.
    const bool isProperties = nameLength >= 3 && std::memcmp(name + nameLength - 3, properties, 3) == 0
        && (nameLength == 3 || name[nameLength - 4] == ':');
    if (!isProperties)
        return startEnd;
    const int propertiesTagEnd = markupEnd(bytes, k, end);
    // Self-closed properties have no end tag to look for; the head ends with this tag.
    if (bytes[propertiesTagEnd - 2] == '/')
        return propertiesTagEnd;
    // Its end tag; a change of formatting inside it holds an rPr of its own.
    int depth = 1;
    // With rPr > rPrChange > rPr the depth goes 1, 2, 1, 0, so the inner end tag is not taken for
    // the outer one. rPrChange itself is not counted, as the whole name has to match.
    for (int j = propertiesTagEnd; j + 1 < end;) {
        if (bytes[j] != '<') {
            ++j;
            continue;
        }
        const int e = markupEnd(bytes, j, end);
        const bool closing = bytes[j + 1] == '/';
        const int nb = closing ? j + 2 : j + 1;
        int ne = nb;
        while (ne < end && bytes[ne] != '>' && bytes[ne] != '/' && !isSpace(bytes[ne]))
            ++ne;
        if (ne - nb == nameLength && std::memcmp(bytes + nb, name, size_t(nameLength)) == 0) {
            if (closing && --depth == 0)
                return e;
            // A self-closed element of the same name has no end tag to bring the depth down again,
            // so it must not raise it.
            if (!closing && bytes[e - 2] != '/')
                ++depth;
        }
        j = e;
    }
    // No matching end tag before `end`: treated as having no properties.
    return startEnd;
}

} // namespace

int runHeadEnd(const char *bytes, int begin, int end)
{
    return headEnd(bytes, begin, end, "rPr");
}

int paragraphHeadEnd(const char *bytes, int begin, int end)
{
    // The rPr a pPr may hold for its paragraph mark has another name and leaves the depth alone.
    return headEnd(bytes, begin, end, "pPr");
}
