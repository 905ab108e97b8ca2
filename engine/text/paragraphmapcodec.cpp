// Variable-length integers (7 bits a byte), signed differences zigzag-coded.
#include "engine/text/paragraphmapcodec.h"

#include <cstdint>

namespace {

// The most bytes one integer takes, and the integers an item and a run write at most.
constexpr int varintBytes = 5;
// A head, position, length, begin and end, then content begin, content end and lead. These counts
// size the output buffer, so a field added to the format must be added here too.
constexpr int itemFields = 8;
constexpr int runFields = 4;

// Low seven bits first, with the top bit set on each byte but the last: 300 becomes AC 02. Returns
// the place after the last byte.
inline char *putUnsigned(char *p, std::uint32_t v)
{
    while (v >= 0x80) {
        *p++ = char(v | 0x80);
        v >>= 7;
    }
    *p++ = char(v);
    return p;
}

// Folds the sign into the lowest bit so that small negative numbers stay short: 1 becomes 2, -1
// becomes 1 and -3 becomes 5. The shift is done unsigned, as shifting a large int could overflow.
inline char *putSigned(char *p, int v)
{
    return putUnsigned(p, (std::uint32_t(v) << 1) ^ std::uint32_t(v >> 31));
}

inline std::uint32_t getUnsigned(const char *&p)
{
    std::uint32_t v = 0;
    int shift = 0;
    for (;;) {
        const std::uint32_t byte = std::uint8_t(*p++);
        v |= (byte & 0x7F) << shift;
        if (byte < 0x80)
            return v;
        shift += 7;
    }
}

// Undoes the folding: 5 gives 2 with the low bit set, and 2 ^ -1 is -3.
inline int getSigned(const char *&p)
{
    const std::uint32_t v = getUnsigned(p);
    return int(v >> 1) ^ -int(v & 1);
}

// The low bits of an item's first integer; the difference of its run follows them.
constexpr std::uint32_t ElementKind = 1;
constexpr std::uint32_t Preserve = 2;
constexpr std::uint32_t Plain = 4;
constexpr std::uint32_t Content = 8;    // content offsets and lead follow
constexpr int FlagBits = 4;

} // namespace

void encodeParagraphMap(const TextItem *items, int itemCount, const RunInfo *runs, int runCount, int base,
                        QByteArray *out)
{
    const int start = out->size();
    // Grown once to the worst case, so the writes below need no bounds check and p stays valid;
    // the last line cuts off what was not used.
    out->resize(start + 2 * varintBytes + (itemCount * itemFields + runCount * runFields) * varintBytes);
    char *p = out->data() + start;
    p = putUnsigned(p, std::uint32_t(runCount));
    p = putUnsigned(p, std::uint32_t(itemCount));
    int previous = base;
    for (int i = 0; i < runCount; ++i) {
        const RunInfo &r = runs[i];
        // Measured from the previous begin, not its end, because a run inside a ruby starts before
        // the outer run ends. Only the first difference involves the base: at base 1000, a run at
        // 1010 is written as 10.
        p = putSigned(p, r.begin - previous);
        p = putSigned(p, r.end - r.begin);
        p = putSigned(p, r.prefixLength * 2 + (r.preserve ? 1 : 0));
        p = putSigned(p, r.children);
        previous = r.begin;
    }
    int previousEnd = base;
    int previousPos = 0;
    int previousRun = 0;
    for (int i = 0; i < itemCount; ++i) {
        const TextItem &item = items[i];
        const bool content = item.kind == TextItem::Text || item.contentBegin != 0 || item.contentEnd != 0 || item.lead != 0;
        const std::uint32_t flags = (item.kind == TextItem::Element ? ElementKind : 0) | (item.preserve ? Preserve : 0)
            | (item.plain ? Plain : 0) | (content ? Content : 0);
        const int run = item.run - previousRun;
        // Flags and run difference share one integer. A plain text item in the same run gives 4 +
        // 8 = 12, in the next run 2 * 16 + 12 = 44, one byte either way.
        p = putUnsigned(p, flags | (((std::uint32_t(run) << 1) ^ std::uint32_t(run >> 31)) << FlagBits));
        p = putSigned(p, item.pos - previousPos);
        p = putSigned(p, item.length);
        p = putSigned(p, item.begin - previousEnd);
        p = putSigned(p, item.end - item.begin);
        if (content) {
            p = putSigned(p, item.contentBegin - item.begin);
            // Counted back from the element's end, this is just the length of the end tag, a small
            // number however long the text is.
            p = putSigned(p, item.end - item.contentEnd);
            p = putSigned(p, item.lead);
        }
        previousEnd = item.end;
        previousPos = item.pos + item.length;
        previousRun = item.run;
    }
    out->resize(int(p - out->constData()));
}

const char *decodeParagraphMap(const char *p, ParagraphMap *map)
{
    const int runCount = int(getUnsigned(p));
    const int itemCount = int(getUnsigned(p));
    map->runs.resize(size_t(runCount));
    // Elements already in the vector keep their old values, so each field has to be assigned
    // below, the zeros of an item without content included.
    map->items.resize(size_t(itemCount));
    int previous = 0;
    for (RunInfo &r : map->runs) {
        r.begin = previous + getSigned(p);
        r.end = r.begin + getSigned(p);
        const int prefix = getSigned(p);
        // Length and flag were packed together: 5 means a prefix length of 2 with space preserved.
        r.prefixLength = prefix >> 1;
        r.preserve = prefix & 1;
        r.children = getSigned(p);
        previous = r.begin;
    }
    int previousEnd = 0;
    int previousPos = 0;
    int previousRun = 0;
    for (TextItem &item : map->items) {
        const std::uint32_t head = getUnsigned(p);
        const std::uint32_t run = head >> FlagBits;
        item.kind = (head & ElementKind) ? TextItem::Element : TextItem::Text;
        item.preserve = head & Preserve;
        item.plain = head & Plain;
        item.run = previousRun + (int(run >> 1) ^ -int(run & 1));
        item.pos = previousPos + getSigned(p);
        item.length = getSigned(p);
        item.begin = previousEnd + getSigned(p);
        item.end = item.begin + getSigned(p);
        if (head & Content) {
            item.contentBegin = item.begin + getSigned(p);
            item.contentEnd = item.end - getSigned(p);
            item.lead = getSigned(p);
        } else {
            item.contentBegin = 0;
            item.contentEnd = 0;
            item.lead = 0;
        }
        previousEnd = item.end;
        previousPos = item.pos + item.length;
        previousRun = item.run;
    }
    return p;
}
