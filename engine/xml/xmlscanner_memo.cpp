// The memo caches: skipped content and start tags found well-formed, so the same bytes are checked once.
#include "engine/xml/xmlscanner_p.h"

#include <algorithm>
#include <cstring>

namespace xml {

using namespace detail;

// Sizes the table at four times 2^skippedSlotBits entries, four being the number of hash levels:
// 64 for small inputs, 256 from 64 KiB, 1024 from 1 MiB. assign() also blanks old entries, whose
// pointers refer to the previous input.
void Scanner::prepareSkipped(int size)
{
    skippedSlotBits = size >= (1 << 20) ? 8 : size >= (1 << 16) ? 6 : 4;
    skipped.assign(size_t(4) << skippedSlotBits, SkippedContent());
}

// Hashes the tag up to its first ">" or, without one, its first 32 bytes. The caller must ensure
// that 32 bytes are readable. The key only picks a slot; replaySeenTag() compares the whole tag.
std::uint64_t Scanner::seenTagKey(const char *p)
{
#ifdef VELQOR_XML_SSE2
    const __m128i gt = _mm_set1_epi8('>');
    const unsigned low = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), gt)));
    const unsigned high = unsigned(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)), gt)));
    // Bit i stands for byte i, so the lowest set bit is the first ">". With ">" at index 20, bit 4
    // of high becomes bit 20 and length is 21.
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
        // A full word is read and the bytes behind the ">" are masked off, or the same tag would
        // hash differently before different text. For length 21 the last word keeps 5 bytes; which
        // end of the word they occupy depends on the byte order.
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

// Repeats the effect of a start tag already checked, if the same bytes come again under the same
// bindings: the stored namespaces hold only for their generation. Needs an open element, as the
// parent's preserve may be read.
bool Scanner::replaySeenTag(std::uint64_t key)
{
    const SeenTag &seen = seenTags[key >> (64 - seenTagBits)];
    if (seen.key != key || seen.generation != generation || seen.length == 0 || end - cur < seen.length
        || std::memcmp(seen.bytes, cur, size_t(seen.length)) != 0)
        return false;
    // Stored attributes point into the earlier copy of the tag, so each is shifted by the
    // distance. A tag remembered at offset 100 and met at 400 moves by 300.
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
    // -1 means the tag had no xml:space setting of its own; it then inherits from the present
    // parent, which may differ from the earlier one.
    open.preserve = seen.preserve >= 0 ? seen.preserve : stack.back().preserve;
    cur += seen.length;
    pushElement(open, seen.empty);
    return true;
}

// Each level carries on from the hash of the one before, so all four cost a single pass over 128
// bytes. With 100 bytes left, three levels are filled and 3 is returned.
int Scanner::skippedHashes(std::uint64_t hashes[4]) const
{
    // Hashes of the next 16, 32, 64 and 128 bytes pick the candidates; a full compare confirms.
    int levels = 0;
    std::uint64_t h = 0;
    int at = 0;
    for (int level = 0; level < 4; ++level) {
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
    return levels;
}

// The stored bytes include the end tag, so the open element must have the same name; otherwise the
// mismatch has to be found by a real scan. Equal generations mean that prefixes resolve as before.
bool Scanner::replaySkipped(const std::uint64_t *hashes, int levels)
{
    const Open &element = stack.back();
    for (int level = 0; level < levels; ++level) {
        const SkippedContent &seen = skippedSlot(level, hashes[level]);
        if (seen.level != level || seen.hash != hashes[level])
            continue;
        if (seen.generation == generation && seen.nameLength == element.nameLength && end - cur >= seen.length
            && sameBytes(seen.name, element.name, element.nameLength)
            && std::memcmp(seen.bytes, cur, size_t(seen.length)) == 0) {
            cur += seen.length;
            // Leaves tokenStart, cur and the stack as endTag() would have left them.
            tokenStart = cur - seen.endTagLength;
            popElement();
            return true;
        }
    }
    return false;
}

// Uses the longest hash that lies wholly within the content, since a longer one would depend on
// what follows. For a length of 50 that is the 32-byte level. cur must be past the end tag and
// tokenStart at its "<".
void Scanner::rememberSkipped(const std::uint64_t *hashes, int levels, const char *contentStart, const char *name,
                              int nameLength)
{
    const int length = int(cur - contentStart);
    int level = levels - 1;
    while (level >= 0 && (16 << level) > length)
        --level;
    // Content shorter than the shortest hash is cheap to check again.
    if (level < 0)
        return;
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

// Called once a tag has passed every check. The slot is overwritten without regard to its former
// entry. The caller guarantees that the tag declares no namespace and that its attributes fit the
// fixed array.
void Scanner::rememberSeenTag(std::uint64_t key, const char *tagStart, const Open &open, std::int8_t ownPreserve,
                              bool empty)
{
    SeenTag &seen = seenTags[key >> (64 - seenTagBits)];
    seen.bytes = tagStart;
    seen.length = int(cur - tagStart);
    seen.key = key;
    seen.generation = generation;
    seen.nameLength = open.nameLength;
    seen.prefixLength = open.prefixLength;
    seen.ns = open.ns;
    seen.preserve = ownPreserve;
    seen.empty = empty;
    seen.attributeCount = int(attrs.size());
    std::copy(attrs.begin(), attrs.end(), seen.attributes);
}

} // namespace xml
