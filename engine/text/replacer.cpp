// Splicing replacements into a paragraph's bytes at the level of its w:t, w:tab and w:r elements.
#include "engine/text/replacer.h"

#include "engine/text/replacerparts.h"
#include "engine/text/specialcode.h"
#include "engine/text/trackedreplacer.h"

#include <algorithm>
#include <cstring>

namespace {

using Part = ReplacementPart;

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
           const std::vector<Piece> &pieces, QByteArray *out, std::vector<TextItem> *written,
           std::vector<int> *marks)
        : bytes(bytes), runs(runs), text(text), parts(parts), pieces(pieces), out(*out), written(written), marks(marks)
    {
    }

    // Writes `parts` [first, last) as a run of their own with the paragraph's `prefix`, at the end
    // of the paragraph.
    void writeLooseRun(const char *runPrefix, int runPrefixLength, int first, int last)
    {
        prefix = runPrefix;
        prefixLength = runPrefixLength;
        bool open = false;
        for (int i = first; i < last; ++i) {
            const Part &part = parts[size_t(i)];
            if (part.kind == Part::ParagraphMark) {
                marks->push_back(out.size());
                continue;
            }
            if (!open) {
                this->open();
                out += "r>";
                open = true;
            }
            if (part.kind == Part::Text) {
                this->open();
                out += "t xml:space=\"preserve\">";
                out += part.bytes;
                close("t");
            } else {
                writeElement(part.kind);
            }
        }
        if (open)
            close("r");
    }

    // Writes the pieces [first, last) standing in for `item`, inside its run. Pieces of the text
    // found (^&) that lie in other runs are written in runs of their own with those runs'
    // formatting, the item's run closed before and opened again after them.
    void write(const TextItem &item, int first, int last)
    {
        const RunInfo &run = runs[item.run];
        prefix = bytes + run.begin + 1;
        prefixLength = run.prefixLength;
        currentRun = item.run;
        firstRun = item.run;
        auto runOf = [&](const Piece &piece) {
            const int r = piece.part < 0 ? -1 : parts[size_t(piece.part)].run;
            return r < 0 ? item.run : r;
        };
        bool firstGroup = true;
        int i = first;
        while (i < last) {
            const Piece &piece = pieces[size_t(i)];
            const Part::Kind kind = piece.part < 0 ? Part::Text : parts[size_t(piece.part)].kind;
            if (kind != Part::ParagraphMark)
                switchRun(runOf(piece));
            if (kind == Part::Text) {
                int j = i + 1;
                while (j < last && (pieces[size_t(j)].part < 0 || parts[size_t(pieces[size_t(j)].part)].kind == Part::Text)
                       && runOf(pieces[size_t(j)]) == currentRun)
                    ++j;
                writeGroup(item, i, j, firstGroup && currentRun == item.run);
                if (currentRun == item.run)
                    firstGroup = false;
                i = j;
                continue;
            }
            const int elementBegin = out.size();
            if (kind == Part::ParagraphMark) {
                if (marks)
                    marks->push_back(elementBegin);
                ++i;
                continue;
            }
            writeElement(kind);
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
        switchRun(item.run);
    }

    // Where the item's run was opened again after pieces in other runs: offsets in the output
    // and the length of what was written there.
    const std::vector<std::pair<int, int>> &reopened() const { return reopenedRuns; }

private:
    void switchRun(int to)
    {
        if (to == currentRun)
            return;
        close("r");
        const RunInfo &next = runs[to];
        const int head = out.size();
        out.append(bytes + next.begin, runHeadEnd(bytes, next.begin, next.end) - next.begin);
        prefix = bytes + next.begin + 1;
        prefixLength = next.prefixLength;
        if (to == firstRun)
            reopenedRuns.push_back({head, out.size() - head});
        currentRun = to;
    }

    void open()
    {
        out += '<';
        if (prefixLength)
            out.append(prefix, prefixLength + 1);
    }

    void close(const char *local)
    {
        out += "</";
        if (prefixLength)
            out.append(prefix, prefixLength + 1);
        out += local;
        out += '>';
    }

    void writeElement(Part::Kind kind)
    {
        open();
        switch (kind) {
        case Part::Tab:
            out += "tab/>";
            break;
        case Part::NoBreakHyphen:
            out += "noBreakHyphen/>";
            break;
        case Part::SoftHyphen:
            out += "softHyphen/>";
            break;
        case Part::PageBreak:
        case Part::ColumnBreak:
            // The type attribute needs the WordprocessingML prefix; without one, a plain break.
            if (prefixLength) {
                out += "br ";
                out.append(prefix, prefixLength + 1);
                out += kind == Part::PageBreak ? "type=\"page\"/>" : "type=\"column\"/>";
            } else {
                out += "br/>";
            }
            break;
        default:
            out += "br/>";
            break;
        }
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
    std::vector<int> *marks;
    const char *prefix = nullptr;
    int prefixLength = 0;
    const TextItem *cursorItem = nullptr;
    int cursorUnit = 0;
    int cursorByte = 0;
    int currentRun = -1;
    int firstRun = -1;
    std::vector<std::pair<int, int>> reopenedRuns;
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

struct ParagraphEditor::State
{
    bool prepared = false;
    QString replacement;            // what `parts` were prepared from, when the same for every match
    std::vector<Part> parts;
    QString shown;                  // what the parts read as
    int sharedParts = 0;            // the parts every match shares, and what they read as
    int sharedShown = 0;
    // Per match (when the replacement holds ^&, or some matches only remove): its parts and
    // what they read as.
    bool ownParts = false;
    std::vector<std::pair<int, int>> matchParts;
    std::vector<std::pair<int, int>> matchShown;
    std::vector<int> marks;
    std::vector<Piece> pieces;
    std::vector<ItemEdit> edits;
    std::vector<std::pair<int, int>> removed;   // run, children left with nothing, in reading order
    std::vector<Segment> segments;
    std::vector<TextItem> written;
    std::vector<int> runsOfFound;
    RevisionMarks *revisions = nullptr;

    // The run of each unit of the text found at `pos` of the paragraph into `runsOfFound`; -1
    // for what lies past the paragraph's text (a match across paragraphs).
    void foundRuns(const MappedParagraph &paragraph, int pos, int length)
    {
        runsOfFound.assign(size_t(length), -1);
        for (int i = 0; i < paragraph.itemCount; ++i) {
            const TextItem &item = paragraph.items[i];
            const int a = std::max(item.pos, pos);
            const int b = std::min(item.pos + item.length, pos + length);
            for (int k = a; k < b; ++k)
                runsOfFound[size_t(k - pos)] = item.run;
        }
    }

    std::pair<int, int> partsOf(size_t m) const
    {
        return ownParts ? matchParts[m] : std::pair<int, int>(0, sharedParts);
    }
    std::pair<int, int> shownOf(size_t m) const
    {
        return ownParts ? matchShown[m] : std::pair<int, int>(0, sharedShown);
    }
    void prepareParts(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches,
                      const Replacement &replacement);
    void planItems(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches);
    void writeBytes(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches, int reserve,
                    QByteArray *out, bool mapped);
    QString resultText(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches) const;
};

// The parts every match shares, prepared once per replacement, and those of matches with parts of
// their own: those of the text found, and those that insert nothing.
void ParagraphEditor::State::prepareParts(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches,
                                          const Replacement &replacement)
{
    if (!prepared || this->replacement != replacement.source()) {
        parts.clear();
        shown.clear();
        if (!replacement.hasFoundText())
            prepareReplacementParts(replacement, nullptr, 0, nullptr, &parts, &shown);
        sharedParts = int(parts.size());
        sharedShown = shown.size();
        this->replacement = replacement.source();
        prepared = true;
    }
    // The text found, or its case, makes each match's parts its own.
    const bool perMatch = replacement.hasFoundText() || replacement.followsFoundCase();
    ownParts = perMatch;
    for (size_t m = 0; m < matches.size() && !ownParts; ++m)
        ownParts = !matches[m].insert;
    parts.resize(size_t(sharedParts));
    shown.truncate(sharedShown);
    matchParts.clear();
    matchShown.clear();
    if (!ownParts)
        return;
    for (const TextMatch &m : matches) {
        const int firstPart = int(parts.size());
        const int firstShown = shown.size();
        if (m.insert && perMatch) {
            const QChar *found = m.found ? m.found : paragraph.text + m.pos;
            const int foundLength = m.found ? m.foundLength : m.length;
            foundRuns(paragraph, m.pos - m.foundAt, foundLength);
            prepareReplacementParts(replacement, found, foundLength, runsOfFound.data(), &parts, &shown);
            matchParts.push_back({firstPart, int(parts.size())});
            matchShown.push_back({firstShown, shown.size()});
        } else if (m.insert) {
            matchParts.push_back({0, sharedParts});
            matchShown.push_back({0, sharedShown});
        } else {
            matchParts.push_back({0, 0});
            matchShown.push_back({0, 0});
        }
    }
}

// What becomes of each item the matches reach. `removed` counts, per run the matches reach, its
// children left with nothing; runs are told apart by index, in reading order.
void ParagraphEditor::State::planItems(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches)
{
    const size_t count = size_t(paragraph.itemCount);
    pieces.clear();
    edits.assign(count, ItemEdit());
    removed.clear();
    size_t first = 0;   // first match that may still overlap the current item
    for (size_t i = 0; i < count; ++i) {
        const TextItem &item = paragraph.items[i];
        const int a = item.pos;
        const int b = item.pos + item.length;
        while (first < matches.size() && matches[first].pos + matches[first].length <= a)
            ++first;
        if (first == matches.size())
            break;
        if (matches[first].pos >= b)
            continue;
        ItemEdit &edit = edits[i];
        edit.touched = true;
        edit.first = int(pieces.size());
        const bool splittable = item.kind == TextItem::Text;
        int cur = a;
        for (size_t m = first; m < matches.size() && matches[m].pos < b; ++m) {
            const int s = std::max(matches[m].pos, a);
            if (s > cur && splittable)
                pieces.push_back(Piece{cur - a, s - a, -1});
            if (matches[m].pos >= a) {
                const std::pair<int, int> range = partsOf(m);
                for (int p = range.first; p < range.second; ++p)
                    pieces.push_back(Piece{0, 0, p});
            }
            cur = std::min(matches[m].pos + matches[m].length, b);
        }
        if (cur < b && splittable)
            pieces.push_back(Piece{cur - a, b - a, -1});
        edit.last = int(pieces.size());
        if (edit.first == edit.last) {
            if (removed.empty() || removed.back().first != item.run)
                removed.push_back({item.run, 0});
            ++removed.back().second;
        }
    }
}

// The new bytes: runs whose every child went are removed whole, touched items rewritten. Written
// straight into `*out`, which must not hold the paragraph's bytes; with `mapped`, what was copied
// and written is kept for mapResult().
void ParagraphEditor::State::writeBytes(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches,
                                        int reserve, QByteArray *out, bool mapped)
{
    const char *bytes = paragraph.bytes;
    const RunInfo *runs = paragraph.runs;
    out->clear();
    out->reserve(reserve);
    segments.clear();
    written.clear();
    auto copy = [&](int from, int to) {
        if (to <= from)
            return;
        if (mapped)
            segments.push_back(Segment{from, to, out->size()});
        out->append(bytes + from, to - from);
    };
    // Items come in reading order, their runs too: one walk through `removed` answers every run.
    size_t removedCursor = 0;
    auto removedChildren = [&](int run) {
        while (removedCursor < removed.size() && removed[removedCursor].first < run)
            ++removedCursor;
        return removedCursor < removed.size() && removed[removedCursor].first == run ? removed[removedCursor].second
                                                                                    : 0;
    };
    Writer writer(bytes, runs, paragraph.text, parts, pieces, out, mapped ? &written : nullptr, &marks);
    int pos = paragraph.begin;
    for (size_t i = 0; i < size_t(paragraph.itemCount); ++i) {
        ItemEdit &edit = edits[i];
        if (!edit.touched)
            continue;
        const TextItem &item = paragraph.items[i];
        const RunInfo &run = runs[item.run];
        if (run.children > 0 && removedChildren(item.run) == run.children) {
            if (pos <= run.begin) {
                copy(pos, run.begin);
                pos = run.end;
            }
            continue;
        }
        copy(pos, item.begin);
        edit.writtenFirst = int(written.size());
        if (edit.first < edit.last)
            writer.write(item, edit.first, edit.last);
        edit.writtenLast = int(written.size());
        pos = item.end;
    }
    const int begin = paragraph.begin;
    const int end = paragraph.end;
    if (!matches.empty() && matches.back().pos >= paragraph.textLength && matches.back().insert) {
        // A match that starts with the paragraph's mark: its replacement closes the paragraph,
        // in a run of its own (before the end tag; the paragraph is never an empty element here).
        int endTag = end - 1;
        while (endTag > begin && bytes[endTag] != '<')
            --endTag;
        int nameEnd = begin + 1;
        int colon = -1;
        while (nameEnd < end && bytes[nameEnd] != ' ' && bytes[nameEnd] != '>' && bytes[nameEnd] != '/'
               && bytes[nameEnd] != '\t' && bytes[nameEnd] != '\n' && bytes[nameEnd] != '\r') {
            if (bytes[nameEnd] == ':')
                colon = nameEnd;
            ++nameEnd;
        }
        copy(pos, endTag);
        const std::pair<int, int> range = partsOf(matches.size() - 1);
        writer.writeLooseRun(bytes + begin + 1, colon < 0 ? 0 : colon - begin - 1, range.first, range.second);
        pos = endTag;
    }
    copy(pos, end);
    // A run opened again after the found text's pieces from other runs, with nothing left of it
    // to hold, goes: no empty run stays behind.
    const std::vector<std::pair<int, int>> &reopened = writer.reopened();
    for (auto it = reopened.rbegin(); it != reopened.rend(); ++it) {
        const int at = it->first + it->second;
        if (at + 2 > out->size() || out->at(at) != '<' || out->at(at + 1) != '/')
            continue;
        int close = at + 2;
        while (close < out->size() && out->at(close) != '>')
            ++close;
        const QByteArray name = out->mid(at + 2, close - at - 2);
        if (!(name == "r" || name.endsWith(":r")))
            continue;
        const int removed = close + 1 - it->first;
        out->remove(it->first, removed);
        for (int &mark : marks) {
            if (mark > it->first)
                mark -= removed;
        }
    }
}

// The text the new bytes read as, without reading them: the matches replaced by what the
// replacement shows as, barriers then collapsed the way the reader emits them.
QString ParagraphEditor::State::resultText(const MappedParagraph &paragraph,
                                           const std::vector<TextMatch> &matches) const
{
    const QChar *text = paragraph.text;
    QString result;
    result.reserve(paragraph.textLength + int(matches.size()) * sharedShown);
    int from = 0;
    for (size_t m = 0; m < matches.size(); ++m) {
        result.append(text + from, matches[m].pos - from);
        const std::pair<int, int> range = shownOf(m);
        result.append(shown.constData() + range.first, range.second - range.first);
        from = matches[m].pos + matches[m].length;
    }
    result.append(text + from, paragraph.textLength - from);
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
    return result;
}

ParagraphEditor::ParagraphEditor()
    : d(new State)
{
}

ParagraphEditor::~ParagraphEditor() = default;

void ParagraphEditor::setRevisions(RevisionMarks *revisions)
{
    d->revisions = revisions;
}

const std::vector<int> &ParagraphEditor::paragraphMarks() const
{
    return d->marks;
}

void ParagraphEditor::edit(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches,
                           const Replacement &replacement, QByteArray *newBytes, QString *newText,
                           ParagraphMap *newMap)
{
    State &st = *d;
    st.prepareParts(paragraph, matches, replacement);
    st.marks.clear();
    const int reserve =
        paragraph.end - paragraph.begin + int(matches.size()) * (replacement.source().size() * 3 + 32);
    if (st.revisions) {
        Q_ASSERT(!newMap);
        std::vector<std::pair<int, int>> ranges;
        ranges.reserve(matches.size());
        for (size_t m = 0; m < matches.size(); ++m)
            ranges.push_back(st.partsOf(m));
        newBytes->reserve(reserve + int(matches.size()) * 256);
        writeTrackedParagraph(paragraph, matches, st.parts, ranges, st.revisions, newBytes, &st.marks);
        *newText = st.resultText(paragraph, matches);
        return;
    }
    st.planItems(paragraph, matches);
    st.writeBytes(paragraph, matches, reserve, newBytes, newMap != nullptr);
    const QString result = st.resultText(paragraph, matches);
    if (newMap)
        mapResult(paragraph, result, newMap);
    *newText = result;
}

void ParagraphEditor::mapResult(const MappedParagraph &paragraph, const QString &result, ParagraphMap *newMap) const
{
    const State &st = *d;
    const TextItem *items = paragraph.items;
    const int itemCount = paragraph.itemCount;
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
            RunInfo run = paragraph.runs[oldRun];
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
