// Splicing replacements into a paragraph's bytes at the level of its w:t, w:tab and w:r elements.
#include "engine/replacer.h"

#include <algorithm>

namespace {

// One edit of the paragraph: its bytes [begin, end) give way to `bytes`, which is empty for a
// plain deletion. Splices are copied out in order of `begin` and must not overlap.
struct Splice
{
    int begin;
    int end;
    QByteArray bytes;
};

// A piece of new run content: text from the old w:t (units [from, to) of the item) or from the
// replacement, or a tab or break element.
struct Piece
{
    // Kept uses only `from` and `to`, New only `text`; the other kinds stand for an element and
    // use neither.
    enum Kind { Kept, New, Tab, Break, PageBreak };
    explicit Piece(Kind kind) : kind(kind) {}
    Kind kind;
    int from = 0;
    int to = 0;
    QString text;
};

// Cuts the replacement at its tabs and breaks, as these become elements rather than text:
// "a\tb\r\nc" gives New "a", Tab, New "b", Break, New "c". An empty replacement gives no pieces,
// so its matches are simply deleted.
void appendReplacement(std::vector<Piece> *pieces, const QString &replacement)
{
    const int n = replacement.size();
    int start = 0;
    auto flush = [&](int end) {
        if (end > start) {
            Piece piece(Piece::New);
            piece.text = replacement.mid(start, end - start);
            pieces->push_back(piece);
        }
    };
    for (int i = 0; i < n; ++i) {
        const ushort c = replacement.at(i).unicode();
        Piece::Kind kind;
        if (c == '\t')
            kind = Piece::Tab;
        else if (c == '\n' || c == '\r' || c == lineBreakChar)
            kind = Piece::Break;
        else if (c == pageBreakChar)
            kind = Piece::PageBreak;
        else
            continue;
        flush(i);
        pieces->push_back(Piece(kind));
        // A "\r\n" pair is one line end; without this skip it would write two breaks.
        if (c == '\r' && i + 1 < n && replacement.at(i + 1).unicode() == '\n')
            ++i;
        start = i + 1;
    }
    flush(n);
}

// Turns the pieces of one item into XML. It holds references to the map and the text, so both must
// outlive it; `prefix` is set anew by each write() for writeGroup() to use.
class Writer
{
public:
    Writer(const char *bytes, const ParagraphMap &map, const QString &text)
        : bytes(bytes), map(map), text(text)
    {
    }

    // The bytes for `pieces` standing in for `item` (a null item when it replaces an element).
    QByteArray write(const std::vector<Piece> &pieces, const TextItem &item)
    {
        const RunInfo &run = map.runs[size_t(item.run)];
        // New elements take the namespace prefix of the run they go into, read from just after its
        // '<': "w" from "<w:r>", then "w:" with the colon. A run in the default namespace leaves
        // it empty.
        prefix = QByteArray(bytes + run.begin + 1, run.prefixLength);
        if (!prefix.isEmpty())
            prefix += ':';
        QByteArray out;
        bool firstGroup = true;
        size_t i = 0;
        while (i < pieces.size()) {
            const Piece &piece = pieces[i];
            if (piece.kind == Piece::Tab) {
                out += '<' + prefix + "tab/>";
                ++i;
                continue;
            }
            if (piece.kind == Piece::Break || piece.kind == Piece::PageBreak) {
                // An unprefixed attribute belongs to no namespace, so without a prefix the type
                // cannot be given and a plain break is written.
                if (piece.kind == Piece::PageBreak && !prefix.isEmpty())
                    out += '<' + prefix + "br " + prefix + "type=\"page\"/>";
                else
                    out += '<' + prefix + "br/>";
                ++i;
                continue;
            }
            // Neighbouring Kept and New pieces share one text element; a tab or break ends the
            // group because it has to stand between text elements, not inside one.
            size_t j = i;
            while (j < pieces.size() && (pieces[j].kind == Piece::Kept || pieces[j].kind == Piece::New))
                ++j;
            writeGroup(&out, pieces, i, j, item, firstGroup);
            firstGroup = false;
            i = j;
        }
        return out;
    }

private:
    void writeGroup(QByteArray *out, const std::vector<Piece> &pieces, size_t from, size_t to, const TextItem &item,
                    bool firstGroup)
    {
        // The group's text as it will read, gathered first because the start tag depends on the
        // spaces at its two ends.
        QString shown;
        for (size_t k = from; k < to; ++k) {
            const Piece &p = pieces[k];
            if (p.kind == Piece::Kept)
                shown += text.midRef(item.pos + p.from, p.to - p.from);
            else
                shown += p.text;
        }
        const bool needPreserve = shown.startsWith(QLatin1Char(' ')) || shown.endsWith(QLatin1Char(' '))
            || shown.contains(QLatin1Char('\t'));
        // The item's own tags, attributes included, can be used just once, so later groups get new
        // ones. They are also given up when the text now needs its spaces preserved and the old
        // element does not do so: "a b" losing its "a" leaves " b".
        const bool original = item.kind == TextItem::Text && firstGroup && (item.preserve || !needPreserve);
        if (original)
            out->append(bytes + item.begin, item.contentBegin - item.begin);
        else
            *out += '<' + prefix + (needPreserve ? "t xml:space=\"preserve\">" : "t>");
        for (size_t k = from; k < to; ++k) {
            const Piece &p = pieces[k];
            if (p.kind == Piece::New) {
                xml::appendEscaped(out, p.text, 0, p.text.size());
                continue;
            }
            // Offsets are looked up per UTF-16 unit and give the byte where that unit starts. `to`
            // may equal the item's length, so the map's entry just past the last unit is used too.
            const int b = map.offsets[size_t(item.offsets + p.from)];
            const int e = map.offsets[size_t(item.offsets + p.to)];
            // Raw bytes keep the document's own spelling, unless they hold CDATA or whitespace that
            // reads differently once the element's xml:space changes.
            bool raw = item.plain;
            if (raw && !item.preserve) {
                for (int q = b; q < e && raw; ++q)
                    raw = bytes[q] != '\t' && bytes[q] != '\n' && bytes[q] != '\r';
            }
            if (raw)
                out->append(bytes + b, e - b);
            else
                xml::appendEscaped(out, text, item.pos + p.from, p.to - p.from);
        }
        // The end tag follows the same choice as the start tag, or the two names could differ.
        if (original)
            out->append(bytes + item.contentEnd, item.end - item.contentEnd);
        else
            *out += "</" + prefix + "t>";
    }

    const char *bytes;
    const ParagraphMap &map;
    const QString &text;
    QByteArray prefix;
};

} // namespace

// Surrogate pairs are stepped over as one, so a surrogate reaching the test below is unpaired and
// refused. The break characters pass although XML has no place for them, since appendReplacement()
// turns them into elements.
bool isWritableText(const QString &text, uint *bad)
{
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const ushort c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        const bool ok = (c >= 0x20 && !QChar::isSurrogate(c) && c != 0xFFFE && c != 0xFFFF) || c == '\t' || c == '\n'
            || c == '\r' || c == lineBreakChar || c == pageBreakChar;
        if (!ok) {
            *bad = c;
            return false;
        }
    }
    return true;
}

bool paragraphText(const char *bytes, int size, const ParagraphContext &context, QString *text, ParagraphMap *map)
{
    // The paragraph is read apart from its ancestors, so the prefixes they bind and their space
    // handling come in through the context.
    xml::Scanner scanner(bytes, size, context.bindings, context.preserveSpace);
    if (scanner.next() != xml::Scanner::StartElement)
        return false;
    // Reading updates the field state; working on a copy lets the same context serve again for
    // reading the result.
    std::vector<std::uint8_t> fields = context.fields;
    return readParagraph(scanner, &fields, text, map);
}

// Reads the paragraph, turns the matches into splices item by item, applies them and reads the
// result back. With "Hello" found across items "Hel" and "lo world" and replaced by "Bye", the
// first item becomes "Bye" and the second keeps its units 2 to 8, " world". The outputs are set
// only on success.
bool replaceInParagraph(const char *bytes, int size, const ParagraphContext &context, const QString &expectedText,
                        const std::vector<TextMatch> &matches, const QString &replacement, QByteArray *newBytes,
                        QString *newText)
{
    QString text;
    ParagraphMap map;
    if (!paragraphText(bytes, size, context, &text, &map) || text != expectedText)
        return false;

    std::vector<Piece> inserted;
    appendReplacement(&inserted, replacement);

    Writer writer(bytes, map, text);
    std::vector<Splice> splices;
    // Counts, per run, the items deleted outright, to be compared with the run's number of
    // children below.
    std::vector<int> removed(map.runs.size(), 0);
    size_t first = 0;   // first match that may still overlap the current item
    for (const TextItem &item : map.items) {
        const int a = item.pos;
        const int b = item.pos + item.length;
        // Only matches ending at or before this item are passed for good; one reaching into the
        // next item stays current. This relies on items and matches both ascending.
        while (first < matches.size() && matches[first].pos + matches[first].length <= a)
            ++first;
        // An item no match reaches gets no splice, so its bytes are copied unchanged.
        if (first == matches.size() || matches[first].pos >= b)
            continue;
        std::vector<Piece> pieces;
        int cur = a;
        for (size_t m = first; m < matches.size() && matches[m].pos < b; ++m) {
            const int s = std::max(matches[m].pos, a);
            const int e = std::min(matches[m].pos + matches[m].length, b);
            if (s > cur && item.kind == TextItem::Text) {
                Piece kept(Piece::Kept);
                kept.from = cur - a;
                kept.to = s - a;
                pieces.push_back(kept);
            }
            // A match reaching over several items starts in just one of them, and only there is
            // the replacement put in; the others merely lose their part.
            if (matches[m].pos >= a)
                pieces.insert(pieces.end(), inserted.begin(), inserted.end());
            cur = e;
        }
        if (cur < b && item.kind == TextItem::Text) {
            Piece kept(Piece::Kept);
            kept.from = cur - a;
            kept.to = b - a;
            pieces.push_back(kept);
        }
        if (pieces.empty()) {
            ++removed[size_t(item.run)];
            splices.push_back(Splice{item.begin, item.end, QByteArray()});
        } else {
            splices.push_back(Splice{item.begin, item.end, writer.write(pieces, item)});
        }
    }

    // Runs whose every child went are removed whole, and the edits inside them with them.
    for (size_t r = 0; r < map.runs.size(); ++r) {
        const RunInfo &run = map.runs[r];
        // A run that had no children to begin with would also compare equal, at 0, and vanish
        // though no match touched it.
        if (run.children == 0 || removed[r] != run.children)
            continue;
        // Edits inside the run would overlap the splice for the whole run, and the copying below
        // would then step backwards.
        splices.erase(std::remove_if(splices.begin(), splices.end(),
                                     [&](const Splice &sp) { return sp.begin >= run.begin && sp.end <= run.end; }),
                      splices.end());
        splices.push_back(Splice{run.begin, run.end, QByteArray()});
    }
    // Run deletions were added after the item edits, while the copying needs all of them in byte
    // order.
    std::sort(splices.begin(), splices.end(), [](const Splice &x, const Splice &y) { return x.begin < y.begin; });

    QByteArray out;
    // Room for up to 3 UTF-8 bytes per unit and some tags per match; only an estimate, the array
    // grows if escaping needs more.
    out.reserve(size + int(matches.size()) * (replacement.size() * 3 + 32));
    int pos = 0;
    for (const Splice &sp : splices) {
        out.append(bytes + pos, sp.begin - pos);
        out.append(sp.bytes);
        pos = sp.end;
    }
    out.append(bytes + pos, size - pos);

    // Reading the new bytes back proves they still parse and yields the text as the reader sees
    // it, rather than one pieced together here.
    QString result;
    if (!paragraphText(out.constData(), out.size(), context, &result))
        return false;
    *newBytes = out;
    *newText = result;
    return true;
}
