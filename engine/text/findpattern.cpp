// Reading a find text's special codes and matching the result.
#include "engine/text/findpattern.h"

#include "engine/text/paragraph.h"
#include "engine/text/specialcode.h"
#include "engine/text/textsearch.h"

#include <algorithm>

namespace {

// Character classes stop at barriers and paragraph marks, so ^? cannot carry a match out of its
// paragraph.
bool isCharacterAt(const QChar *text, int size, int i)
{
    if (i >= size)
        return false;
    const ushort c = text[i].unicode();
    return c != barrierChar && c != paragraphMarkChar;
}

// The character at `i`, which must be below `size`, and the units it takes: 2 for a surrogate
// pair, 1 otherwise, an unpaired surrogate coming back as itself.
uint codePointAt(const QChar *text, int size, int i, int *units)
{
    const ushort c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    *units = 1;
    return c;
}

bool isWhiteSpace(ushort c)
{
    return c == ' ' || c == 0x00A0 || c == '\t';
}

} // namespace

// Fills m_units and m_kinds in step, one kind per unit, so an index means the same in both: "a^p"
// gives the units 'a' and paragraphMarkChar, the kinds Unit and Paragraph, and a prefix of 1.
// `*out` is left alone on an error.
EngineStatus FindPattern::parse(const QString &text, FindPattern *out)
{
    FindPattern p;
    const int n = text.size();
    for (int i = 0; i < n;) {
        if (text.at(i).unicode() != '^') {
            p.m_units.append(text.at(i));
            p.m_kinds.push_back(Unit);
            ++i;
            continue;
        }
        SpecialCode code;
        QString message;
        if (!readSpecialCode(text, i, CodeBox::Find, &code, &message))
            return EngineStatus::error(EngineStatus::InvalidArgument, message);
        i += code.length;
        Kind kind = Unit;
        switch (code.kind) {
        case SpecialCode::Character:
            // Matching compares unit by unit, so a character beyond U+FFFF goes in as two plain
            // units. Codes for a single character leave the pattern literal.
            if (code.character >= 0x10000) {
                p.m_units.append(QChar(QChar::highSurrogate(code.character)));
                p.m_units.append(QChar(QChar::lowSurrogate(code.character)));
                p.m_kinds.push_back(Unit);
                p.m_kinds.push_back(Unit);
                continue;
            }
            p.m_units.append(QChar(ushort(code.character)));
            p.m_kinds.push_back(Unit);
            continue;
        case SpecialCode::ParagraphMark: kind = Paragraph; break;
        case SpecialCode::AnyCharacter: kind = AnyCharacter; break;
        case SpecialCode::AnyDigit: kind = AnyDigit; break;
        case SpecialCode::AnyLetter: kind = AnyLetter; break;
        case SpecialCode::WhiteSpace: kind = WhiteSpace; break;
        default:
            // Replacement-only codes are refused by readSpecialCode.
            break;
        }
        // The placeholder keeps the positions aligned; for a class it is the kind, not this unit,
        // that decides a match.
        p.m_units.append(QChar(kind == Paragraph ? paragraphMarkChar : barrierChar));
        p.m_kinds.push_back(kind);
        p.m_literal = false;
        p.m_paragraphMarks = p.m_paragraphMarks || kind == Paragraph;
    }
    while (p.m_prefix < int(p.m_kinds.size()) && p.m_kinds[size_t(p.m_prefix)] == Unit)
        ++p.m_prefix;
    *out = p;
    return EngineStatus::ok();
}

FindPattern FindPattern::literal(const QString &text)
{
    FindPattern p;
    p.m_units = text;
    p.m_kinds.assign(size_t(text.size()), Unit);
    p.m_prefix = text.size();
    return p;
}

QString FindPattern::longestPlainRun() const
{
    int best = 0;
    int bestLength = 0;
    int start = 0;
    const int count = int(m_kinds.size());
    // Runs one step past the end so that a stretch reaching the last unit is closed too. "ab^?cde"
    // gives "cde"; of equally long stretches the first wins, and with none the result is empty.
    for (int k = 0; k <= count; ++k) {
        bool plain = false;
        if (k < count && m_kinds[size_t(k)] == Unit) {
            const ushort c = m_units.at(k).unicode();
            plain = c != lineBreakChar && c != pageBreakChar && c != columnBreakChar;
        }
        if (plain)
            continue;
        if (k - start > bestLength) {
            best = start;
            bestLength = k - start;
        }
        start = k + 1;
    }
    return m_units.mid(best, bestLength);
}

// Walks pattern and text together without ever backing up. Plain units must be equal as they
// stand, so for a search ignoring case both sides have to be folded beforehand.
int FindPattern::matchAt(const QChar *text, int size, int pos) const
{
    int i = pos;
    const int count = int(m_kinds.size());
    for (int k = 0; k < count; ++k) {
        if (i >= size)
            return -1;
        const ushort c = text[i].unicode();
        switch (m_kinds[size_t(k)]) {
        case Unit:
            if (c != m_units.at(k).unicode())
                return -1;
            ++i;
            break;
        case Paragraph:
            if (c != paragraphMarkChar)
                return -1;
            ++i;
            break;
        case AnyCharacter:
        case AnyDigit:
        case AnyLetter: {
            if (!isCharacterAt(text, size, i))
                return -1;
            int units = 1;
            // Digits and letters are judged by whole code point, so one written as a surrogate
            // pair counts as one character and takes two units.
            const uint u = codePointAt(text, size, i, &units);
            const Kind kind = m_kinds[size_t(k)];
            if ((kind == AnyDigit && !QChar::isDigit(u)) || (kind == AnyLetter && !QChar::isLetter(u)))
                return -1;
            i += units;
            break;
        }
        case WhiteSpace:
            if (!isWhiteSpace(c))
                return -1;
            // Takes the whole stretch of white space and gives none back: a plain space following
            // ^w in the pattern finds nothing left to match.
            while (i < size && isWhiteSpace(text[i].unicode()))
                ++i;
            break;
        }
    }
    // An empty pattern gives -1 rather than 0, so a reported match always has a length to move on
    // by.
    return i > pos ? i - pos : -1;
}

int FindPattern::indexIn(const QChar *text, int size, int from, int *length) const
{
    if (m_kinds.empty())
        return -1;
    if (m_prefix > 0) {
        // The plain start of the pattern is searched for first, and matchAt() checks the rest at
        // each place found. Going on from `at + 1` keeps overlapping starts: "a^#" in "aa1" fails
        // at 0 and matches at 1, length 2.
        const TextSearcher searcher(m_units.left(m_prefix));
        for (int at = searcher.indexIn(text, size, from); at >= 0; at = searcher.indexIn(text, size, at + 1)) {
            const int n = matchAt(text, size, at);
            if (n > 0) {
                *length = n;
                return at;
            }
        }
        return -1;
    }
    // A pattern opening with a class or ^p has no plain text to look for, so every position is
    // tried; a negative `from` counts as 0.
    for (int at = std::max(from, 0); at < size; ++at) {
        const int n = matchAt(text, size, at);
        if (n > 0) {
            *length = n;
            return at;
        }
    }
    return -1;
}
