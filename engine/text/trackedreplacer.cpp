// Recording replacements as tracked changes: the text found deleted, the replacement inserted.
#include "engine/text/trackedreplacer.h"

#include "engine/xml/xmlscanner.h"

namespace {

// Declared on a revision tag only when the surrounding elements carry no prefix.
const char wordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Tab and line ends are written as character references because an XML parser turns the literal
// characters in an attribute into spaces. Working byte by byte is fine in UTF-8, where no byte of
// a multi-byte character equals an ASCII one.
void appendAttributeValue(QByteArray *out, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&': *out += "&amp;"; break;
        case '<': *out += "&lt;"; break;
        case '>': *out += "&gt;"; break;
        case '"': *out += "&quot;"; break;
        case '\t': *out += "&#9;"; break;
        case '\n': *out += "&#10;"; break;
        case '\r': *out += "&#13;"; break;
        default: *out += c; break;
        }
    }
}

// "w:" for an element named "w:xyz" at bytes[begin] == '<'; empty when unprefixed.
QByteArray prefixAt(const char *bytes, int begin, int end)
{
    for (int k = begin + 1; k < end; ++k) {
        const char c = bytes[k];
        if (c == ':')
            return QByteArray(bytes + begin + 1, k - begin);
        // The name ends here, so a colon further on, in an attribute's name, is not taken for the
        // element's prefix.
        if (c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r')
            break;
    }
    return QByteArray();
}

// Rewrites one paragraph with its matches marked as deleted and their replacements inserted.
// write() copies untouched bytes as they are and hands each run that a match touches to
// rewriteRun, which cuts its items into kept and deleted pieces. Pieces gather in `segment` until
// flush() writes them as one run; writeInsertion() follows the last deleted piece of a match.
// Matches must be in ascending order, with `ranges` holding one entry per match, and an object
// serves for one write() only, since `cursor` never goes back.
class TrackedWriter
{
public:
    TrackedWriter(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches,
                  const std::vector<ReplacementPart> &parts, const std::vector<std::pair<int, int>> &ranges,
                  RevisionMarks *revisions, QByteArray *out, std::vector<int> *marks)
        : p(paragraph), matches(matches), parts(parts), ranges(ranges), revisions(revisions), out(*out), marks(*marks)
    {
    }

    void write()
    {
        out.clear();
        marks.clear();
        int pos = p.begin;
        // Copies source bytes up to `to` and never moves back. An open w:del is closed only when
        // there is something to copy, so deleted runs that directly follow each other stay in the
        // same one.
        auto copy = [&](int to) {
            if (to > pos) {
                closeDeletion();
                out.append(p.bytes + pos, to - pos);
            }
            pos = std::max(pos, to);
        };
        // The text length check leaves an empty paragraph to the loop near the end, so its
        // insertion is not written twice.
        if (!matches.empty() && matches.front().length == 0 && matches.front().pos == 0 && matches.front().insert
            && p.textLength > 0) {
            // The end of a match that took the paragraph mark before: its insertion opens this
            // paragraph, in the formatting of its first character.
            copy(paragraphHeadEnd(p.bytes, p.begin, p.end));
            writeInsertion(0, firstRunOf(0));
        }
        size_t touch = 0;
        // Takes the items in groups of one run each, `i` up to `j`, covering text positions `a` to
        // `b`.
        for (int i = 0; i < p.itemCount;) {
            const int run = p.items[i].run;
            int j = i;
            while (j < p.itemCount && p.items[j].run == run)
                ++j;
            const int a = p.items[i].pos;
            const int b = p.items[j - 1].pos + p.items[j - 1].length;
            // Passes only matches that end at or before this run. One that reaches further stays
            // current for the next run: a match over 3 to 7 touches both a run over 0 to 5 and one
            // over 5 to 9.
            while (touch < matches.size() && matches[touch].pos + matches[touch].length <= a)
                ++touch;
            bool touched = false;
            // Matches of length 0 delete nothing, so they do not cause a run to be rewritten.
            for (size_t m = touch; m < matches.size() && matches[m].pos < b && !touched; ++m)
                touched = matches[m].length > 0;
            if (touched) {
                copy(p.runs[run].begin);
                rewriteRun(run, i, j);
                pos = p.runs[run].end;
            }
            i = j;
        }
        for (size_t m = 0; m < matches.size(); ++m) {
            if (matches[m].pos < p.textLength || !matches[m].insert)
                continue;
            // A match that starts with the paragraph's mark (or ends in an empty paragraph): its
            // insertion closes the paragraph.
            int endTag = p.end - 1;
            // Goes back to the start of the paragraph's end tag, so that the insertion lands
            // inside the paragraph, after its last content.
            while (endTag > p.begin && p.bytes[endTag] != '<')
                --endTag;
            copy(endTag);
            writeInsertion(m, -1);
        }
        copy(p.end);
        closeDeletion();
    }

private:
    // What `segment` holds: nothing yet, text that stays, or text to go inside a w:del.
    enum class State { None, Kept, Deleted };

    // A run of -1 stands for the paragraph itself, whose prefix is then used.
    QByteArray prefixOf(int run) const
    {
        return run < 0 ? prefixAt(p.bytes, p.begin, p.end) : prefixAt(p.bytes, p.runs[run].begin, p.runs[run].end);
    }

    // A run's start tag and properties; a bare run of the paragraph's prefix for -1.
    void appendHead(QByteArray *to, int run) const
    {
        if (run < 0) {
            *to += '<' + prefixOf(-1) + "r>";
            return;
        }
        const RunInfo &r = p.runs[run];
        to->append(p.bytes + r.begin, runHeadEnd(p.bytes, r.begin, r.end) - r.begin);
    }

    // Runs deleted one after the other share one w:del, as when Word deletes them at once.
    void flush()
    {
        // A deleted segment opens a w:del or joins the one already open; a kept one has to close
        // it first. Each segment repeats the head of its source run, so all pieces of a split run
        // keep its formatting.
        if (!segment.isEmpty()) {
            const QByteArray prefix = prefixOf(segmentRun);
            if (state == State::Deleted && deletionPrefix.isNull()) {
                out += revisionStartTag(prefix, "del", revisions);
                // Null means that no w:del is open, so an unprefixed one is remembered as an empty
                // but non-null array.
                deletionPrefix = prefix.isNull() ? QByteArray("") : prefix;
            } else if (state != State::Deleted) {
                closeDeletion();
            }
            appendHead(&out, segmentRun);
            out += segment;
            out += "</" + prefix + "r>";
        }
        segment.clear();
        state = State::None;
    }

    void closeDeletion()
    {
        if (deletionPrefix.isNull())
            return;
        out += "</" + deletionPrefix + "del>";
        deletionPrefix = QByteArray();
    }

    // Pieces of the same kind from the same run are collected into one segment; any change of kind
    // or run writes out what was gathered so far.
    void begin(State next, int run)
    {
        if (state != next || segmentRun != run)
            flush();
        state = next;
        segmentRun = run;
    }

    // Bytes of the run between its items (markers, field characters...): they stay with the
    // piece they stand in; alone, white space between elements is not worth a run.
    void addBetween(int run, int from, int to)
    {
        if (to <= from)
            return;
        // State is None only at the start of a run or right after an insertion; otherwise the
        // bytes simply join the current segment.
        if (state == State::None) {
            bool blank = true;
            for (int k = from; k < to && blank; ++k)
                blank = p.bytes[k] == ' ' || p.bytes[k] == '\t' || p.bytes[k] == '\n' || p.bytes[k] == '\r';
            if (blank)
                return;
            begin(State::Kept, run);
        }
        QByteArray bytes(p.bytes + from, to - from);
        if (state == State::Deleted) {
            const QByteArray prefix = prefixOf(run);
            // Field codes inside a w:del are stored as delInstrText. The start tag is matched
            // without its closing bracket, so that attributes are kept.
            bytes.replace("<" + prefix + "instrText", "<" + prefix + "delInstrText");
            bytes.replace("</" + prefix + "instrText>", "</" + prefix + "delInstrText>");
        }
        segment += bytes;
    }

    void rewriteRun(int run, int firstItem, int lastItem)
    {
        const RunInfo &r = p.runs[run];
        // The run's own head and end tag are left out of the copied bytes, because flush() writes
        // both around every segment.
        int tail = r.end - 1;
        while (tail > r.begin && p.bytes[tail] != '<')
            --tail;
        int pos = runHeadEnd(p.bytes, r.begin, r.end);
        for (int i = firstItem; i < lastItem; ++i) {
            const TextItem &item = p.items[i];
            addBetween(run, pos, item.begin);
            writeItem(item);
            pos = item.end;
        }
        addBetween(run, pos, tail);
        // A segment cannot go on into the next run, whose head may differ, but the w:del around it
        // may stay open.
        flush();
    }

    // Cuts an item at the match borders. With "abcdef" and a match at 2 of length 2, it keeps 0 to
    // 2, deletes 2 to 4, writes the insertion, then keeps 4 to 6.
    void writeItem(const TextItem &item)
    {
        const int a = item.pos;
        const int b = item.pos + item.length;
        for (int cur = a; cur < b;) {
            while (cursor < matches.size() && matches[cursor].pos + matches[cursor].length <= cur)
                ++cursor;
            const bool inMatch = cursor < matches.size() && matches[cursor].pos <= cur && matches[cursor].length > 0;
            if (inMatch) {
                const int matchEnd = matches[cursor].pos + matches[cursor].length;
                const int e = std::min(b, matchEnd);
                piece(item, cur, e, State::Deleted);
                // A match spread over several items or runs gets its insertion once, after its
                // last piece and in the formatting of the run it began in. One that goes on past
                // the paragraph's text never reaches its end here, so only its deletion is
                // written.
                if (e == matchEnd && matches[cursor].insert) {
                    flush();
                    writeInsertion(cursor, firstRunOf(matches[cursor].pos));
                }
                cur = e;
            } else {
                // Stops at the next match, but takes at least one unit so that the loop always
                // advances.
                const int e = cursor < matches.size() ? std::min(b, std::max(cur + 1, matches[cursor].pos)) : b;
                piece(item, cur, e, State::Kept);
                cur = e;
            }
        }
    }

    void piece(const TextItem &item, int from, int to, State kind)
    {
        begin(kind, item.run);
        const bool whole = from == item.pos && to == item.pos + item.length;
        // Elements and whole kept items are copied byte for byte. Deleted text is rebuilt even
        // when whole, as its element has to become delText.
        if (item.kind == TextItem::Element || (whole && kind == State::Kept)) {
            segment.append(p.bytes + item.begin, item.end - item.begin);
            return;
        }
        const QByteArray prefix = prefixOf(item.run);
        const char *local = kind == State::Deleted ? "delText" : "t";
        // A cut can leave a space at either end of a piece, as in "a " from "a b"; without this
        // attribute it could be lost on reading.
        segment += '<' + prefix + local + " xml:space=\"preserve\">";
        xml::appendEscaped(&segment, p.text + from, to - from);
        segment += "</" + prefix + local + '>';
    }

    // Gives -1 when no item covers `pos`; the insertion then uses a bare run.
    int firstRunOf(int pos) const
    {
        for (int i = 0; i < p.itemCount; ++i) {
            if (p.items[i].pos <= pos && pos < p.items[i].pos + p.items[i].length)
                return p.items[i].run;
        }
        return -1;
    }

    void writeInsertion(size_t m, int firstRun)
    {
        // The insertion stands beside the deletion, not inside it.
        closeDeletion();
        const std::pair<int, int> range = ranges[m];
        const QByteArray insPrefix = prefixOf(firstRun);
        bool insOpen = false;
        // -2 means no run is open, because -1 is already the bare run.
        int openRun = -2;
        QByteArray runPrefix;
        bool textOpen = false;
        // The three closers call each other from the inside out and clear their flags, so calling
        // one with nothing open writes nothing.
        auto closeText = [&] {
            if (textOpen)
                out += "</" + runPrefix + "t>";
            textOpen = false;
        };
        auto closeRun = [&] {
            closeText();
            if (openRun != -2)
                out += "</" + runPrefix + "r>";
            openRun = -2;
        };
        auto closeIns = [&] {
            closeRun();
            if (insOpen)
                out += "</" + insPrefix + "ins>";
            insOpen = false;
        };
        for (int i = range.first; i < range.second; ++i) {
            const ReplacementPart &part = parts[size_t(i)];
            if (part.kind == ReplacementPart::ParagraphMark) {
                // The w:ins is closed before the offset is noted, so the paragraph can be split
                // there without cutting through an element. Text, mark, text thus gives two w:ins
                // elements with one offset between them.
                closeIns();
                marks.push_back(out.size());
                continue;
            }
            // A part without a run of its own takes the formatting of the match's first run; when
            // there is none, every part goes into bare runs.
            const int run = part.run < 0 || firstRun < 0 ? firstRun : part.run;
            if (!insOpen) {
                out += revisionStartTag(insPrefix, "ins", revisions);
                insOpen = true;
            }
            if (openRun != run) {
                closeRun();
                appendHead(&out, run);
                openRun = run;
                runPrefix = prefixOf(run);
            }
            if (part.kind == ReplacementPart::Text) {
                // The replacement's text and the text found, one after the other in one run,
                // make one w:t.
                if (!textOpen)
                    out += '<' + runPrefix + "t xml:space=\"preserve\">";
                textOpen = true;
                // Goes out unescaped, so the part's bytes must already be valid XML text.
                out += part.bytes;
                continue;
            }
            closeText();
            writePart(part, runPrefix);
        }
        closeIns();
    }

    void writePart(const ReplacementPart &part, const QByteArray &prefix)
    {
        switch (part.kind) {
        case ReplacementPart::Text:
            out += '<' + prefix + "t xml:space=\"preserve\">";
            out += part.bytes;
            out += "</" + prefix + "t>";
            break;
        case ReplacementPart::Tab: out += '<' + prefix + "tab/>"; break;
        case ReplacementPart::NoBreakHyphen: out += '<' + prefix + "noBreakHyphen/>"; break;
        case ReplacementPart::SoftHyphen: out += '<' + prefix + "softHyphen/>"; break;
        case ReplacementPart::PageBreak:
        case ReplacementPart::ColumnBreak:
            // The type attribute needs the WordprocessingML prefix; without one, a plain break.
            if (!prefix.isEmpty()) {
                out += '<' + prefix + "br " + prefix
                    + (part.kind == ReplacementPart::PageBreak ? "type=\"page\"/>" : "type=\"column\"/>");
            } else {
                out += "<br/>";
            }
            break;
        // Every remaining kind is written as a plain line break.
        default: out += '<' + prefix + "br/>"; break;
        }
    }

    const MappedParagraph &p;
    const std::vector<TextMatch> &matches;
    const std::vector<ReplacementPart> &parts;
    const std::vector<std::pair<int, int>> &ranges;
    RevisionMarks *revisions;
    QByteArray &out;
    // Offsets into `out`, not into the source paragraph, where the replacement has a paragraph
    // mark.
    std::vector<int> &marks;

    State state = State::None;
    int segmentRun = -1;
    // Content of the run being built, without its head and end tag.
    QByteArray segment;
    QByteArray deletionPrefix;    // of the w:del still open, null when none is
    // First match not yet passed by writeItem; it carries over from item to item and run to run.
    size_t cursor = 0;
};

} // namespace

QByteArray revisionStartTag(const QByteArray &prefix, const char *local, RevisionMarks *revisions, bool empty)
{
    QByteArray tag = '<' + prefix + local;
    // An attribute without a prefix belongs to no namespace, even under a default one, so for
    // unprefixed elements w: is declared on the tag itself and used for the attributes.
    const QByteArray attribute = prefix.isEmpty() ? QByteArray("w:") : prefix;
    if (prefix.isEmpty())
        tag += QByteArray(" xmlns:w=\"") + wordNamespace + '"';
    // Each call uses up one id, which keeps ids distinct across all paragraphs that share the same
    // `revisions`.
    tag += ' ' + attribute + "id=\"" + QByteArray::number(qlonglong(revisions->nextId++)) + "\" " + attribute
        + "author=\"";
    appendAttributeValue(&tag, revisions->author);
    tag += "\" " + attribute + "date=\"";
    appendAttributeValue(&tag, revisions->date);
    tag += empty ? "\"/>" : "\">";
    return tag;
}

void writeTrackedParagraph(const MappedParagraph &paragraph, const std::vector<TextMatch> &matches,
                           const std::vector<ReplacementPart> &parts,
                           const std::vector<std::pair<int, int>> &partRanges, RevisionMarks *revisions,
                           QByteArray *out, std::vector<int> *marks)
{
    // `*out` and `*marks` are cleared first, so results of an earlier paragraph must be taken out
    // before the next call.
    TrackedWriter(paragraph, matches, parts, partRanges, revisions, out, marks).write();
}
