// The XML pull scanner: tokens, well-formedness and namespace checks, character data decoding.
#include "engine/xml/xmlscanner.h"

#include <QCoreApplication>
#include <QtAlgorithms>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace xml {

namespace {

// Names and prefixes are a few bytes long: a plain loop beats a call to memcmp.
inline bool sameBytes(const char *a, const char *b, int n)
{
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// One step of the hashes that pick the slots of remembered content and start tags.
inline std::uint64_t mixWord(std::uint64_t h, std::uint64_t word)
{
    // The multiply carries a changed bit only upward, so the shift folds the high bits back down.
    // Without it the low bits of the result would depend on few bits of the word.
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

const char wordTransitional[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char wordStrict[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";
const char markupCompatibility[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const char xmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char xmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";

// Byte classes: 1 may start a name, 2 may continue one, 4 is the colon, 8 is white space, 16 and
// 32 end a value quoted with " and ' respectively, 64 may not appear in a value as such (< and &).
enum : unsigned char { SpaceClass = 8, DoubleQuoteClass = 16, SingleQuoteClass = 32, ValueStopClass = 64 };
// The table lets the scan loops test one byte against several classes at once with a mask. An
// entry can belong to more than one class: a letter holds 3, so it passes both the test for
// starting a name and the one for continuing it, while a digit holds 2 and only continues one.
struct NameTable
{
    // Bytes from 0x80 up keep 0. A name loop therefore stops at them and decodes the whole
    // sequence, while a value loop, which looks for stop classes, runs straight over them.
    unsigned char cls[256] = {};
    NameTable()
    {
        cls[' '] = cls['\n'] = cls['\t'] = cls['\r'] = SpaceClass;
        cls['"'] = DoubleQuoteClass;
        cls['\''] = SingleQuoteClass;
        cls['<'] = cls['&'] = ValueStopClass;
        for (int c = 'a'; c <= 'z'; ++c)
            cls[c] = 3;
        for (int c = 'A'; c <= 'Z'; ++c)
            cls[c] = 3;
        cls['_'] = 3;
        for (int c = '0'; c <= '9'; ++c)
            cls[c] = 2;
        cls['-'] = 2;
        cls['.'] = 2;
        cls[':'] = 4;
    }
};
const NameTable names;

inline bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

inline bool isXmlChar(unsigned cp)
{
    // Zero is not in these ranges, which is what lets parseReference use 0 as its answer for a
    // reference it does not accept.
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD)
        || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Covers only characters from U+00C0 up. ASCII names are settled by the byte table, so callers
// come here only for a lead byte of 0x80 or more.
bool isNameStartCodePoint(unsigned cp)
{
    return (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF)
        || (cp >= 0x370 && cp <= 0x37D) || (cp >= 0x37F && cp <= 0x1FFF) || (cp >= 0x200C && cp <= 0x200D)
        || (cp >= 0x2070 && cp <= 0x218F) || (cp >= 0x2C00 && cp <= 0x2FEF) || (cp >= 0x3001 && cp <= 0xD7FF)
        || (cp >= 0xF900 && cp <= 0xFDCF) || (cp >= 0xFDF0 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0xEFFFF);
}

bool isNameCodePoint(unsigned cp)
{
    return isNameStartCodePoint(cp) || cp == 0xB7 || (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x203F && cp <= 0x2040);
}

// Decodes one UTF-8 sequence already known to be valid; returns its length.
inline int decodeUtf8(const unsigned char *p, unsigned *cp)
{
    // The lead byte alone gives the length, and continuation bytes are neither tested nor bounded
    // here. That holds because checkCharacters has been over the bytes. For example E4 B8 AD gives
    // 4, 0x38 and 0x2D, which join to U+4E2D.
    const unsigned c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if (c < 0xE0) {
        *cp = ((c & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (c < 0xF0) {
        *cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    *cp = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
}

// Parses the reference at p ('&'); returns the code point, or 0 when it is not one the scanner
// accepts. `*after` is set past the ';'.
unsigned parseReference(const char *p, const char *e, const char **after)
{
    // The reference must close with a ';' at most 40 bytes after the '&'. When there is none,
    // `*after` is left untouched, so a caller may use it only after a non-zero result.
    const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(e - p)));
    if (!semi || semi - p > 40)
        return 0;
    *after = semi + 1;
    const char *b = p + 1;
    const int n = int(semi - b);
    if (n >= 2 && b[0] == '#') {
        unsigned value = 0;
        if (b[1] == 'x') {
            if (n < 3)
                return 0;
            // Only a lower-case x introduces a hexadecimal reference, but the digits may have
            // either case: "&#x4e2D;" and "&#x4E2D;" both give U+4E2D.
            for (const char *q = b + 2; q < semi; ++q) {
                const char c = *q;
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    return 0;
                value = value * 16 + unsigned(d);
                // Testing after each digit keeps the value from wrapping: it is at most 0x10FFFF
                // before the next step, and sixteen times that plus 15 still fits in 32 bits,
                // however many leading or trailing digits there are.
                if (value > 0x10FFFF)
                    return 0;
            }
        } else {
            for (const char *q = b + 1; q < semi; ++q) {
                if (*q < '0' || *q > '9')
                    return 0;
                value = value * 10 + unsigned(*q - '0');
                if (value > 0x10FFFF)
                    return 0;
            }
        }
        // A number can be in range and still name no XML character: "&#0;" and "&#xD800;" both end
        // here as 0.
        return isXmlChar(value) ? value : 0;
    }
    if (n == 2 && b[0] == 'l' && b[1] == 't')
        return '<';
    if (n == 2 && b[0] == 'g' && b[1] == 't')
        return '>';
    if (n == 3 && std::memcmp(b, "amp", 3) == 0)
        return '&';
    if (n == 4 && std::memcmp(b, "apos", 4) == 0)
        return '\'';
    if (n == 4 && std::memcmp(b, "quot", 4) == 0)
        return '"';
    return 0;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("MainText", text);
}

QString shown(const char *b, int n)
{
    // Error messages quote pieces of the document, so the quoted piece is held to 80 bytes however
    // long the name is.
    return QString::fromUtf8(b, qMin(n, 80));
}

} // namespace

Ns namespaceOf(const char *uri, int length)
{
    // The length is compared first, so the memcmp stays within `uri`, which need not end in a zero
    // byte. The `sizeof - 1` leaves out the terminator of the literal.
    auto is = [&](const char *text, size_t n) { return size_t(length) == n && std::memcmp(uri, text, n) == 0; };
    // The transitional and the strict namespace both become Ns::Word, so code that tests the
    // namespace handles both kinds of document without telling them apart.
    if (is(wordTransitional, sizeof wordTransitional - 1) || is(wordStrict, sizeof wordStrict - 1))
        return Ns::Word;
    if (is(markupCompatibility, sizeof markupCompatibility - 1))
        return Ns::Mc;
    if (is(xmlNamespace, sizeof xmlNamespace - 1))
        return Ns::Xml;
    return Ns::Other;
}

bool Attribute::isXmlSpace() const
{
    // Only the prefix "xml" can be bound to the XML namespace (startTagAt refuses other prefixes
    // for it), so the name is "xml:" and a local part. Nine bytes then leave five after the colon
    // to compare with "space".
    return ns == Ns::Xml && nameLength == 9 && std::memcmp(name + 4, "space", 5) == 0;
}

bool Attribute::localIs(const char *local) const
{
    // The colon is skipped along with the prefix: "w:val" has a prefix length of 1, so the local
    // name starts at 2 and is 5 - 2 = 3 bytes long.
    const int skip = prefixLength ? prefixLength + 1 : 0;
    const size_t n = std::strlen(local);
    return size_t(nameLength - skip) == n && std::memcmp(name + skip, local, n) == 0;
}

bool Attribute::valueIs(const char *text) const
{
    // Compares the bytes as written in the document, with references not decoded: a value spelled
    // "&#49;" is not equal to "1".
    const size_t n = std::strlen(text);
    return size_t(valueLength) == n && std::memcmp(value, text, n) == 0;
}

// Checks the whole buffer for valid UTF-8 and for characters XML allows before scanning begins.
// The decoders later in this file rely on it: they read continuation bytes without testing them.
// On failure `*badOffset` is the first byte of the offending character, and `*what` the reason in
// words.
bool checkCharacters(const char *data, int size, int *badOffset, QString *what)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *e = p + size;
    while (p < e) {
        // Plain printable ASCII goes sixteen or eight bytes at a time; a run of other characters
        // (Chinese text) goes one by one without trying.
#ifdef __SSE2__
        const __m128i space = _mm_set1_epi8(0x20);
        while (e - p >= 16 && *p < 0x80) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // A signed compare: bytes from 0x80 up are negative, so one test finds them and controls.
            const unsigned special = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, space)));
            // Tab, line feed and carriage return raise a flag here too. The jump lands on the
            // flagged byte, and the checks below decide whether it is allowed.
            if (special) {
                p += qCountTrailingZeroBits(special);
                break;
            }
            p += 16;
        }
#else
        constexpr std::uint64_t high = 0x8080808080808080ull;
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        while (e - p >= 8 && *p < 0x80) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            // A byte below 0x20 borrows in the subtraction and gets its high bit set, and `~w`
            // drops bytes that had that bit already. The first term then adds those back, so both
            // controls and non-ASCII bytes are flagged.
            const std::uint64_t special = (w & high) | ((w - ones * 0x20) & ~w & high);
            if (special) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
                p += qCountTrailingZeroBits(special) / 8;   // the lowest flag is always a real one
#endif
                break;
            }
            p += 8;
        }
#endif
        if (p >= e)
            break;
        const unsigned c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) {
                *badOffset = int(reinterpret_cast<const char *>(p) - data);
                *what = tr("含有 XML 不允许的控制字符 U+%1").arg(c, 4, 16, QLatin1Char('0'));
                return false;
            }
            ++p;
            continue;
        }
        // Two-byte sequences and three-byte ones led by E1..EC (U+1000..U+CFFF, CJK among them)
        // are allowed characters whenever their continuation bytes are well formed.
        if (c >= 0xC2 && c <= 0xDF && e - p >= 2 && (p[1] & 0xC0) == 0x80) {
            p += 2;
            continue;
        }
        if (c >= 0xE1 && c <= 0xEC && e - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            p += 3;
            continue;
        }
        // What arrives here is a lead byte the short cuts leave out (E0, ED to EF, F0 to F4), a
        // broken sequence, or a byte that cannot lead one. C0, C1, F5 and above, and a stray
        // continuation byte get a length of 0 and are refused.
        int n;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            cp = c & 0x07;
        } else {
            n = 0;
            cp = 0;
        }
        bool ok = n > 0 && e - p >= n;
        for (int i = 1; ok && i < n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Correct continuation bytes are not enough. E0 80 80 decodes to 0, an overlong form, and
        // ED A0 80 to U+D800, a surrogate; both are invalid UTF-8. Two-byte sequences need no such
        // test, since a lead of C2 or more gives at least 0x80.
        if (ok && ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            *badOffset = int(reinterpret_cast<const char *>(p) - data);
            *what = tr("不是有效的 UTF-8 编码");
            return false;
        }
        // These two are well-formed UTF-8 but not XML characters, so they get a message of their
        // own rather than the encoding error.
        if (cp == 0xFFFE || cp == 0xFFFF) {
            *badOffset = int(reinterpret_cast<const char *>(p) - data);
            *what = tr("含有 XML 不允许的字符 U+%1").arg(cp, 4, 16, QLatin1Char('0'));
            return false;
        }
        p += n;
    }
    return true;
}

namespace {

// Copies the ASCII bytes from p on as units to dst, up to the first reference, carriage return or
// other byte, sixteen or eight at a time; a few bytes before the end may be left. Each byte makes
// at most one unit, so the units from dst on have room for as many as there are bytes left.
inline void copyPlainAscii(const unsigned char *&p, const unsigned char *e, QChar *&dst)
{
#ifdef __SSE2__
    const __m128i ampersands = _mm_set1_epi8('&');
    const __m128i returns = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // The high bit of `v` itself marks non-ASCII bytes, and the two compares set it for '&'
        // and carriage return, so a single mask shows every place where plain copying has to stop.
        const unsigned special = unsigned(
            _mm_movemask_epi8(_mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, ampersands), _mm_cmpeq_epi8(v, returns)))));
        // All sixteen units are stored before it is known how many count. The surplus is harmless:
        // `dst` moves on only by the plain ones, the next write covers the rest, and sixteen bytes
        // left in the source mean room for sixteen units.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 8), _mm_unpackhi_epi8(v, zero));
        const int plain = special ? int(qCountTrailingZeroBits(special)) : 16;
        dst += plain;
        p += plain;
        if (special)
            return;
    }
#endif
    constexpr std::uint64_t high = 0x8080808080808080ull;
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    while (e - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        // The xor turns the byte looked for into zero, and subtracting one from a zero byte sets
        // its high bit. That is how eight bytes are searched for '&' and carriage return together.
        const std::uint64_t amp = w ^ (ones * '&');
        const std::uint64_t cr = w ^ (ones * '\r');
        const std::uint64_t special = (w & high) | ((amp - ones) & ~amp & high) | ((cr - ones) & ~cr & high);
        if (special) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            // The lowest flagged byte is always a real one (a false flag needs a borrow from a real
            // one below it): the plain bytes before it go in one step.
            const int k = int(qCountTrailingZeroBits(special) / 8);
            for (int i = 0; i < k; ++i)
                dst[i] = QLatin1Char(char(p[i]));
            dst += k;
            p += k;
#endif
            return;
        }
        for (int i = 0; i < 8; ++i)
            dst[i] = QLatin1Char(char(p[i]));
        dst += 8;
        p += 8;
    }
}

} // namespace

// Appends the decoded characters to `*out`, leaving what is there. With `offsets`, one byte offset
// from `data` is added for each unit: "a&amp;b" gives three units with the offsets 0, 1 and 6.
// Line ends become a single line feed, and with `cdata` an '&' stands for itself. Otherwise the
// references must have passed checkText, because the loop continues from the position
// parseReference hands back.
void decodeText(const char *data, const char *end, QString *out, std::vector<int> *offsets, bool cdata)
{
    const int start = out->size();
    // One unit per byte is the upper bound: four UTF-8 bytes make two units, three make one, and a
    // reference is longer than what it stands for. The output is therefore sized once, written
    // through a pointer, and cut to its real length at the end.
    out->resize(start + int(end - data));
    QChar *dst = out->data() + start;
    QChar *const first = dst;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *e = reinterpret_cast<const unsigned char *>(end);
    auto mark = [&](const unsigned char *at) {
        if (offsets)
            offsets->push_back(int(reinterpret_cast<const char *>(at) - data));
    };
    while (p < e) {
        // A run of other characters (Chinese text) goes one by one without trying.
        if (!offsets && *p < 0x80) {
            copyPlainAscii(p, e, dst);
            if (p >= e)
                break;
        }
        const unsigned c = *p;
        if (c < 0x80) {
            if (c == '&' && !cdata) {
                const char *after = nullptr;
                const unsigned cp = parseReference(reinterpret_cast<const char *>(p), end, &after);
                mark(p);
                // A character beyond U+FFFF takes two units, and both get the offset of the same
                // '&', so `offsets` keeps one entry for each unit of the output.
                if (cp >= 0x10000) {
                    mark(p);
                    *dst++ = QChar(QChar::highSurrogate(cp));
                    *dst++ = QChar(QChar::lowSurrogate(cp));
                } else {
                    *dst++ = QChar(ushort(cp));
                }
                p = reinterpret_cast<const unsigned char *>(after);
            } else if (c == '\r') {
                mark(p);
                *dst++ = QLatin1Char('\n');
                // "\r\n" gives one line feed and so does a lone '\r', as XML prescribes for line
                // ends. The offset recorded is that of the '\r'.
                p += (p + 1 < e && p[1] == '\n') ? 2 : 1;
            } else {
                mark(p);
                *dst++ = QLatin1Char(char(c));
                ++p;
            }
            continue;
        }
        unsigned cp;
        const int n = decodeUtf8(p, &cp);
        mark(p);
        if (cp >= 0x10000) {
            mark(p);
            *dst++ = QChar(QChar::highSurrogate(cp));
            *dst++ = QChar(QChar::lowSurrogate(cp));
        } else {
            *dst++ = QChar(ushort(cp));
        }
        p += n;
    }
    out->resize(start + int(dst - first));
}

// The way back from decodeText: the byte offset at which the given unit of the decoded text
// begins. For "a&amp;b" and unit 2 it counts 1 for the letter and 1 for the reference, and returns
// 6. A unit past the end gives the length of the data, and the second half of a surrogate pair the
// place after its character. An '&' is read as a reference, so the bytes must be text and not a
// CDATA section.
int unitOffset(const char *data, const char *end, int unit)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *e = reinterpret_cast<const unsigned char *>(end);
    int u = 0;
    while (p < e && u < unit) {
        constexpr std::uint64_t high = 0x8080808080808080ull;
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        // Eight plain bytes are eight units, so the step is taken only while at least eight units
        // are still wanted; otherwise it could run past the one asked for.
        while (e - p >= 8 && unit - u >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            const std::uint64_t amp = w ^ (ones * '&');
            const std::uint64_t cr = w ^ (ones * '\r');
            if ((w & high) || ((amp - ones) & ~amp & high) || ((cr - ones) & ~cr & high))
                break;
            p += 8;
            u += 8;
        }
        if (p >= e || u >= unit)
            break;
        const unsigned c = *p;
        if (c < 0x80) {
            if (c == '&') {
                const char *after = nullptr;
                u += parseReference(reinterpret_cast<const char *>(p), end, &after) >= 0x10000 ? 2 : 1;
                p = reinterpret_cast<const unsigned char *>(after);
            } else if (c == '\r') {
                ++u;
                p += (p + 1 < e && p[1] == '\n') ? 2 : 1;
            } else {
                ++u;
                ++p;
            }
        } else {
            const int n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            // Only four-byte sequences lie beyond U+FFFF and count as a surrogate pair. The
            // counting has to agree with decodeText, or offsets would point to the wrong
            // characters.
            u += n == 4 ? 2 : 1;
            p += n;
        }
    }
    return int(reinterpret_cast<const char *>(p) - data);
}

void appendEscaped(QByteArray *out, const QString &text, int from, int length)
{
    appendEscaped(out, text.constData() + from, length);
}

void appendEscaped(QByteArray *out, const QChar *text, int length)
{
    // Searching the UTF-8 bytes for the three characters is sound because an ASCII byte does not
    // occur inside a multi-byte sequence.
    const QByteArray utf8 = QStringView(text, length).toUtf8();
    const char *p = utf8.constData();
    const char *const e = p + utf8.size();
    out->reserve(out->size() + utf8.size());
    while (p < e) {
        const char *q = p;
        while (q < e && *q != '&' && *q != '<' && *q != '>')
            ++q;
        out->append(p, int(q - p));
        if (q == e)
            break;
        // '>' is escaped as well, so the text "]]>" cannot come out in a form that checkText
        // refuses. Quotation marks are left alone, which suits element text but not a quoted
        // attribute value.
        out->append(*q == '&' ? "&amp;" : *q == '<' ? "&lt;" : "&gt;");
        p = q + 1;
    }
}

void lineAndColumn(const char *data, int offset, int *line, int *column)
{
    int l = 1;
    int c = 1;
    for (int i = 0; i < offset; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        if (b == '\n') {
            ++l;
            c = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++c;
        }
    }
    *line = l;
    *column = c;
}

// Scans a whole document. The scanner keeps pointers into `data` and copies nothing, so the bytes
// must outlive it. A failed character check is recorded at once, and the first call of next() then
// returns Error.
Scanner::Scanner(const char *data, int size)
    : base(data), cur(data), end(data + size)
{
    prepareSkipped(size);
    int bad = 0;
    QString what;
    if (!checkCharacters(data, size, &bad, &what)) {
        fail(data + bad, what);
        return;
    }
    // Only `cur` moves past the byte order mark. `base` stays at the first byte, and
    // processingInstruction allows for the three bytes when it decides whether an XML declaration
    // comes first.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        cur += 3;
    // The position of the last '<' splits the input in two. A tag that starts before it has
    // another '<' ahead, which stops the loops over names, white space and values, so these can do
    // without a bounds test.
    lastLt = static_cast<const char *>(memrchr(data, '<', size_t(size)));
    stack.reserve(64);
    attrs.reserve(32);
}

Scanner::Scanner(const char *data, int size, const Bindings &inScope, bool preserveSpace)
    : base(data), cur(data), end(data + size)
{
    stack.reserve(32);
    attrs.reserve(16);
    resetFragment(data, size, inScope, preserveSpace);
}

// Prepares the scanner for one element taken out of a document, with the namespaces and white
// space rule in force around it. No character check is made here, so the bytes must have passed
// one before. The vectors are cleared rather than replaced, which lets one scanner go through many
// fragments with little allocation.
void Scanner::resetFragment(const char *data, int size, const Bindings &inScope, bool preserveSpace)
{
    base = cur = data;
    end = data + size;
    lastLt = size > 0 ? static_cast<const char *>(memrchr(data, '<', size_t(size))) : nullptr;
    tokenStart = nullptr;
    fragment = true;
    rootSeen = rootClosed = pendingEnd = emptyElement = failed = false;
    basePreserve = preserveSpace;
    stack.clear();
    attrs.clear();
    bound.clear();
    prepareSkipped(size);
    // Remembered tags point into the previous data, which may be gone by now, so each one is
    // dropped.
    for (SeenTag &seen : seenTags)
        seen = SeenTag();
    // The prefixes are not copied: the entries point into the byte arrays of `inScope`, which must
    // therefore stay alive and unchanged while the fragment is scanned.
    for (const Binding &b : inScope)
        bound.push_back(Bound{b.prefix.constData(), b.prefix.size(), b.ns});
    // The counter goes up rather than back to zero, so prefixes cached for an earlier fragment
    // cannot be taken for valid ones.
    ++generation;
    error.clear();
}

void Scanner::prepareSkipped(int size)
{
    skippedSlotBits = size >= (1 << 20) ? 8 : size >= (1 << 16) ? 6 : 4;
    // Each of the four hash lengths gets its own group of slots: 64 slots in all for small input,
    // 256 from 64 KiB and 1024 from 1 MiB. Assigning also wipes what was remembered from earlier
    // data.
    skipped.assign(size_t(4) << skippedSlotBits, SkippedContent());
}

Scanner::Token Scanner::fail(const char *at, const QString &what)
{
    // The first error wins. A caller that fails again while unwinding does not replace the
    // message, and the line and column, which take a pass over the input from its start, are
    // worked out only once.
    if (!failed) {
        int line = 0;
        int column = 0;
        lineAndColumn(base, int(at - base), &line, &column);
        error = tr("XML 格式错误（第 %1 行第 %2 列）：%3").arg(line).arg(column).arg(what);
        failed = true;
    }
    return Error;
}

bool Scanner::localIs(const char *local) const
{
    // The prefix is left out of the comparison and the namespace is not looked at, so a caller
    // that cares has to test ns() as well.
    const size_t n = std::strlen(local);
    return size_t(localNameLength()) == n && std::memcmp(localName(), local, n) == 0;
}

bool Scanner::preserveSpace() const
{
    // Outside the root the rule given from outside applies. Inside, the value was settled when the
    // element was opened, either inherited or from its own xml:space, so no walk up the stack is
    // needed.
    if (stack.empty())
        return basePreserve;
    return stack.back().preserve == 1;
}

// An attribute without a prefix is found under Ns::None, since a default namespace does not apply
// to attributes. The pointer leads into the list that the next start tag overwrites; null means
// there is no such attribute.
const Attribute *Scanner::attribute(Ns ns, const char *local) const
{
    for (const Attribute &a : attrs) {
        if (a.ns == ns && a.localIs(local))
            return &a;
    }
    return nullptr;
}

Bindings Scanner::bindings() const
{
    // Outermost declarations come first and repeated prefixes are kept. resetFragment loads the
    // list in this order and resolveSlow searches it from the back, so the innermost declaration
    // wins there too. The prefixes are copied, so the result does not depend on the document's
    // bytes.
    Bindings result;
    result.reserve(bound.size());
    for (const Bound &b : bound) {
        Binding binding;
        binding.prefix = QByteArray(b.prefix, b.prefixLength);
        binding.ns = b.ns;
        result.push_back(binding);
    }
    return result;
}

Bindings Scanner::parentBindings() const
{
    // The open element's own declarations are the last entries, and `bindingsBefore` is the count
    // without them, so cutting the list there leaves what its parent sees.
    Bindings result = bindings();
    if (!stack.empty())
        result.resize(size_t(stack.back().bindingsBefore));
    return result;
}

bool Scanner::parentPreserveSpace() const
{
    // With fewer than two open elements the current one has no parent on the stack, and the rule
    // given to the scanner as a whole stands in.
    if (stack.size() < 2)
        return basePreserve;
    return stack[stack.size() - 2].preserve == 1;
}

// Returns the next token and sets `tokenStart` to where it begins. Comments and processing
// instructions are checked and passed over. Text and CDATA come as a raw range of the input, to be
// decoded by decodeText when needed. After an error each further call returns Error.
Scanner::Token Scanner::next()
{
    if (failed)
        return Error;
    // An empty element such as <w:b/> is reported as a start and an end. The end has no bytes of
    // its own, so its `tokenStart` is simply the place after the tag, and the element leaves the
    // stack only now, which keeps its state readable in between.
    if (pendingEnd) {
        pendingEnd = false;
        tokenStart = cur;
        popElement();
        return EndElement;
    }
    emptyElement = false;
    for (;;) {
        tokenStart = cur;
        if (cur >= end) {
            if (!stack.empty()) {
                // Input that runs out inside an element is an error and names the innermost one
                // still open. Running out between elements is a normal end, provided a root was
                // seen.
                const Open &o = stack.back();
                return fail(cur, tr("文档在 <%1> 结束之前中断（缺少结束标签，或文件被截断）").arg(shown(o.name, o.nameLength)));
            }
            if (!rootSeen)
                return fail(cur, tr("文档中没有根元素"));
            return EndOfInput;
        }
        if (*cur != '<') {
            const char *lt = static_cast<const char *>(std::memchr(cur, '<', size_t(end - cur)));
            if (!lt)
                lt = end;
            if (stack.empty()) {
                // A fragment ends with its root. What follows in the buffer is neither read nor
                // checked, be it text here or markup further down.
                if (fragment && rootSeen)
                    return EndOfInput;
                for (const char *p = cur; p < lt; ++p) {
                    if (!isSpace(*p))
                        return fail(p, rootClosed ? tr("根元素结束之后还有文本") : tr("根元素之前有文本"));
                }
                cur = lt;
                continue;
            }
            // The check comes before the range is published, so decodeText may take for granted
            // that each reference in it parses.
            if (!checkText(cur, lt))
                return Error;
            txtBegin = cur;
            txtEnd = lt;
            cur = lt;
            return Text;
        }
        if (fragment && rootSeen && stack.empty())
            return EndOfInput;
        if (end - cur < 2)
            return fail(cur, tr("文档在标签中途中断"));
        const char c = cur[1];
        if (c == '/')
            return endTag();
        if (c == '?') {
            // Both markup functions return EndOfInput to say that they consumed something with
            // nothing to report. It is not the end of the input here: the loop goes on.
            if (processingInstruction() == Error)
                return Error;
            continue;
        }
        if (c == '!') {
            const Token t = markupDeclaration();
            if (t == Error || t == Cdata)
                return t;
            continue;
        }
        return startTag();
    }
}

// Consumes the rest of the element whose start tag was just returned, checking it for
// well-formedness all the same. Content seen before under the same namespaces is recognised by its
// bytes and jumped over in one step, which pays off where the same properties recur. Afterwards
// the scanner stands as if next() had returned the end tag.
Scanner::Token Scanner::skipElement()
{
    if (failed)
        return Error;
    // An empty element has no content, and next() delivers its pending end.
    if (pendingEnd)
        return next();
    const size_t depth = stack.size();
    emptyElement = false;
    const Open &element = stack.back();
    // Hashes of the next 16, 32, 64 and 128 bytes pick the candidates; a full compare confirms.
    std::uint64_t hashes[4];
    int levels = 0;
    {
        std::uint64_t h = 0;
        int at = 0;
        for (int level = 0; level < 4; ++level) {
            // Each level goes on from the hash of the level before, so all four cost one pass over
            // at most 128 bytes. A level is left out when fewer bytes than it needs remain in the
            // input.
            const int size = 16 << level;
            if (end - cur < size)
                break;
            for (; at < size; at += 8) {
                std::uint64_t word;
                std::memcpy(&word, cur + at, 8);
                h = mixWord(h, word);
            }
            hashes[levels++] = h;
        }
    }
    for (int level = 0; level < levels; ++level) {
        const SkippedContent &seen = skippedSlot(level, hashes[level]);
        if (seen.level != level || seen.hash != hashes[level])
            continue;
        // The same bytes under the same generation mean the same prefixes in force, so what was
        // well-formed then is well-formed now. The name has to match too, because the remembered
        // bytes include the end tag that closes it. The length is tested first to keep the compare
        // inside the input.
        if (seen.generation == generation && seen.nameLength == element.nameLength && end - cur >= seen.length
            && sameBytes(seen.name, element.name, element.nameLength)
            && std::memcmp(seen.bytes, cur, size_t(seen.length)) == 0) {
            cur += seen.length;
            // The remembered length includes the end tag, so `tokenStart` is set back to the
            // beginning of that tag, just where a full scan would have left it.
            tokenStart = cur - seen.endTagLength;
            popElement();
            return EndElement;
        }
    }
    const char *const contentStart = cur;
    // The name is taken out before the loop because `element` refers into `stack`, which may move
    // its storage when nested elements are pushed.
    const char *const name = element.name;
    const int nameLength = element.nameLength;
    const unsigned startGeneration = generation;
    for (;;) {
        tokenStart = cur;
        // At the end of the input, or of a tag cut short, next() says what is missing.
        if (cur >= end)
            return next();
        if (*cur != '<') {
            const char *lt = static_cast<const char *>(std::memchr(cur, '<', size_t(end - cur)));
            if (!lt)
                lt = end;
            if (!checkText(cur, lt))
                return Error;
            cur = lt;
            continue;
        }
        if (end - cur < 2)
            return next();
        const char c = cur[1];
        if (c == '/') {
            if (endTag() == Error)
                return Error;
            // The element is closed once the stack is shorter than it was at the start. End tags
            // of nested elements bring it back to `depth` at the lowest.
            if (stack.size() < depth) {
                const int length = int(cur - contentStart);
                // The hash chosen may cover only bytes of the content itself; otherwise a repeat
                // followed by something else would not be found. For content of 40 bytes the level
                // drops to 1, since 64 is too long and 32 fits.
                int level = levels - 1;
                while (level >= 0 && (16 << level) > length)
                    --level;
                // Content shorter than the shortest hash is cheap to check again.
                if (generation == startGeneration && level >= 0) {
                    SkippedContent &slot = skippedSlot(level, hashes[level]);
                    slot.bytes = contentStart;
                    slot.length = length;
                    slot.endTagLength = int(cur - tokenStart);
                    slot.name = name;
                    slot.nameLength = nameLength;
                    slot.generation = generation;
                    slot.level = level;
                    slot.hash = hashes[level];
                }
                return EndElement;
            }
            continue;
        }
        if (c == '?') {
            if (processingInstruction() == Error)
                return Error;
            continue;
        }
        if (c == '!') {
            if (markupDeclaration() == Error)
                return Error;
            continue;
        }
        Token started;
        // The short form is tried first. A false answer means it has consumed nothing and startTag
        // reads the same tag again from its '<'.
        const bool lean = cur < lastLt ? skipStartTagAt<false>(&started) : skipStartTagAt<true>(&started);
        if (!lean)
            started = startTag();
        if (started == Error)
            return Error;
        // Nobody will ask for the end of a skipped empty element, so it is closed here. Left
        // pending, it would be taken for the end of the outer element by the next call.
        if (pendingEnd) {
            pendingEnd = false;
            popElement();
        }
    }
}

// Words the error for scanNameAt, which passes the reason as a number: 0 end of input, 1 a
// non-ASCII character that cannot start a name, 2 another wrong first byte, 3 a second colon, 4 a
// colon at the end. It returns null so that the scan can hand the result straight on.
const char *Scanner::nameError(const char *at, const char *name, int why)
{
    switch (why) {
    case 0:
        fail(at, tr("文档在名称中途中断"));
        break;
    case 1: {
        unsigned cp;
        decodeUtf8(reinterpret_cast<const unsigned char *>(at), &cp);
        fail(at, tr("名称不能以字符“%1”开头").arg(QString::fromUcs4(&cp, 1)));
        break;
    }
    case 2:
        fail(at, *at == ':' ? tr("名称不能以冒号开头") : tr("此处应为元素或属性的名称"));
        break;
    case 3:
        fail(at, tr("名称“%1”含有多个冒号").arg(shown(name, int(at - name) + 1)));
        break;
    default:
        fail(at, tr("名称“%1”以冒号结尾").arg(shown(name, int(at - name))));
        break;
    }
    return nullptr;
}

const char *Scanner::scanName(const char *p, int *prefixLength)
{
    // The form with bounds tests, for end tags and processing instructions, where no later '<' is
    // known to stop the loop.
    return scanNameAt<true>(p, prefixLength);
}

// Reads a name and returns the place after it, or null with the error recorded. `*prefixLength` is
// the number of bytes before the colon, 0 without one: for "w:val=" it is 1, and the result points
// at the '='. With `Checked` false, a '<' must lie ahead to end the loop.
template <bool Checked>
Q_ALWAYS_INLINE const char *Scanner::scanNameAt(const char *p, int *prefixLength)
{
    const char *s = p;
    *prefixLength = 0;
    if (p >= end)
        return nameError(p, s, 0);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (names.cls[c] & 1) {
        ++p;
    } else if (c >= 0x80) {
        unsigned cp;
        const int n = decodeUtf8(reinterpret_cast<const unsigned char *>(p), &cp);
        if (!isNameStartCodePoint(cp))
            return nameError(p, s, 1);
        p += n;
    } else {
        return nameError(p, s, 2);
    }
    for (;;) {
        while ((!Checked || p < end) && (names.cls[static_cast<unsigned char>(*p)] & 2))
            ++p;
        // When the input ends in the name, the name read so far is returned; the caller then sees
        // that its tag is incomplete and says so.
        if (p >= end)
            break;
        const unsigned char d = static_cast<unsigned char>(*p);
        if (d == ':') {
            // `*prefixLength` doubles as the mark that a colon was seen. It cannot be 0 after one,
            // as a name starting with a colon is refused above.
            if (*prefixLength)
                return nameError(p, s, 3);
            *prefixLength = int(p - s);
            ++p;
            continue;
        }
        if (d < 0x80)
            break;
        unsigned cp;
        const int n = decodeUtf8(reinterpret_cast<const unsigned char *>(p), &cp);
        if (!isNameCodePoint(cp))
            break;
        p += n;
    }
    // For "w:" the prefix length is 1 and two bytes were read, so nothing follows the colon and
    // the name has no local part.
    if (*prefixLength && *prefixLength == int(p - s) - 1)
        return nameError(p, s, 4);
    return p;
}

// Moves `p` past the reference when it is valid. Otherwise the error is recorded and `p` stays at
// the '&'; the message depends on whether a ';' follows nearby.
bool Scanner::checkReference(const char *&p, const char *e)
{
    const char *after = nullptr;
    if (!parseReference(p, e, &after)) {
        const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(qMin<ptrdiff_t>(e - p, 40))));
        if (!semi)
            fail(p, tr("“&”之后应为实体引用（如 &amp;amp;），却没有分号结尾"));
        else
            fail(p, tr("未定义或无效的实体引用“%1”").arg(shown(p, int(semi - p) + 1)));
        return false;
    }
    p = after;
    return true;
}

// Checks character data between two tags: each '&' has to begin a valid reference, and "]]>" may
// not occur. It goes from one '&' to the next and searches each stretch between them for ']'.
bool Scanner::checkText(const char *b, const char *e)
{
    const char *p = b;
    for (;;) {
        const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(e - p)));
        const char *segmentEnd = amp ? amp : e;
        for (const char *q = p; q < segmentEnd;) {
            q = static_cast<const char *>(std::memchr(q, ']', size_t(segmentEnd - q)));
            if (!q)
                break;
            // The room is measured to the end of the text, not of the stretch, and the search
            // moves on by a single byte, so in "]]]>" the match is found at the second bracket.
            if (e - q >= 3 && q[1] == ']' && q[2] == '>') {
                fail(q, tr("文本中不能出现“]]>”"));
                return false;
            }
            ++q;
        }
        if (!amp)
            return true;
        p = amp;
        if (!checkReference(p, e))
            return false;
    }
}

// Finds the namespace of a prefix, from a small cache as long as no declaration has come or gone
// since the cache was filled. It runs for nearly each tag, so the full search is kept out of line.
inline bool Scanner::resolve(const char *prefix, int prefixLength, Ns *ns)
{
    if (cacheGeneration == generation) {
        // The slot follows from the first byte and the length: "r" gives 114 + 1 = 115, slot 3.
        // "w" gives 120, slot 0, which the default namespace uses too, so the length and the bytes
        // are compared before a hit counts.
        const CacheEntry &slot = cache[(prefixLength ? static_cast<unsigned char>(prefix[0]) + prefixLength : 0) & 7];
        if (slot.prefixLength == prefixLength) {
            int i = 0;
            while (i < prefixLength && slot.prefix[i] == prefix[i])
                ++i;
            if (i == prefixLength) {
                *ns = slot.ns;
                return true;
            }
        }
    }
    return resolveSlow(prefix, prefixLength, ns);
}

bool Scanner::resolveSlow(const char *prefix, int prefixLength, Ns *ns)
{
    // A length of -1 matches no prefix, so the slots are emptied in one go before the first entry
    // of the new generation is stored.
    if (cacheGeneration != generation) {
        for (CacheEntry &entry : cache)
            entry.prefixLength = -1;
        cacheGeneration = generation;
    }
    // The prefix "xml" is bound without a declaration, so it is answered before the declarations
    // are searched. The slot is worked out as resolve does it, or the entry would not be found
    // again.
    if (prefixLength == 3 && std::memcmp(prefix, "xml", 3) == 0) {
        CacheEntry &slot = cache[(static_cast<unsigned char>('x') + 3) & 7];
        slot.prefix = "xml";
        slot.prefixLength = 3;
        slot.ns = Ns::Xml;
        *ns = Ns::Xml;
        return true;
    }
    // The search goes from the innermost declaration outwards, so a prefix declared again on a
    // nested element hides the outer one.
    for (auto it = bound.rbegin(); it != bound.rend(); ++it) {
        if (it->prefixLength == prefixLength && std::memcmp(it->prefix, prefix, size_t(prefixLength)) == 0) {
            CacheEntry &slot = cache[(prefixLength ? static_cast<unsigned char>(prefix[0]) + prefixLength : 0) & 7];
            slot.prefix = it->prefix;
            slot.prefixLength = prefixLength;
            slot.ns = it->ns;
            *ns = it->ns;
            return true;
        }
    }
    // No default namespace was declared, so the name is in none. That is not an error, unlike a
    // prefix nobody declared.
    if (prefixLength == 0) {
        *ns = Ns::None;
        return true;
    }
    if (prefixLength == 5 && std::memcmp(prefix, "xmlns", 5) == 0)
        fail(prefix, tr("前缀“xmlns”不能用于元素"));
    else
        fail(prefix, tr("命名空间前缀“%1”未声明").arg(shown(prefix, prefixLength)));
    return false;
}

Scanner::Token Scanner::startTag()
{
    // A tag at the last '<' has no later one to stop an unchecked scan, so it takes the form with
    // bounds tests.
    return cur < lastLt ? startTagAt<false>() : startTagAt<true>();
}

// Hashes the tag up to and including its first '>', or 32 bytes when there is none among them. The
// caller must make sure that 32 bytes can be read. A '>' inside a quoted value merely shortens the
// key; replaySeenTag compares the whole tag anyway.
std::uint64_t Scanner::seenTagKey(const char *p)
{
#ifdef __SSE2__
    const __m128i gt = _mm_set1_epi8('>');
    const unsigned low = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), gt)));
    const unsigned high = unsigned(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)), gt)));
    const unsigned found = low | (high << 16);
    const int length = found ? int(qCountTrailingZeroBits(found)) + 1 : 32;
#else
    const char *gt = static_cast<const char *>(std::memchr(p, '>', 32));
    const int length = gt ? int(gt - p) + 1 : 32;
#endif
    std::uint64_t h = std::uint64_t(length);
    for (int at = 0; at < length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + at, 8);
        const int left = length - at;
        // Bytes after the '>' must not enter the hash, or the same tag before different text would
        // get different keys. With a length of 13, the second word keeps its first 5 bytes and the
        // others are cleared.
        if (left < 8) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            word &= (std::uint64_t(1) << (8 * left)) - 1;
#else
            word &= ~((std::uint64_t(1) << (8 * (8 - left))) - 1);
#endif
        }
        h = mixWord(h, word);
    }
    return h;
}

// Opens an element from a remembered tag with the same bytes, without parsing it again. The
// generation must match, as the namespaces stored were resolved under it. On false nothing has
// changed and the caller parses the tag.
bool Scanner::replaySeenTag(std::uint64_t key)
{
    const SeenTag &seen = seenTags[key >> (64 - seenTagBits)];
    if (seen.key != key || seen.generation != generation || seen.length == 0 || end - cur < seen.length
        || std::memcmp(seen.bytes, cur, size_t(seen.length)) != 0)
        return false;
    // The stored attributes point into the earlier tag. Both tags have the same bytes, so adding
    // the distance between them turns each pointer into one to the same place in this tag.
    const std::ptrdiff_t moved = cur - seen.bytes;
    attrs.clear();
    for (int i = 0; i < seen.attributeCount; ++i) {
        Attribute a = seen.attributes[i];
        a.name += moved;
        a.value += moved;
        attrs.push_back(a);
    }
    Open open;
    open.name = cur + 1;
    open.nameLength = seen.nameLength;
    open.prefixLength = seen.prefixLength;
    open.ns = seen.ns;
    open.bindingsBefore = int(bound.size());
    // What the tag says itself goes with its bytes, but an inherited rule depends on where the tag
    // stands, so it is taken from the element open now.
    open.preserve = seen.preserve >= 0 ? seen.preserve : stack.back().preserve;
    cur += seen.length;
    pushElement(open, seen.empty);
    return true;
}

// Parses a start tag in full. The attributes are collected first as raw ranges, then the namespace
// declarations among them are bound, and only then are the names resolved, since a declaration may
// come after the names that use it. On success the element is on the stack and `cur` is after the
// tag.
template <bool Checked>
Scanner::Token Scanner::startTagAt()
{
    const char *const tagStart = cur;
    // Not for the root: it is the one start tag with more to check than its bytes.
    const bool keyed = !Checked && !stack.empty() && end - cur >= 32;
    const std::uint64_t key = keyed ? seenTagKey(cur) : 0;
    if (keyed && replaySeenTag(key))
        return StartElement;
    const char *p = cur + 1;
    int prefixLength = 0;
    const char *nameEnd = scanNameAt<Checked>(p, &prefixLength);
    if (!nameEnd)
        return Error;
    // An empty stack means a root element. A second one is refused; for a fragment, next() has
    // already stopped before getting here.
    if (stack.empty()) {
        if (rootSeen)
            return fail(tagStart, tr("根元素结束之后还有元素 <%1>").arg(shown(p, int(nameEnd - p))));
        rootSeen = true;
    }
    const char *const name = p;
    const int nameLength = int(nameEnd - p);
    attrs.clear();
    p = nameEnd;
    bool empty = false;
    bool maybeDeclaration = false;
    for (;;) {
        const char *ws = p;
        while ((!Checked || p < end) && (names.cls[static_cast<unsigned char>(*p)] & SpaceClass))
            ++p;
        if (p >= end)
            return fail(tagStart, tr("文档在标签 <%1> 中途中断").arg(shown(name, nameLength)));
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (end - p >= 2 && p[1] == '>') {
                p += 2;
                empty = true;
                break;
            }
            return fail(p, tr("标签 <%1> 中出现多余的“/”").arg(shown(name, nameLength)));
        }
        // No white space was passed, so two attributes touch, as in a="1"b="2", or a stray
        // character follows the name.
        if (p == ws)
            return fail(p, tr("标签 <%1> 的属性之前缺少空白").arg(shown(name, nameLength)));
        Attribute a;
        a.name = p;
        const char *attrEnd = scanNameAt<Checked>(p, &a.prefixLength);
        if (!attrEnd)
            return Error;
        a.nameLength = int(attrEnd - p);
        const char *at = nullptr;
        ValueFault fault = ValueFault::BadReference;
        const char *close = scanValueAt<Checked>(attrEnd, &a.value, &at, &fault);
        if (!close) {
            switch (fault) {
            case ValueFault::NoEquals:
                return fail(at, tr("属性“%1”之后应为“=”").arg(shown(a.name, a.nameLength)));
            case ValueFault::NoQuote:
                return fail(at, tr("属性“%1”的值应放在引号中").arg(shown(a.name, a.nameLength)));
            case ValueFault::LessThan:
                return fail(at, tr("属性值中不能出现“<”"));
            case ValueFault::Unclosed:
                return fail(at, tr("属性“%1”的值缺少结束引号").arg(shown(a.name, a.nameLength)));
            case ValueFault::BadReference:
                return Error;
            }
        }
        a.valueLength = int(close - a.value);
        a.ns = Ns::None;
        a.declaration = false;
        p = close + 1;
        // A cheap filter: a declaration starts with "xmlns", so without an attribute of five bytes
        // or more that begins with 'x' the loop over declarations is left at once.
        if (a.name[0] == 'x' && a.nameLength >= 5)
            maybeDeclaration = true;
        attrs.push_back(a);
    }
    cur = p;

    Open open;
    open.name = name;
    open.nameLength = nameLength;
    open.prefixLength = prefixLength;
    open.bindingsBefore = int(bound.size());
    open.preserve = stack.empty() ? std::int8_t(basePreserve ? 1 : 0) : stack.back().preserve;

    // Declarations first: they apply to the element's own name and attributes.
    for (Attribute &a : attrs) {
        if (!maybeDeclaration)
            break;
        const bool prefixed = a.prefixLength == 5 && std::memcmp(a.name, "xmlns", 5) == 0;
        const bool isDefault = a.prefixLength == 0 && a.nameLength == 5 && std::memcmp(a.name, "xmlns", 5) == 0;
        if (!prefixed && !isDefault)
            continue;
        a.declaration = true;
        a.ns = Ns::Other;
        Bound b;
        // For "xmlns:w" the prefix starts after six bytes. The plain "xmlns" gets length 0, which
        // is how a name without a prefix looks it up.
        b.prefix = prefixed ? a.name + 6 : a.name;
        b.prefixLength = prefixed ? a.nameLength - 6 : 0;
        QByteArray uri;
        // Two spellings of one address have to compare equal, so references in it are decoded
        // first. Without any, the bytes are used in place and nothing is copied.
        if (std::memchr(a.value, '&', size_t(a.valueLength))) {
            QString decoded;
            decodeText(a.value, a.value + a.valueLength, &decoded);
            uri = decoded.toUtf8();
        } else {
            uri = QByteArray::fromRawData(a.value, a.valueLength);
        }
        const bool isXmlPrefix = prefixed && b.prefixLength == 3 && std::memcmp(b.prefix, "xml", 3) == 0;
        const bool isXmlUri = uri == xmlNamespace;
        if (prefixed && b.prefixLength == 5 && std::memcmp(b.prefix, "xmlns", 5) == 0)
            return fail(a.name, tr("前缀“xmlns”不能被声明"));
        // The prefix "xml" and its namespace belong together, and either without the other is
        // refused. The namespace of xmlns itself may not be bound at all.
        if (isXmlPrefix != isXmlUri || uri == xmlnsNamespace)
            return fail(a.name, tr("保留的命名空间被错误地声明：%1").arg(shown(a.name, a.nameLength)));
        // Declaring "xml" correctly is allowed but adds nothing, since resolveSlow knows it
        // already.
        if (isXmlPrefix)
            continue;
        if (prefixed && uri.isEmpty())
            return fail(a.name, tr("命名空间前缀“%1”不能声明为空").arg(shown(b.prefix, b.prefixLength)));
        // An empty xmlns="" takes the elements inside back out of the default namespace, so it is
        // stored as a binding to none, which hides the outer one.
        b.ns = uri.isEmpty() ? Ns::None : namespaceOf(uri.constData(), uri.size());
        bound.push_back(b);
    }
    // The bindings differ now, and the new number makes the prefix cache, the remembered tags and
    // the skipped content of the old state count as stale.
    if (int(bound.size()) != open.bindingsBefore)
        ++generation;

    if (!resolve(name, prefixLength, &open.ns))
        return Error;

    const int count = int(attrs.size());
    std::int8_t ownPreserve = -1;
    bool declares = int(bound.size()) != open.bindingsBefore;
    for (int i = 0; i < count; ++i) {
        Attribute &a = attrs[size_t(i)];
        // An attribute without a prefix keeps Ns::None: the default namespace covers elements
        // only. Declarations got their namespace in the loop above.
        if (!a.declaration && a.prefixLength) {
            // Attributes mostly share their element's prefix (w:val on w:sz): no lookup needed then.
            if (a.prefixLength == prefixLength && sameBytes(a.name, name, prefixLength))
                a.ns = open.ns;
            else if (!resolve(a.name, a.prefixLength, &a.ns))
                return Error;
        }
        // `ownPreserve` stays at -1 unless the tag itself sets the rule. Other values of xml:space
        // are ignored and leave the inherited one.
        if (a.ns == Ns::Xml && a.isXmlSpace()) {
            if (a.valueIs("preserve"))
                open.preserve = ownPreserve = 1;
            else if (a.valueIs("default"))
                open.preserve = ownPreserve = 0;
        }
        declares = declares || a.declaration;
        // Names are compared as written, prefix included. For up to 32 attributes that is at most
        // 32 * 31 / 2 = 496 comparisons, and the length rules out many of them.
        for (int j = 0; j < i && count <= 32; ++j) {
            const Attribute &b = attrs[size_t(j)];
            if (b.nameLength == a.nameLength && sameBytes(b.name, a.name, a.nameLength))
                return fail(a.name, tr("标签 <%1> 中属性“%2”重复").arg(shown(name, nameLength), shown(a.name, a.nameLength)));
        }
    }
    if (count > 32) {
        // Many attributes: compare them sorted rather than pairwise.
        std::vector<const Attribute *> sorted;
        sorted.reserve(size_t(count));
        for (const Attribute &a : attrs)
            sorted.push_back(&a);
        auto less = [](const Attribute *x, const Attribute *y) {
            const int c = std::memcmp(x->name, y->name, size_t(qMin(x->nameLength, y->nameLength)));
            // Where one name begins with the other, the shorter comes first. Two names are then
            // equal exactly when neither is less, so after sorting duplicates stand side by side
            // and one pass finds them.
            return c < 0 || (c == 0 && x->nameLength < y->nameLength);
        };
        std::sort(sorted.begin(), sorted.end(), less);
        for (size_t k = 1; k < sorted.size(); ++k) {
            if (!less(sorted[k - 1], sorted[k]))
                return fail(sorted[k]->name, tr("标签 <%1> 中属性“%2”重复")
                                                 .arg(shown(name, nameLength), shown(sorted[k]->name, sorted[k]->nameLength)));
        }
    }

    // Replaying a tag restores its attributes but adds no bindings, so a tag with a declaration
    // must not be remembered. The count has to fit the fixed array of the slot, and a tag already
    // in the slot is overwritten.
    if (keyed && !declares && count <= seenTagAttributes) {
        SeenTag &seen = seenTags[key >> (64 - seenTagBits)];
        seen.bytes = tagStart;
        seen.length = int(cur - tagStart);
        seen.key = key;
        seen.generation = generation;
        seen.nameLength = nameLength;
        seen.prefixLength = prefixLength;
        seen.ns = open.ns;
        seen.preserve = ownPreserve;
        seen.empty = empty;
        seen.attributeCount = count;
        std::copy(attrs.begin(), attrs.end(), seen.attributes);
    }
    pushElement(open, empty);
    return StartElement;
}

// Reads the '=', the quotes and the value, and returns the place of the closing quote, or null
// with `*fault` set. For a bad reference checkReference has recorded the error; the other faults
// are left for the caller to word, with `*at` as their place.
template <bool Checked>
Q_ALWAYS_INLINE const char *Scanner::scanValueAt(const char *p, const char **value, const char **at, ValueFault *fault)
{
    while (p < end && isSpace(*p))
        ++p;
    if (p >= end || *p != '=') {
        *at = p;
        *fault = ValueFault::NoEquals;
        return nullptr;
    }
    ++p;
    while (p < end && isSpace(*p))
        ++p;
    if (p >= end || (*p != '"' && *p != '\'')) {
        *at = p;
        *fault = ValueFault::NoQuote;
        return nullptr;
    }
    const char quote = *p++;
    *value = p;
    // The other kind of quote is not in the mask, so it passes as an ordinary character: "it's" in
    // double quotes is one value.
    const unsigned char stop = (quote == '"' ? DoubleQuoteClass : SingleQuoteClass) | ValueStopClass;
    for (;;) {
        while ((!Checked || p < end) && !(names.cls[static_cast<unsigned char>(*p)] & stop))
            ++p;
        if (p >= end) {
            *at = *value;
            *fault = ValueFault::Unclosed;
            return nullptr;
        }
        if (*p == quote)
            return p;
        if (*p == '<') {
            *at = p;
            *fault = ValueFault::LessThan;
            return nullptr;
        }
        // The reference is checked and jumped over as a whole, and the search for the closing
        // quote goes on after its ';'.
        if (!checkReference(p, end)) {
            *fault = ValueFault::BadReference;
            return nullptr;
        }
    }
}

// Reads a start tag inside a skipped element without building attributes. True means it was dealt
// with, `*result` being StartElement or Error. False hands the tag to startTag untouched, which
// happens for declarations, many attributes and faults that need their wording; for this, `cur`
// may not move before the tag is accepted.
template <bool Checked>
bool Scanner::skipStartTagAt(Token *result)
{
    const char *p = cur + 1;
    int prefixLength = 0;
    const char *nameEnd = scanNameAt<Checked>(p, &prefixLength);
    if (!nameEnd) {
        *result = Error;
        return true;
    }
    const char *const name = p;
    const int nameLength = int(nameEnd - p);
    struct Seen
    {
        const char *name;
        int nameLength;
        int prefixLength;
    };
    // The names are needed only to find duplicates, so a small array on the stack of the function
    // does. A seventeenth attribute sends the tag the full way.
    constexpr int most = 16;
    Seen seen[most];
    int count = 0;
    bool empty = false;
    p = nameEnd;
    for (;;) {
        const char *ws = p;
        while ((!Checked || p < end) && (names.cls[static_cast<unsigned char>(*p)] & SpaceClass))
            ++p;
        if (p >= end || *p == '>' || *p == '/')
            break;
        if (p == ws || count == most)
            return false;   // the full way says what is wrong, or copes with many attributes
        Seen &a = seen[count];
        a.name = p;
        const char *attrEnd = scanNameAt<Checked>(p, &a.prefixLength);
        if (!attrEnd) {
            *result = Error;
            return true;
        }
        a.nameLength = int(attrEnd - p);
        if (a.name[0] == 'x' && a.nameLength >= 5 && (a.nameLength == 5 || a.prefixLength == 5)
            && std::memcmp(a.name, "xmlns", 5) == 0)
            return false;   // a namespace declaration
        const char *value = nullptr;
        const char *at = nullptr;
        ValueFault fault = ValueFault::BadReference;
        const char *close = scanValueAt<Checked>(attrEnd, &value, &at, &fault);
        if (!close) {
            if (fault != ValueFault::BadReference)
                return false;   // the full way words it
            *result = Error;
            return true;
        }
        p = close + 1;
        for (int j = 0; j < count; ++j) {
            if (seen[j].nameLength == a.nameLength && sameBytes(seen[j].name, a.name, a.nameLength))
                return false;   // a duplicate: the full way reports it
        }
        ++count;
    }
    if (p >= end)
        return false;
    if (*p == '/' && end - p >= 2 && p[1] == '>') {
        p += 2;
        empty = true;
    } else if (*p == '>') {
        ++p;
    } else {
        return false;
    }

    Open open;
    open.name = name;
    open.nameLength = nameLength;
    open.prefixLength = prefixLength;
    open.bindingsBefore = int(bound.size());
    // Whoever calls this must have an element open, which holds within skipElement. An xml:space
    // on the tag is not looked at, because no one asks for the rule inside skipped content.
    open.preserve = stack.back().preserve;
    if (!resolve(name, prefixLength, &open.ns)) {
        *result = Error;
        return true;
    }
    // The namespaces found are thrown away; the lookup is there so that an undeclared prefix is
    // still reported. One equal to the element's own prefix has just been resolved.
    for (int i = 0; i < count; ++i) {
        const Seen &a = seen[i];
        Ns ns;
        if (a.prefixLength && !(a.prefixLength == prefixLength && sameBytes(a.name, name, prefixLength))
            && !resolve(a.name, a.prefixLength, &ns)) {
            *result = Error;
            return true;
        }
    }
    cur = p;
    // Nobody looks at skipped elements: an empty one leaves no trace, others only their names
    // for the end tags to match.
    if (!empty)
        stack.push_back(open);
    *result = StartElement;
    return true;
}

// Puts the element on the stack and makes it the current one. For an empty element `pendingEnd`
// makes the following next() deliver the end, while `emptyElement` remains as a mark on the token.
void Scanner::pushElement(const Open &open, bool empty)
{
    stack.push_back(open);
    elemNs = open.ns;
    elemName = open.name;
    elemNameLength = open.nameLength;
    elemPrefixLength = open.prefixLength;
    emptyElement = empty;
    pendingEnd = empty;
}

void Scanner::popElement()
{
    // The element being closed becomes the current one again, so that the names read at an end tag
    // are its own and not those of its last child. The values are copied before the pop, since the
    // reference dies with it.
    const Open &o = stack.back();
    elemNs = o.ns;
    elemName = o.name;
    elemNameLength = o.nameLength;
    elemPrefixLength = o.prefixLength;
    // The element declared namespaces: they go out of scope with it. The generation moves on to a
    // new number rather than back to the old one, so entries from before the element are not
    // revived.
    if (int(bound.size()) != o.bindingsBefore) {
        bound.resize(size_t(o.bindingsBefore));
        ++generation;
    }
    stack.pop_back();
    if (stack.empty())
        rootClosed = true;
}

// Closes the innermost element when the tag has exactly its name, compared with the bytes of the
// start tag, prefix included. White space is allowed before the '>' but not after the "</".
Scanner::Token Scanner::endTag()
{
    const char *const tagStart = cur;
    const char *p = cur + 2;
    if (stack.empty()) {
        int prefixLength = 0;
        const char *nameEnd = scanName(p, &prefixLength);
        if (!nameEnd)
            return Error;
        return fail(tagStart, tr("多余的结束标签 </%1>").arg(shown(p, int(nameEnd - p))));
    }
    const Open &top = stack.back();
    // `q` is where the name has to end. It is tested against the end of the input before any byte
    // is compared, so a tag cut short is not read past.
    const char *q = p + top.nameLength;
    // Names are short: a plain loop beats a call to memcmp.
    bool same = q < end;
    for (int i = 0; same && i < top.nameLength; ++i)
        same = p[i] == top.name[i];
    // The byte after the name decides: with <w:p> open, "</w:pPr>" agrees in its first three
    // letters but goes on with 'P', and so counts as a mismatch.
    if (same && (*q == '>' || isSpace(*q))) {
        while (q < end && isSpace(*q))
            ++q;
        if (q >= end || *q != '>')
            return fail(q, tr("结束标签 </%1> 缺少“>”").arg(shown(top.name, top.nameLength)));
        cur = q + 1;
        popElement();
        return EndElement;
    }
    int prefixLength = 0;
    const char *nameEnd = scanName(p, &prefixLength);
    if (!nameEnd)
        return Error;
    return fail(tagStart, tr("结束标签 </%1> 与开始标签 <%2> 不匹配")
                              .arg(shown(p, int(nameEnd - p)), shown(top.name, top.nameLength)));
}

// Handles what begins with "<!". A comment is passed over and answered with EndOfInput, meaning
// nothing to report; a CDATA section is returned as a token with its range set. A DTD and anything
// else are errors.
Scanner::Token Scanner::markupDeclaration()
{
    const char *p = cur;
    const ptrdiff_t left = end - p;
    if (left >= 4 && std::memcmp(p, "<!--", 4) == 0) {
        // The search starts after the opening mark, so its own dashes cannot serve as part of the
        // end: "<!-->" is not a complete comment.
        for (const char *q = p + 4; q < end;) {
            q = static_cast<const char *>(std::memchr(q, '-', size_t(end - q)));
            if (!q || end - q < 2)
                break;
            // Two dashes in a row may only be the start of "-->". A comment ending in "--->"
            // therefore fails too, at its first dash.
            if (q[1] == '-') {
                if (end - q >= 3 && q[2] == '>') {
                    cur = q + 3;
                    return EndOfInput;
                }
                return fail(q, tr("注释中不能出现“--”"));
            }
            ++q;
        }
        return fail(p, tr("注释没有结束（缺少“-->”）"));
    }
    if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
        if (stack.empty())
            return fail(p, tr("CDATA 段只能出现在元素之内"));
        const char *q = p + 9;
        for (;;) {
            q = static_cast<const char *>(std::memchr(q, ']', size_t(end - q)));
            if (!q || end - q < 3)
                return fail(p, tr("CDATA 段没有结束（缺少“]]>”）"));
            if (q[1] == ']' && q[2] == '>')
                break;
            // One byte at a time, so that extra brackets belong to the content: in "]]]>" the
            // first does not match and the end is found at the second.
            ++q;
        }
        txtBegin = p + 9;
        txtEnd = q;
        cur = q + 3;
        return Cdata;
    }
    if (left >= 9 && std::memcmp(p, "<!DOCTYPE", 9) == 0)
        return fail(p, tr("文档含有 DTD（文档类型声明）。为安全起见，本程序不处理带 DTD 或外部实体的文档"));
    return fail(p, tr("无法识别的标记“%1”").arg(shown(p, int(qMin<ptrdiff_t>(left, 12)))));
}

// Passes over a "<?...?>" and returns EndOfInput for nothing to report, or Error. An XML
// declaration looks the same and is checked here as well for its place, version and encoding.
Scanner::Token Scanner::processingInstruction()
{
    const char *const start = cur;
    const char *p = cur + 2;
    int prefixLength = 0;
    const char *nameEnd = scanName(p, &prefixLength);
    if (!nameEnd)
        return Error;
    const int targetLength = int(nameEnd - p);
    const char *close = nullptr;
    for (const char *q = nameEnd; q < end;) {
        q = static_cast<const char *>(std::memchr(q, '?', size_t(end - q)));
        if (!q || end - q < 2)
            break;
        if (q[1] == '>') {
            close = q;
            break;
        }
        ++q;
    }
    if (!close)
        return fail(start, tr("处理指令没有结束（缺少“?>”）"));
    // The name has to end at the "?>" or at white space; another character there is one that
    // cannot belong to a name.
    if (nameEnd != close && !isSpace(*nameEnd))
        return fail(nameEnd, tr("处理指令的名称之后应为空白"));
    // Setting bit 0x20 makes the letters lower case, so "XML" and "Xml" are caught here as well.
    // They are reserved, and the exact comparison below then refuses them.
    const bool xmlName = targetLength == 3 && (p[0] | 0x20) == 'x' && (p[1] | 0x20) == 'm' && (p[2] | 0x20) == 'l';
    if (xmlName) {
        // A fragment comes from the middle of a document and can have no declaration. In a whole
        // document it must be the first thing, or follow directly after the byte order mark.
        const bool atStart = !fragment && (start == base || (start == base + 3 && std::memcmp(base, "\xEF\xBB\xBF", 3) == 0));
        if (!atStart || std::memcmp(p, "xml", 3) != 0)
            return fail(start, tr("XML 声明只能出现在文档的最开头"));
        // The declaration may only name an encoding this scanner reads: UTF-8.
        const QByteArray decl = QByteArray(nameEnd, int(close - nameEnd)).simplified();
        if (!decl.startsWith("version"))
            return fail(start, tr("XML 声明缺少版本号"));
        const int at = decl.indexOf("encoding");
        if (at >= 0) {
            // When no '=' follows, indexOf gives -1 and `q` becomes 0, which the conditions below
            // take as no value to look at. The check for a space covers encoding = "UTF-8", since
            // simplified() has reduced longer gaps to one.
            int q = decl.indexOf('=', at) + 1;
            while (q > 0 && q < decl.size() && decl.at(q) == ' ')
                ++q;
            if (q > 0 && q < decl.size() && (decl.at(q) == '"' || decl.at(q) == '\'')) {
                const int closing = decl.indexOf(decl.at(q), q + 1);
                const QByteArray encoding = decl.mid(q + 1, closing - q - 1).toLower();
                // ASCII is accepted because each ASCII text is also valid UTF-8. A declaration
                // that names no encoding passes as well, UTF-8 being the default in XML.
                if (encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" && encoding != "ascii")
                    return fail(start, tr("不支持的字符编码“%1”（只支持 UTF-8）").arg(QString::fromLatin1(encoding)));
            }
        }
    }
    cur = close + 2;
    return EndOfInput;
}

} // namespace xml
