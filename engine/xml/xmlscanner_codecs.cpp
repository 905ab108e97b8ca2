// Text codecs: the character check, character data decoded to UTF-16, new text escaped, line and column.
#include "engine/xml/xmlscanner_p.h"

#include <algorithm>
#include <cstring>

namespace xml {

using namespace detail;

bool checkCharacters(const char *data, int size, int *badOffset, QString *what)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *e = p + size;
    while (p < e) {
        // Plain printable ASCII goes sixteen or eight bytes at a time; a run of other characters
        // (Chinese text) goes one by one without trying.
#ifdef VELQOR_XML_SSE2
        const __m128i space = _mm_set1_epi8(0x20);
        while (e - p >= 16 && *p < 0x80) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // A signed compare: bytes from 0x80 up are negative, so one test finds them and controls.
            const unsigned special = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, space)));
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
        if (ok && ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            *badOffset = int(reinterpret_cast<const char *>(p) - data);
            *what = tr("不是有效的 UTF-8 编码");
            return false;
        }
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
#ifdef VELQOR_XML_SSE2
    const __m128i ampersands = _mm_set1_epi8('&');
    const __m128i returns = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned special = unsigned(
            _mm_movemask_epi8(_mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, ampersands), _mm_cmpeq_epi8(v, returns)))));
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

void decodeText(const char *data, const char *end, QString *out, std::vector<int> *offsets, bool cdata)
{
    const int start = out->size();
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

int unitOffset(const char *data, const char *end, int unit)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *e = reinterpret_cast<const unsigned char *>(end);
    int u = 0;
    while (p < e && u < unit) {
        constexpr std::uint64_t high = 0x8080808080808080ull;
        constexpr std::uint64_t ones = 0x0101010101010101ull;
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

} // namespace xml
