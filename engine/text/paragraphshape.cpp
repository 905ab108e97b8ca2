// Cutting a paragraph's bytes into start tag, properties, content and end tag, and splitting its
// content into several paragraphs.
#include "engine/text/paragraphshape.h"

#include <algorithm>
#include <cstring>

namespace {

// Works directly on the bytes of XML taken to be well-formed, without building a tree. The helpers
// find where markup, tags and elements end; on them rest the cutting of a paragraph into its
// parts, the test for marker-only content and the editing of paragraph properties. Elements are
// recognised by local name under whatever prefix. Splitting walks the content once with a stack of
// open elements, closing them before each cut and opening them again after it with their
// properties. Positions are byte offsets into the buffer passed in, so they go stale as soon as
// that buffer is edited.
bool startsWith(const char *s, int i, int n, const char *what)
{
    const int k = int(std::strlen(what));
    return i + k <= n && std::memcmp(s + i, what, size_t(k)) == 0;
}

// Returns n when nothing is found, which is why callers cap the sum of the result and the
// terminator's length at n.
int find(const char *s, int from, int n, const char *what)
{
    for (int i = from; i < n; ++i) {
        if (startsWith(s, i, n, what))
            return i;
    }
    return n;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// The end of the markup that starts at s[i] == '<' (a tag, a comment, CDATA, a processing instruction).
int markupEnd(const char *s, int i, int n)
{
    // The search begins behind the opening characters, so that their own dashes cannot be taken
    // for part of the terminator.
    if (startsWith(s, i, n, "<!--"))
        return std::min(n, find(s, i + 4, n, "-->") + 3);
    if (startsWith(s, i, n, "<![CDATA["))
        return std::min(n, find(s, i + 9, n, "]]>") + 3);
    if (startsWith(s, i, n, "<?"))
        return std::min(n, find(s, i + 2, n, "?>") + 2);
    // A > inside a quoted attribute value is legal and does not end the tag, so quotes have to be
    // followed; a quote of the other kind inside a value is an ordinary character.
    char quote = 0;
    for (int k = i + 1; k < n; ++k) {
        const char c = s[k];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return k + 1;
        }
    }
    return n;
}

namespace {

enum class Markup { Start, Empty, End, Other };

// Needs the end that markupEnd gave for the same position: the byte before the closing > tells an
// empty element from a start tag.
Markup markupKind(const char *s, int i, int end)
{
    if (s[i + 1] == '/')
        return Markup::End;
    if (s[i + 1] == '!' || s[i + 1] == '?')
        return Markup::Other;
    return s[end - 2] == '/' ? Markup::Empty : Markup::Start;
}

// The qualified name of the tag at s[i] == '<' (after "</" for an end tag).
void tagName(const char *s, int i, int n, int *begin, int *length)
{
    int k = i + 1;
    if (k < n && s[k] == '/')
        ++k;
    *begin = k;
    while (k < n && !isSpace(s[k]) && s[k] != '>' && s[k] != '/')
        ++k;
    *length = k - *begin;
}

// Accepts the name alone or after a colon. The name w:rPr matches rPr, but w:pPr does not match
// Pr, because the character before it is p.
bool localNameIs(const char *s, int begin, int length, const char *local)
{
    const int k = int(std::strlen(local));
    if (length < k || std::memcmp(s + begin + length - k, local, size_t(k)) != 0)
        return false;
    return length == k || s[begin + length - k - 1] == ':';
}

bool localNameEndsWithPr(const char *s, int begin, int length)
{
    return length >= 2 && s[begin + length - 2] == 'P' && s[begin + length - 1] == 'r';
}

// The end of the element whose start tag is at s[i].
int elementEnd(const char *s, int i, int n)
{
    int k = markupEnd(s, i, n);
    if (markupKind(s, i, k) != Markup::Start)
        return k;
    // Counts nesting by kind of markup alone, without comparing names, which suffices when the
    // tags are balanced. Empty elements and comments leave the depth as it is.
    int depth = 1;
    while (k < n && depth > 0) {
        if (s[k] != '<') {
            ++k;
            continue;
        }
        const int e = markupEnd(s, k, n);
        const Markup kind = markupKind(s, k, e);
        if (kind == Markup::Start)
            ++depth;
        else if (kind == Markup::End)
            --depth;
        k = e;
    }
    return k;
}

// The first child element of `element` named `local` (its begin, and its end in `*end`); -1 when none.
int childNamed(const QByteArray &element, const char *local, int *end)
{
    const char *s = element.constData();
    const int n = element.size();
    // Starts behind the element's own start tag, so the bytes must begin with that element. For an
    // empty element this is already the end, and the answer is -1.
    int k = markupEnd(s, 0, n);
    while (k < n) {
        if (s[k] != '<') {
            ++k;
            continue;
        }
        const int e = markupEnd(s, k, n);
        const Markup kind = markupKind(s, k, e);
        if (kind == Markup::Start || kind == Markup::Empty) {
            int nb = 0;
            int nl = 0;
            tagName(s, k, n, &nb, &nl);
            const int after = elementEnd(s, k, n);
            if (localNameIs(s, nb, nl, local)) {
                *end = after;
                return k;
            }
            // Jumps over the whole child, so deeper elements are never reported: properties kept
            // inside a recorded change do not pass for the current ones.
            k = after;
            continue;
        }
        k = e;
    }
    return -1;
}

} // namespace

// Expects exactly one paragraph element, from its start tag to the last byte of its end tag.
ParagraphShape ParagraphShape::of(const char *s, int n)
{
    ParagraphShape shape;
    const int startEnd = markupEnd(s, 0, n);
    if (markupKind(s, 0, startEnd) == Markup::Empty) {
        int nb = 0;
        int nl = 0;
        tagName(s, 0, n, &nb, &nl);
        // An empty paragraph gets a real pair of tags so that content can be put between them. In
        // the six bytes of <w:p/>, close is 4, which yields <w:p> and </w:p>; white space before
        // the slash goes too.
        int close = startEnd - 2;
        while (close > 0 && isSpace(s[close - 1]))
            --close;
        shape.startTag = QByteArray(s, close) + '>';
        shape.endTag = "</" + QByteArray(s + nb, nl) + '>';
        shape.contentOffset = startEnd;
        return shape;
    }
    shape.startTag = QByteArray(s, startEnd);
    int endTag = n - 1;
    while (endTag > startEnd && s[endTag] != '<')
        --endTag;
    shape.endTag = QByteArray(s + endTag, n - endTag);
    int k = startEnd;
    while (k < endTag && isSpace(s[k]))
        ++k;
    // Moves only when properties are found. White space in front of them then belongs to neither
    // part, while without properties it stays in the content.
    int contentBegin = startEnd;
    if (k < endTag && s[k] == '<' && s[k + 1] != '/' && s[k + 1] != '!' && s[k + 1] != '?') {
        int nb = 0;
        int nl = 0;
        tagName(s, k, n, &nb, &nl);
        if (localNameIs(s, nb, nl, "pPr")) {
            contentBegin = elementEnd(s, k, endTag);
            shape.properties = QByteArray(s + k, contentBegin - k);
        }
    }
    shape.content = QByteArray(s + contentBegin, endTag - contentBegin);
    shape.contentOffset = contentBegin;
    return shape;
}

bool ParagraphShape::hasSectionProperties() const
{
    int end = 0;
    return !properties.isEmpty() && childNamed(properties, "sectPr", &end) >= 0;
}

// The run properties directly inside the paragraph properties describe the paragraph mark, so a
// del there means the mark itself is deleted. The part is cut out first because childNamed expects
// its element at offset 0.
bool ParagraphShape::markDeleted() const
{
    int end = 0;
    const int begin = properties.isEmpty() ? -1 : childNamed(properties, "rPr", &end);
    return begin >= 0 && childNamed(properties.mid(begin, end - begin), "del", &end) >= 0;
}

bool ParagraphShape::declaresNamespaces() const
{
    return startTag.contains("xmlns");
}

// Takes out the section element alone; the properties element remains even when that leaves it
// empty.
QByteArray ParagraphShape::propertiesWithoutSection() const
{
    int end = 0;
    const int begin = properties.isEmpty() ? -1 : childNamed(properties, "sectPr", &end);
    if (begin < 0)
        return properties;
    QByteArray out = properties;
    out.remove(begin, end - begin);
    return out;
}

// Those ids are meant to be unique in a document, so a start tag used for a further paragraph must
// not carry them along. Other attributes keep their bytes and order.
QByteArray ParagraphShape::startTagWithoutIds() const
{
    const char *s = startTag.constData();
    const int n = startTag.size();
    int nb = 0;
    int nl = 0;
    tagName(s, 0, n, &nb, &nl);
    QByteArray out(s, nb + nl);
    int k = nb + nl;
    while (k < n) {
        int a = k;
        while (a < n && isSpace(s[a]))
            ++a;
        if (a >= n || s[a] == '>' || s[a] == '/') {
            out.append(s + k, n - k);
            break;
        }
        int nameEnd = a;
        while (nameEnd < n && s[nameEnd] != '=' && !isSpace(s[nameEnd]))
            ++nameEnd;
        int q = nameEnd;
        while (q < n && s[q] != '"' && s[q] != '\'')
            ++q;
        int valueEnd = q + 1;
        while (valueEnd < n && s[valueEnd] != s[q])
            ++valueEnd;
        ++valueEnd;
        // Each attribute is copied along with the white space before it, so dropping one leaves no
        // gap: a paraId followed by an rsidR leaves the latter one space behind the name.
        if (!localNameIs(s, a, nameEnd - a, "paraId") && !localNameIs(s, a, nameEnd - a, "textId"))
            out.append(s + k, valueEnd - k);
        k = valueEnd;
    }
    return out;
}

// Writes one paragraph more than there are marks, so heads and ends must each hold marks.size() +
// 1 entries. Marks are ascending byte offsets into the content and should lie between pieces of
// markup or text; two equal marks give an empty paragraph between them.
void splitParagraph(const QByteArray &content, const std::vector<int> &marks, const std::vector<QByteArray> &heads,
                    const std::vector<QByteArray> &ends, QByteArray *out)
{
    struct Open
    {
        int begin;          // the start tag
        int end;
        int nameBegin;
        int nameLength;
        int children = 0;
        int propertiesBegin = -1;   // a first child named *Pr, written again with the start tag
        int propertiesEnd = -1;
        bool text = false;          // holds characters other than white space, or a comment
    };
    const char *s = content.constData();
    const int n = content.size();
    std::vector<Open> open;
    // Elements cut in two are opened again after the cut only once something goes into them, and
    // one the cut leaves with nothing but its properties is not closed before it: no empty run
    // (or hyperlink) stays on either side. `pending` counts the innermost open elements not
    // written (yet) since the last cut.
    size_t pending = 0;
    auto childClosed = [&](int begin, int end, int nameBegin, int nameLength) {
        if (open.empty())
            return;
        Open &parent = open.back();
        // Only a first child can be the properties, which is where WordprocessingML puts them. Its
        // range is remembered so that writePending can repeat the formatting after a cut.
        if (parent.children++ == 0 && localNameEndsWithPr(s, nameBegin, nameLength)) {
            parent.propertiesBegin = begin;
            parent.propertiesEnd = end;
        }
    };
    auto writePending = [&] {
        // From the outermost inwards, so that the repeated start tags nest as before.
        for (size_t i = open.size() - pending; i < open.size(); ++i) {
            const Open &o = open[i];
            out->append(s + o.begin, o.end - o.begin);
            if (o.propertiesBegin >= 0)
                out->append(s + o.propertiesBegin, o.propertiesEnd - o.propertiesBegin);
        }
        pending = 0;
    };
    auto blank = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (!isSpace(s[i]))
                return false;
        }
        return true;
    };
    // A ruby or a simple field cannot be cut in two (the halves would lose their reading, or show
    // the field twice): a cut inside one waits until it ends.
    auto cuttable = [&] {
        for (const Open &o : open) {
            if (localNameIs(s, o.nameBegin, o.nameLength, "ruby") || localNameIs(s, o.nameBegin, o.nameLength, "fldSimple"))
                return false;
        }
        return true;
    };
    out->append(heads.front());
    size_t mark = 0;
    // Everything in the content before this offset has been written or deliberately dropped; the
    // rest is copied in one piece at the next cut or at the end.
    int copied = 0;
    int k = 0;
    for (;;) {
        // The comparison is not for equality, so a mark held back by a ruby or simple field takes
        // effect at the first place after it. Testing before the end of input lets a mark at the
        // very end still produce its last paragraph.
        while (mark < marks.size() && marks[mark] <= k && cuttable()) {
            size_t kept = open.size() - pending;
            while (kept > 0) {
                const Open &o = open[kept - 1];
                // An element whose start tag is already in the output must be closed, however
                // little it holds. With the cut straight after its properties, a run not yet
                // written is left out before the cut and appears only after it.
                const bool empty = !o.text && o.begin >= copied
                    && (o.children == 0 || (o.children == 1 && o.propertiesBegin >= 0));
                if (!empty)
                    break;
                --kept;
            }
            // Stops before the first element left out; from there to the cut lie just start tags,
            // properties and white space, which writePending can supply again.
            const int flushTo = kept < open.size() - pending ? open[kept].begin : k;
            out->append(s + copied, flushTo - copied);
            copied = k;
            for (size_t i = kept; i-- > 0;) {
                out->append("</");
                out->append(s + open[i].nameBegin, open[i].nameLength);
                out->append('>');
            }
            out->append(ends[mark]);
            out->append(heads[mark + 1]);
            // All open elements now wait to be reopened. Cutting a run after the first of two w:t
            // elements closes it there, and the second w:t brings back the run's start tag and
            // properties.
            pending = open.size();
            ++mark;
        }
        if (k >= n)
            break;
        if (s[k] != '<') {
            const int from = k;
            while (k < n && s[k] != '<')
                ++k;
            if (!open.empty() && !blank(from, k)) {
                if (pending)
                    writePending();
                open.back().text = true;
            }
            continue;
        }
        const int e = markupEnd(s, k, n);
        int nb = 0;
        int nl = 0;
        const Markup kind = markupKind(s, k, e);
        if (kind == Markup::End && pending && blank(copied, k)) {
            // Opened again after a cut and closed with nothing in it: it goes, end tag and all.
            open.pop_back();
            --pending;
            copied = e;
            k = e;
            continue;
        }
        // Has to precede the handling of the new markup, whose start tag would otherwise end up
        // outside the elements that enclose it.
        if (pending)
            writePending();
        switch (kind) {
        case Markup::Start:
            tagName(s, k, n, &nb, &nl);
            open.push_back(Open{k, e, nb, nl});
            break;
        case Markup::Empty:
            tagName(s, k, n, &nb, &nl);
            childClosed(k, e, nb, nl);
            break;
        case Markup::End:
            if (!open.empty()) {
                // Copied, because popping destroys the entry while its offsets are still needed to
                // report it to the parent.
                const Open closed = open.back();
                open.pop_back();
                childClosed(closed.begin, e, closed.nameBegin, closed.nameLength);
            }
            break;
        case Markup::Other:
            // A comment or processing instruction counts as content, so an element holding one is
            // not dropped as empty.
            if (!open.empty())
                open.back().text = true;
            break;
        }
        k = e;
    }
    out->append(s + copied, n - copied);
    out->append(ends.back());
}

// True also for an empty range or mere white space. A marker must be written as an empty element;
// one with a separate end tag, like text or a comment, makes the answer false.
bool isOnlyMarkers(const char *s, int begin, int end)
{
    static const char *const markers[] = {
        "bookmarkStart", "bookmarkEnd", "commentRangeStart", "commentRangeEnd", "permStart", "permEnd", "proofErr",
        "moveFromRangeStart", "moveFromRangeEnd", "moveToRangeStart", "moveToRangeEnd",
    };
    for (int k = begin; k < end;) {
        if (isSpace(s[k])) {
            ++k;
            continue;
        }
        if (s[k] != '<')
            return false;
        const int e = markupEnd(s, k, end);
        if (markupKind(s, k, e) != Markup::Empty)
            return false;
        int nb = 0;
        int nl = 0;
        tagName(s, k, end, &nb, &nl);
        bool known = false;
        for (const char *marker : markers)
            known = known || localNameIs(s, nb, nl, marker);
        if (!known)
            return false;
        k = e;
    }
    return true;
}

// The prefix includes its colon, or is empty when the names have none. Whatever form the
// properties have, the result holds the revision inside the mark's run properties, creating or
// opening up elements as needed.
QByteArray withMarkRevision(const QByteArray &properties, const QByteArray &prefix, const QByteArray &revision)
{
    const QByteArray runProperties = '<' + prefix + "rPr>" + revision + "</" + prefix + "rPr>";
    if (properties.isEmpty())
        return '<' + prefix + "pPr>" + runProperties + "</" + prefix + "pPr>";
    const char *s = properties.constData();
    const int n = properties.size();
    const int startEnd = markupEnd(s, 0, n);
    int nb = 0;
    int nl = 0;
    tagName(s, 0, n, &nb, &nl);
    if (markupKind(s, 0, startEnd) == Markup::Empty) {
        int close = startEnd - 2;
        while (close > 0 && isSpace(s[close - 1]))
            --close;
        return QByteArray(s, close) + '>' + runProperties + "</" + QByteArray(s + nb, nl) + '>';
    }
    int end = 0;
    const int rPr = childNamed(properties, "rPr", &end);
    // The edits below detach this copy, so s and the offsets taken from it keep referring to the
    // unchanged original.
    QByteArray out = properties;
    if (rPr >= 0) {
        const int tagEnd = markupEnd(s, rPr, n);
        if (markupKind(s, rPr, tagEnd) == Markup::Empty) {
            int rb = 0;
            int rl = 0;
            tagName(s, rPr, n, &rb, &rl);
            int close = tagEnd - 2;
            while (close > rPr && isSpace(s[close - 1]))
                --close;
            out.replace(rPr, tagEnd - rPr,
                        QByteArray(s + rPr, close - rPr) + '>' + revision + "</" + QByteArray(s + rb, rl) + '>');
            return out;
        }
        // A deletion follows an insertion of the mark already there, as the order of the
        // mark's properties wants.
        int at = tagEnd;
        // The revision goes ahead of ordinary formatting, where the schema wants it. Adding a
        // deletion to properties holding ins and b gives ins, del, b.
        while (at < end && isSpace(s[at]))
            ++at;
        if (at < end && s[at] == '<' && revision.contains("del")) {
            int cb = 0;
            int cl = 0;
            tagName(s, at, n, &cb, &cl);
            if (localNameIs(s, cb, cl, "ins"))
                at = elementEnd(s, at, n);
        }
        out.insert(at, revision);
        return out;
    }
    // The mark's run properties come after the paragraph's own and before its section and any
    // change of its properties.
    int before = childNamed(properties, "sectPr", &end);
    const int change = childNamed(properties, "pPrChange", &end);
    // Picks the earlier of the two, with -1 meaning absent: section at 30 and change at 80 gives
    // 30, no section and change at 40 gives 40.
    if (before < 0 || (change >= 0 && change < before))
        before = change;
    if (before < 0) {
        // With neither present, the last < is that of the properties' end tag, so the new element
        // becomes the last child.
        before = n - 1;
        while (before > 0 && s[before] != '<')
            --before;
    }
    out.insert(before, runProperties);
    return out;
}
