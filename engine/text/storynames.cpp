#include "engine/text/storynames.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace StoryNames {

std::vector<int> places(const char *data, int size)
{
    std::vector<int> found;
    // The names are found by the pair of letters at their joint ("xC" in txbxContent, "rR" in
    // headerReference and footerReference), rare in WordprocessingML, sixteen places at a time:
    // a 7 MiB part in under a millisecond, where looking for each name in turn takes 2.4 ms
    // (memmem) to 7 ms (QByteArray::contains).
    auto note = [data, size, &found](int joint) {
        auto is = [&](const char *name, int before) {
            const int begin = joint - before;
            const int length = int(std::strlen(name));
            return begin >= 0 && begin + length <= size && std::memcmp(data + begin, name, size_t(length)) == 0;
        };
        if (is("txbxContent", 3))
            found.push_back(joint - 3);
        else if (is("headerReference", 5) || is("footerReference", 5))
            found.push_back(joint - 5);
    };
    int i = 0;
#ifdef __SSE2__
    const __m128i x = _mm_set1_epi8('x'), c = _mm_set1_epi8('C'), r = _mm_set1_epi8('r'), bigR = _mm_set1_epi8('R');
    for (; i + 17 <= size; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 1));
        const __m128i joints =
            _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(first, x), _mm_cmpeq_epi8(second, c)),
                         _mm_and_si128(_mm_cmpeq_epi8(first, r), _mm_cmpeq_epi8(second, bigR)));
        for (unsigned mask = unsigned(_mm_movemask_epi8(joints)); mask; mask &= mask - 1)
            note(i + __builtin_ctz(mask));
    }
#endif
    for (; i + 1 < size; ++i) {
        if ((data[i] == 'x' && data[i + 1] == 'C') || (data[i] == 'r' && data[i + 1] == 'R'))
            note(i);
    }
    return found;
}

} // namespace StoryNames
