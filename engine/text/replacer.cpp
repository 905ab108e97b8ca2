// Splicing replacements into a paragraph's bytes at the level of its w:t, w:tab and w:r elements.
#include "engine/text/replacer.h"

#include <algorithm>
#include <cstring>

namespace {

// The replacement cut into what it becomes in a run: text parts (escaped once), tabs and breaks.
struct Part
{
    enum Kind : std::uint8_t { Text, Tab, Break, PageBreak };
    Kind kind;
    QByteArray bytes;     // Text: escaped UTF-8
    ushort first = 0;     // Text: its first and last UTF-16 unit
    ushort last = 0;
    int units = 0;        // Text: its length in UTF-16 units
};

void prepare(const QString &replacement, std::vector<Part> *parts, QString *shown)
{
    parts->clear();
    shown->clear();
    const int n = replacement.size();
    int start = 0;
    auto flush = [&](int end) {
        if (end > start) {
            Part part{Part::Text, QByteArray(), replacement.at(start).unicode(), replacement.at(end - 1).unicode(),
                      end - start};
            xml::appendEscaped(&part.bytes, replacement, start, end - start);
            parts->push_back(part);
            shown->append(replacement.constData() + start, end - start);
        }
    };
    for (int i = 0; i < n; ++i) {
        const ushort c = replacement.at(i).unicode();
        Part::Kind kind;
        ushort shownAs;
        if (c == '\t') {
            kind = Part::Tab;
            shownAs = '\t';
        } else if (c == '\n' || c == '\r' || c == lineBreakChar) {
            kind = Part::Break;
            shownAs = lineBreakChar;
        } else if (c == pageBreakChar) {
            kind = Part::PageBreak;
            shownAs = pageBreakChar;
        } else {
            continue;
        }
        flush(i);
        parts->push_back(Part{kind, QByteArray(), 0, 0, 0});
        shown->append(QChar(shownAs));
        if (c == '\r' && i + 1 < n && replacement.at(i + 1).unicode() == '\n')
            ++i;
        start = i + 1;
    }
    flush(n);
}

// A piece of an item's new content: units [from, to) kept from the item, or part `part` of the
// replacement.
struct Piece
{
    int from;
    int to;
    int part;     // -1 for kept text
};

// What becomes of an item: left alone, removed, or rewritten from pieces [first, last).
struct ItemEdit
{
    int first = 0;
    int last = 0;
    bool touched = false;
    int writtenFirst = 0;   // the elements written in its place, in Writer's `written`
    int writtenLast = 0;
};

// Bytes of the old paragraph copied unchanged into the new one.
struct Segment
{
    int oldBegin;
    int oldEnd;
    int newBegin;
};

class Writer
{
public:
    // With `written`, every element written is also described there as the reader would see it
    // (its place in the paragraph text left for the caller), offsets counting from the start of `out`.
    Writer(const char *bytes, const RunInfo *runs, const QChar *text, const std::vector<Part> &parts,
           const std::vector<Piece> &pieces, QByteArray *out, std::vector<TextItem> *written)
        : bytes(bytes), runs(runs), text(text), parts(parts), pieces(pieces), out(*out), written(written)
    {
    }

    // Writes the pieces [first, last) standing in for `item`, inside its run.
    void write(const TextItem &item, int first, int last)
    {
        const RunInfo &run = runs[item.run];
        prefix = bytes + run.begin + 1;
        prefixLength = run.prefixLength;
        bool firstGroup = true;
        int i = first;
        while (i < last) {
            const Piece &piece = pieces[size_t(i)];
            const Part::Kind kind = piece.part < 0 ? Part::Text : parts[size_t(piece.part)].kind;
            if (kind == Part::Text) {
                int j = i + 1;
                while (j < last && (pieces[size_t(j)].part < 0 || parts[size_t(pieces[size_t(j)].part)].kind == Part::Text))
                    ++j;
                writeGroup(item, i, j, firstGroup);
                firstGroup = false;
                i = j;
                continue;
            }
            const int elementBegin = out.size();
            open();
            if (kind == Part::Tab) {
                out += "tab/>";
            } else if (kind == Part::PageBreak && prefixLength) {
                out += "br ";
                out.append(prefix, prefixLength + 1);
                out += "type=\"page\"/>";
            } else {
                out += "br/>";
            }
            if (written) {
                TextItem element;
                element.kind = TextItem::Element;
                element.length = 1;
                element.begin = elementBegin;
                element.end = out.size();
                element.run = item.run;
                written->push_back(element);
            }
            ++i;
        }
    }

private:
    void open()
    {
        out += '<';
        if (prefixLength)
            out.append(prefix, prefixLength + 1);
    }

    void writeGroup(const TextItem &item, int from, int to, bool firstGroup)
    {
        const Piece &head = pieces[size_t(from)];
        const Piece &tail = pieces[size_t(to - 1)];
        const ushort firstChar = head.part < 0 ? text[item.pos + head.from].unicode() : parts[size_t(head.part)].first;
        const ushort lastChar = tail.part < 0 ? text[item.pos + tail.to - 1].unicode() : parts[size_t(tail.part)].last;
        bool needPreserve = firstChar == ' ' || lastChar == ' ';
        for (int k = from; k < to && !needPreserve && item.preserve; ++k) {
            const Piece &p = pieces[size_t(k)];
            if (p.part < 0 && QStringView(text + item.pos + p.from, p.to - p.from).contains(QLatin1Char('\t')))
                needPreserve = true;
        }
        const bool original = item.kind == TextItem::Text && firstGroup && (item.preserve || !needPreserve);
        const int groupBegin = out.size();
        if (original) {
            out.append(bytes + item.begin, item.contentBegin - item.begin);
        } else {
            open();
            out += needPreserve ? "t xml:space=\"preserve\">" : "t>";
        }
        const int contentBegin = out.size();
        int units = 0;
        for (int k = from; k < to; ++k) {
            const Piece &p = pieces[size_t(k)];
            if (p.part >= 0) {
                out += parts[size_t(p.part)].bytes;
                units += parts[size_t(p.part)].units;
                continue;
            }
            units += p.to - p.from;
            // Kept text keeps the document's own bytes, unless they hold CDATA or comments, or
            // whitespace that would read differently under a new xml:space.
            const char *content = bytes + item.contentBegin;
            const char *contentEnd = bytes + item.contentEnd;
            bool raw = item.plain;
            int b = 0;
            int e = 0;
            if (raw) {
                // Kept pieces come in order, so one walk through the content finds them all.
                if (cursorItem != &item) {
                    cursorItem = &item;
                    cursorUnit = 0;
                    cursorByte = 0;
                }
                b = cursorByte + xml::unitOffset(content + cursorByte, contentEnd, item.lead + p.from - cursorUnit);
                e = b + xml::unitOffset(content + b, contentEnd, p.to - p.from);
                cursorUnit = item.lead + p.to;
                cursorByte = e;
                for (int q = b; q < e && raw && !item.preserve; ++q)
                    raw = content[q] != '\t' && content[q] != '\n' && content[q] != '\r';
            }
            if (raw)
                out.append(content + b, e - b);
            else
                xml::appendEscaped(&out, text + item.pos + p.from, p.to - p.from);
        }
        const int contentEnd = out.size();
        if (original) {
            out.append(bytes + item.contentEnd, item.end - item.contentEnd);
        } else {
            out += "</";
            if (prefixLength)
                out.append(prefix, prefixLength + 1);
            out += "t>";
        }
        if (written) {
            // The content is character data only, spaces at its edges only under preserve: it
            // reads back whole. A new w:t without the attribute inherits what its run has.
            TextItem group;
            group.kind = TextItem::Text;
            group.preserve = original ? item.preserve : (needPreserve || runs[item.run].preserve);
            group.plain = true;
            group.length = units;
            group.begin = groupBegin;
            group.end = out.size();
            group.contentBegin = contentBegin;
            group.contentEnd = contentEnd;
            group.run = item.run;
            written->push_back(group);
        }
    }

    const char *bytes;
    const RunInfo *runs;
    const QChar *text;
    const std::vector<Part> &parts;
    const std::vector<Piece> &pieces;
    QByteArray &out;
    std::vector<TextItem> *written;
    const char *prefix = nullptr;
    int prefixLength = 0;
    const TextItem *cursorItem = nullptr;
    int cursorUnit = 0;
    int cursorByte = 0;
};

} // namespace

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
    xml::Scanner scanner(bytes, size, context.bindings, context.preserveSpace);
    if (scanner.next() != xml::Scanner::StartElement)
        return false;
    std::vector<std::uint8_t> fields = context.fields;
    ParagraphReader reader;
    return reader.read(scanner, &fields, text, map);
}

struct ParagraphEditor::State
{
    bool prepared = false;
    QString replacement;            // what `parts` were prepared from
    std::vector<Part> parts;
    QString shownReplacement;
    std::vector<Piece> pieces;
    std::vector<ItemEdit> edits;
    std::vector<std::pair<int, int>> removed;   // run, children left with nothing
    std::vector<Segment> segments;
    std::vector<TextItem> written;
};

ParagraphEditor::ParagraphEditor()
    : d(new State)
{
}

ParagraphEditor::~ParagraphEditor() = default;

void ParagraphEditor::edit(const char *bytes, int begin, int end, const TextItem *items, int itemCount,
                           const RunInfo *runs, const QChar *text, int textLength,
                           const std::vector<TextMatch> &matches, const QString &replacement, QByteArray *newBytes,
                           QString *newText, ParagraphMap *newMap)
{
    State &st = *d;
    if (!st.prepared || st.replacement != replacement) {
        prepare(replacement, &st.parts, &st.shownReplacement);
        st.replacement = replacement;
        st.prepared = true;
    }
    const int partCount = int(st.parts.size());
    const size_t count = size_t(itemCount);

    // What becomes of each item the matches reach. `removed` counts, per run the matches reach,
    // its children left with nothing; runs are told apart by index, in reading order.
    st.pieces.clear();
    st.edits.assign(count, ItemEdit());
    st.removed.clear();
    size_t first = 0;   // first match that may still overlap the current item
    for (size_t i = 0; i < count; ++i) {
        const TextItem &item = items[i];
        const int a = item.pos;
        const int b = item.pos + item.length;
        while (first < matches.size() && matches[first].pos + matches[first].length <= a)
            ++first;
        if (first == matches.size())
            break;
        if (matches[first].pos >= b)
            continue;
        ItemEdit &edit = st.edits[i];
        edit.touched = true;
        edit.first = int(st.pieces.size());
        const bool splittable = item.kind == TextItem::Text;
        int cur = a;
        for (size_t m = first; m < matches.size() && matches[m].pos < b; ++m) {
            const int s = std::max(matches[m].pos, a);
            if (s > cur && splittable)
                st.pieces.push_back(Piece{cur - a, s - a, -1});
            if (matches[m].pos >= a) {
                for (int p = 0; p < partCount; ++p)
                    st.pieces.push_back(Piece{0, 0, p});
            }
            cur = std::min(matches[m].pos + matches[m].length, b);
        }
        if (cur < b && splittable)
            st.pieces.push_back(Piece{cur - a, b - a, -1});
        edit.last = int(st.pieces.size());
        if (edit.first == edit.last) {
            if (st.removed.empty() || st.removed.back().first != item.run)
                st.removed.push_back({item.run, 0});
            ++st.removed.back().second;
        }
    }
    auto removedChildren = [&](int run) {
        for (const auto &r : st.removed) {
            if (r.first == run)
                return r.second;
        }
        return 0;
    };

    // The new bytes: runs whose every child went are removed whole, touched items rewritten.
    // Written straight into the caller's array, which must not be `bytes`.
    QByteArray &out = *newBytes;
    out.clear();
    out.reserve(end - begin + int(matches.size()) * (replacement.size() * 3 + 32));
    st.segments.clear();
    st.written.clear();
    auto copy = [&](int from, int to) {
        if (to <= from)
            return;
        if (newMap)
            st.segments.push_back(Segment{from, to, out.size()});
        out.append(bytes + from, to - from);
    };
    Writer writer(bytes, runs, text, st.parts, st.pieces, &out, newMap ? &st.written : nullptr);
    int pos = begin;
    for (size_t i = 0; i < count; ++i) {
        ItemEdit &edit = st.edits[i];
        if (!edit.touched)
            continue;
        const TextItem &item = items[i];
        const RunInfo &run = runs[item.run];
        if (run.children > 0 && removedChildren(item.run) == run.children) {
            if (pos <= run.begin) {
                copy(pos, run.begin);
                pos = run.end;
            }
            continue;
        }
        copy(pos, item.begin);
        edit.writtenFirst = int(st.written.size());
        if (edit.first < edit.last)
            writer.write(item, edit.first, edit.last);
        edit.writtenLast = int(st.written.size());
        pos = item.end;
    }
    copy(pos, end);

    // The text the new bytes read as, without reading them: the matches replaced by what the
    // replacement shows as, barriers then collapsed the way the reader emits them.
    const QString &shown = st.shownReplacement;
    QString result;
    result.reserve(textLength + int(matches.size()) * shown.size());
    int from = 0;
    for (const TextMatch &m : matches) {
        result.append(text + from, m.pos - from);
        result += shown;
        from = m.pos + m.length;
    }
    result.append(text + from, textLength - from);
    int w = 0;
    QChar *r = result.data();
    for (int i = 0; i < result.size(); ++i) {
        if (r[i].unicode() == barrierChar && (w == 0 || r[w - 1].unicode() == barrierChar))
            continue;
        r[w++] = r[i];
    }
    if (w > 0 && r[w - 1].unicode() == barrierChar)
        --w;
    result.truncate(w);

    if (newMap)
        mapResult(items, itemCount, runs, result, newMap);
    *newText = result;
}

void ParagraphEditor::mapResult(const TextItem *items, int itemCount, const RunInfo *runs, const QString &result,
                                ParagraphMap *newMap) const
{
    const State &st = *d;
    newMap->items.clear();
    newMap->runs.clear();
    newMap->items.reserve(size_t(itemCount) + st.written.size());
    // Where an old offset went: it lies in a copied segment (an end offset may close one).
    auto moved = [&](int offset, bool isEnd) {
        auto after = std::upper_bound(st.segments.begin(), st.segments.end(), offset, [isEnd](int x, const Segment &s) {
            return isEnd ? x <= s.oldBegin : x < s.oldBegin;
        });
        Q_ASSERT(after != st.segments.begin());
        const Segment &s = *(after - 1);
        return s.newBegin + (offset - s.oldBegin);
    };
    // A run's items are consecutive: take the runs one at a time, keeping those that still hold one.
    const size_t count = size_t(itemCount);
    for (size_t i = 0; i < count;) {
        const int oldRun = items[i].run;
        const int newRun = int(newMap->runs.size());
        int touched = 0;
        int added = 0;
        size_t j = i;
        for (; j < count && items[j].run == oldRun; ++j) {
            const ItemEdit &edit = st.edits[j];
            if (!edit.touched) {
                TextItem item = items[j];
                const int shift = moved(item.begin, false) - item.begin;
                item.begin += shift;
                item.end += shift;
                if (item.kind == TextItem::Text) {
                    item.contentBegin += shift;
                    item.contentEnd += shift;
                }
                item.run = newRun;
                newMap->items.push_back(item);
                continue;
            }
            ++touched;
            for (int w = edit.writtenFirst; w < edit.writtenLast; ++w) {
                TextItem item = st.written[size_t(w)];
                item.run = newRun;
                newMap->items.push_back(item);
                ++added;
            }
        }
        if (int(newMap->items.size()) > 0 && newMap->items.back().run == newRun) {
            RunInfo run = runs[oldRun];
            run.begin = moved(run.begin, false);
            run.end = moved(run.end, true);
            run.children += added - touched;
            newMap->runs.push_back(run);
        }
        i = j;
    }
    // Items hold every character of the text but its barriers, in order.
    int cursor = 0;
    for (TextItem &item : newMap->items) {
        while (cursor < result.size() && result.at(cursor).unicode() == barrierChar)
            ++cursor;
        item.pos = cursor;
        cursor += item.length;
    }
}
