/*
 * Tests each candidate start by the pattern's first and last units and compares the units between
 * only where both agree, in blocks of eight starts with SSE2 and one by one for the rest.
 */
#include "engine/text/textsearch.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

TextSearcher::TextSearcher(const QString &pattern)
    : m_pattern(pattern)
{
}

int TextSearcher::indexIn(const QChar *text, int size, int from) const
{
    const int length = m_pattern.size();
    if (from < 0)
        from = 0;
    if (length == 0)
        return from <= size ? from : -1;
    const ushort *s = reinterpret_cast<const ushort *>(text);
    const ushort *p = reinterpret_cast<const ushort *>(m_pattern.constData());
    const ushort first = p[0];
    const ushort last = p[length - 1];
    // The units between the first and the last, compared once both ends agree.
    const size_t middleBytes = length > 2 ? size_t(length - 2) * sizeof(ushort) : 0;
    // Negative when the pattern is longer than the text; neither loop then runs.
    const int lastStart = size - length;   // the last place a match can start
    int i = from;
#ifdef __SSE2__
    const __m128i firsts = _mm_set1_epi16(short(first));
    const __m128i lasts = _mm_set1_epi16(short(last));
    // All eight starts must be possible, which also keeps the second load inside the text. With
    // size 20 and length 3, lastStart is 17: blocks run at 0 and 8, and the plain loop tries 16
    // and 17.
    for (; i + 7 <= lastStart; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, firsts), _mm_cmpeq_epi16(b, lasts))));
        while (mask) {
            // The mask has two bits per unit: a hit at unit 2 sets bits 4 and 5.
            const int unit = __builtin_ctz(mask) / 2;
            if (std::memcmp(s + i + unit + 1, p + 1, middleBytes) == 0)
                return i + unit;
            mask &= ~(3u << (unit * 2));
        }
    }
#endif
    for (; i <= lastStart; ++i) {
        if (s[i] == first && s[i + length - 1] == last && std::memcmp(s + i + 1, p + 1, middleBytes) == 0)
            return i;
    }
    return -1;
}
