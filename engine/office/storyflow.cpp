/*
 * Flattens the paragraphs of office texts into one searchable string and maps positions in it back
 * to cursors in the office. read() walks the texts, table cells included, and cuts each paragraph
 * into pieces of undeleted text; build() then joins the paragraphs with marks, breaks and barriers
 * and notes where each starts and ends. Positions are UTF-16 units of that string, while the
 * office's cursor counts code points, so select() converts. After an edit, update() takes
 * positions in the string as it was before, corrects the stored paragraphs and builds the string
 * anew, after which earlier positions no longer hold.
 */
#include "engine/office/storyflow.h"

#include "engine/office/unostring.h"
#include "engine/text/paragraph.h"
#include "engine/text/specialcode.h"

#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/style/BreakType.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/XTextTable.hpp>

#include <algorithm>

using namespace css;

namespace {

// Code points in [from, to) of `text`: what the office's cursor counts.
int codePoints(const QString &text, int from, int to)
{
    int count = 0;
    for (int i = from; i < to; ++i) {
        // A surrogate pair counts once, at its high half: a letter and an emoji are 3 units but 2
        // code points. A low half at `from` itself still counts, as its partner lies outside the
        // range.
        if (!(text.at(i).isLowSurrogate() && i > from && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

void goRight(const uno::Reference<text::XTextCursor> &cursor, int count, bool expand)
{
    while (count > 0) {
        // The cursor takes a 16-bit count, so a long way goes in steps: 70000 becomes 32767, 32767
        // and 4466.
        const int step = std::min(count, 0x7fff);
        cursor->goRight(sal_Int16(step), expand);
        count -= step;
    }
}

// The break a paragraph starts with, as Word's character for it: pageBreakChar, columnBreakChar,
// barrierChar for a new page style (a section's start, which no match crosses), null for none.
QChar breakCharacterBefore(const uno::Reference<text::XTextRange> &paragraph)
{
    const uno::Reference<beans::XMultiPropertySet> properties(paragraph, uno::UNO_QUERY);
    if (!properties.is())
        return QChar();
    uno::Sequence<rtl::OUString> names(2);
    names.getArray()[0] = "BreakType";
    names.getArray()[1] = "PageDescName";
    uno::Sequence<uno::Any> values;
    try {
        // DisposedException is itself a RuntimeException, so it must be caught first: a lost
        // office has to reach the caller and not pass for a paragraph without a break.
        values = properties->getPropertyValues(names);
    } catch (const lang::DisposedException &) {
        throw;
    } catch (const uno::RuntimeException &) {
        return QChar();  // a shape's paragraph: no breaks there
    }
    if (values.getLength() != 2)
        return QChar();
    rtl::OUString pageStyle;
    // A page style outranks the break type: a paragraph with both gives the barrier.
    if ((values[1] >>= pageStyle) && !pageStyle.isEmpty())
        return QChar(barrierChar);
    style::BreakType type = style::BreakType_NONE;
    values[0] >>= type;
    switch (type) {
    case style::BreakType_PAGE_BEFORE: return QChar(pageBreakChar);
    case style::BreakType_COLUMN_BEFORE: return QChar(columnBreakChar);
    default: return QChar();
    }
}

bool inIndex(const uno::Reference<text::XTextRange> &paragraph)
{
    const uno::Reference<beans::XPropertySet> properties(paragraph, uno::UNO_QUERY);
    if (!properties.is())
        return false;
    uno::Reference<uno::XInterface> index;
    try {
        // Where the property is unknown, `index` stays null and the paragraph counts as outside
        // any index.
        properties->getPropertyValue("DocumentIndex") >>= index;
    } catch (const beans::UnknownPropertyException &) {
    }
    return index.is();
}

} // namespace

StoryFlow StoryFlow::read(const std::vector<uno::Reference<text::XText>> &texts, bool skipIndexes)
{
    StoryFlow flow;
    flow.m_skipIndexes = skipIndexes;
    for (const uno::Reference<text::XText> &text : texts)
        flow.readText(text);
    flow.build();
    return flow;
}

void StoryFlow::readText(const uno::Reference<text::XText> &text)
{
    const uno::Reference<container::XEnumerationAccess> access(text, uno::UNO_QUERY);
    if (!access.is())
        return;
    const uno::Reference<container::XEnumeration> elements = access->createEnumeration();
    // Paragraphs join only within one group. Cells are read by recursion and take numbers of their
    // own: body text in group 1, a table of two cells 2 and 3, the text after it 4.
    int group = ++m_groups;
    // A deletion can begin in one paragraph and end in a later one, so its state is handed from
    // each paragraph to the next. Each cell starts afresh.
    bool deleting = false;
    while (elements->hasMoreElements()) {
        const uno::Any element = elements->nextElement();
        const uno::Reference<text::XTextTable> table(element, uno::UNO_QUERY);
        if (table.is()) {
            const uno::Sequence<rtl::OUString> cells = table->getCellNames();
            for (const rtl::OUString &name : cells) {
                const uno::Reference<text::XText> cell(table->getCellByName(name), uno::UNO_QUERY);
                if (cell.is())
                    readText(cell);
            }
            group = ++m_groups;  // no paragraph joins one across the table
            continue;
        }
        Paragraph paragraph;
        paragraph.range.set(element, uno::UNO_QUERY);
        if (!paragraph.range.is())
            continue;
        paragraph.text = text;
        paragraph.group = group;
        paragraph.deletedAtStart = deleting;
        paragraph.index = m_skipIndexes && inIndex(paragraph.range);
        if (paragraph.index) {
            // An index paragraph keeps its place in the list, but its portions are not read; the
            // deletion state passes through it unchanged.
            paragraph.deletedAtEnd = deleting;
        } else {
            paragraph.breakBefore = breakCharacterBefore(paragraph.range);
            readPortions(paragraph);
        }
        deleting = paragraph.deletedAtEnd;
        m_paragraphs.push_back(std::move(paragraph));
    }
}

void StoryFlow::readPortions(Paragraph &paragraph)
{
    // update() calls this again for paragraphs already read, so the old content goes first.
    // `deletedAtStart` is kept and gives the state to begin with.
    paragraph.characters.clear();
    paragraph.pieces.clear();
    bool deleting = paragraph.deletedAtStart;
    const uno::Reference<container::XEnumerationAccess> access(paragraph.range, uno::UNO_QUERY);
    if (!access.is()) {
        // Content that cannot be enumerated becomes a single barrier, with no piece that select()
        // could start in.
        paragraph.characters.append(QChar(barrierChar));
        paragraph.deletedAtEnd = deleting;
        return;
    }
    QString &characters = paragraph.characters;
    const uno::Reference<container::XEnumeration> portions = access->createEnumeration();
    while (portions->hasMoreElements()) {
        const uno::Reference<text::XTextRange> portion(portions->nextElement(), uno::UNO_QUERY);
        const uno::Reference<beans::XPropertySet> properties(portion, uno::UNO_QUERY);
        if (!portion.is() || !properties.is())
            continue;
        rtl::OUString type;
        properties->getPropertyValue("TextPortionType") >>= type;
        if (type == "Text") {
            if (deleting) {
                // Neighbouring deleted portions share one barrier, however long they are, so
                // offsets in `characters` are not offsets in the office's paragraph.
                if (characters.isEmpty() || characters.back().unicode() != barrierChar)
                    characters.append(QChar(barrierChar));
                continue;
            }
            QString text = toQString(portion->getString());
            // One character for one, so the piece's length still fits the portion's own text.
            text.replace(QLatin1Char('\n'), QChar(lineBreakChar));
            paragraph.pieces.push_back(Piece{characters.size(), text.size(), portion});
            characters.append(text);
        } else if (type == "Redline") {
            rtl::OUString kind;
            bool start = false;
            bool collapsed = false;
            properties->getPropertyValue("RedlineType") >>= kind;
            properties->getPropertyValue("IsStart") >>= start;
            properties->getPropertyValue("IsCollapsed") >>= collapsed;
            // A collapsed redline leaves the state as it was, so the text portions after it are
            // kept or dropped as before.
            if (kind == "Delete" && !collapsed)
                deleting = start;
        } else if (type == "Bookmark" || type == "ReferenceMark" || type == "DocumentIndexMark"
                   || type == "SoftPageBreak") {
            // Marks between characters: a match runs through them.
        } else {
            // A field, a note's or comment's anchor, an object: a match stops there.
            characters.append(QChar(barrierChar));
        }
    }
    paragraph.deletedAtEnd = deleting;
}

// Rebuilds everything from m_paragraphs. For "ab" and "cd" with a page break before "cd" the
// string is a, b, break, mark, c, d, barrier: starts are 0 and 4, ends 3 and 6, and the break is
// at 2. Every paragraph adds at least its closing character, so the starts and ends strictly
// increase, which the binary searches rely on.
void StoryFlow::build()
{
    m_text.clear();
    m_starts.assign(m_paragraphs.size(), 0);
    m_ends.assign(m_paragraphs.size(), 0);
    m_breaks.clear();
    for (size_t i = 0; i < m_paragraphs.size(); ++i) {
        const Paragraph &paragraph = m_paragraphs[i];
        m_starts[i] = m_text.size();
        if (!paragraph.index)
            m_text.append(paragraph.characters);
        const Paragraph *next = i + 1 < m_paragraphs.size() ? &m_paragraphs[i + 1] : nullptr;
        // Both paragraphs must be in the same group and outside an index, with no deletion running
        // over the mark and no new page style after it. Otherwise a barrier replaces the mark and
        // no match crosses it.
        const bool joins = next && next->group == paragraph.group && !paragraph.index && !next->index
            && !paragraph.deletedAtEnd && next->breakBefore != QChar(barrierChar);
        if (joins && !next->breakBefore.isNull()) {
            // Word has the break as a character at the end of the paragraph before, where
            // LibreOffice writes it into a .docx too.
            m_breaks.push_back(m_text.size());
            m_text.append(next->breakBefore);
        }
        m_ends[i] = m_text.size();
        m_text.append(QChar(joins ? paragraphMarkChar : barrierChar));
    }
}

QString StoryFlow::plainText() const
{
    QString out;
    out.reserve(m_text.size());
    auto end = m_ends.begin();
    for (int i = 0; i < m_text.size(); ++i) {
        // The ends ascend, so one iterator keeps pace with `i`. Each paragraph's closing character
        // gives a carriage return, whether it is a mark or a barrier; this is tested before the
        // barriers are dropped.
        if (end != m_ends.end() && *end == i) {
            out.append(QLatin1Char('\r'));
            ++end;
            continue;
        }
        const ushort c = m_text.at(i).unicode();
        if (c != barrierChar && c != pageBreakChar && c != columnBreakChar)
            out.append(m_text.at(i));
    }
    return out;
}

int StoryFlow::paragraphAt(int pos) const
{
    // The last paragraph starting at or before `pos`: with starts 0 and 4, position 3 gives 0 and
    // position 4 gives 1. The result is -1 for a negative position or when there are no
    // paragraphs, so callers test for it.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    return int(after - m_starts.begin()) - 1;
}

int StoryFlow::characters(int from, int to) const
{
    // With "ab", a break and the mark, the range 0 to 4 holds four code points, one of them a
    // break, so the cursor has three steps to go.
    int count = codePoints(m_text, from, to);
    const auto first = std::lower_bound(m_breaks.begin(), m_breaks.end(), from);
    const auto last = std::lower_bound(m_breaks.begin(), m_breaks.end(), to);
    return count - int(last - first);  // a break is no character in the office
}

// The whole range must lie in a single piece; one that touches a barrier, a break or the mark, or
// runs over into the next piece, gives null. `*at` is the offset within the paragraph.
const StoryFlow::Piece *StoryFlow::pieceHolding(int pos, int length, int *at) const
{
    const int p = paragraphAt(pos);
    if (p < 0)
        return nullptr;
    const Paragraph &paragraph = m_paragraphs[size_t(p)];
    *at = pos - m_starts[size_t(p)];
    for (const Piece &piece : paragraph.pieces) {
        if (*at >= piece.at && *at + length <= piece.at + piece.length)
            return &piece;
    }
    return nullptr;
}

bool StoryFlow::withinOnePiece(int pos, int length) const
{
    int at = 0;
    return pieceHolding(pos, length, &at) != nullptr;
}

bool StoryFlow::keepsPieceStart(int pos, int length) const
{
    int at = 0;
    const Piece *piece = pieceHolding(pos, length, &at);
    // True only when at least one unit of the piece stands before the range, so that replacing the
    // range leaves the piece's beginning in place.
    return piece && at > piece->at;
}

std::vector<uno::Reference<text::XTextRange>> StoryFlow::breaksWithin(int pos, int length) const
{
    std::vector<uno::Reference<text::XTextRange>> paragraphs;
    for (auto it = std::lower_bound(m_breaks.begin(), m_breaks.end(), pos);
         it != m_breaks.end() && *it < pos + length; ++it) {
        // The break character stands at the end of one paragraph but is a property of the
        // following one, so that one's range is returned.
        const int p = paragraphAt(*it);
        if (p >= 0 && size_t(p) + 1 < m_paragraphs.size())
            paragraphs.push_back(m_paragraphs[size_t(p) + 1].range);
    }
    return paragraphs;
}

// The cursor is null when `pos` is on no paragraph or on a barrier inside one, such as a field or
// deleted text.
uno::Reference<text::XTextCursor> StoryFlow::select(int pos, int length) const
{
    uno::Reference<text::XTextCursor> cursor;
    const int p = paragraphAt(pos);
    if (p < 0)
        return cursor;
    const Paragraph &paragraph = m_paragraphs[size_t(p)];
    const int at = pos - m_starts[size_t(p)];
    if (pos >= m_starts[size_t(p)] + (paragraph.index ? 0 : paragraph.characters.size())) {
        // A break or the mark: both stand where the paragraph ends.
        cursor = paragraph.text->createTextCursorByRange(paragraph.range->getEnd());
    } else {
        // The end is exclusive, so a position where two pieces meet belongs to the later one.
        const auto piece = std::find_if(paragraph.pieces.begin(), paragraph.pieces.end(),
                                        [at](const Piece &each) { return at >= each.at && at < each.at + each.length; });
        if (piece == paragraph.pieces.end())
            return cursor;
        // Counting starts at the piece and not at the paragraph, because a barrier before it may
        // stand for any number of deleted characters.
        cursor = paragraph.text->createTextCursorByRange(piece->range->getStart());
        goRight(cursor, codePoints(paragraph.characters, piece->at, at), false);
    }
    // From here the selection grows. A break adds no step, so selecting a break with its mark
    // moves one step, into the next paragraph.
    goRight(cursor, characters(pos, pos + length), true);
    return cursor;
}

void StoryFlow::update(const std::vector<Splice> &spliced, const std::vector<int> &changed)
{
    // Back to front, so that each splice's place in its paragraph is still the one it had.
    for (auto splice = spliced.rbegin(); splice != spliced.rend(); ++splice) {
        // m_starts is left alone until build() at the end, so every position in both lists refers
        // to the old string.
        const int p = paragraphAt(splice->pos);
        if (p < 0)
            continue;
        Paragraph &paragraph = m_paragraphs[size_t(p)];
        const int at = splice->pos - m_starts[size_t(p)];
        // Writing 5 characters over 3 at offset 2 gives a delta of 2: a piece at 0 of length 6
        // grows to 8, and one at 6 moves to 8. Pieces that end at or before the splice stay as
        // they are.
        const int delta = splice->written.size() - splice->length;
        paragraph.characters.replace(at, splice->length, splice->written);
        for (Piece &piece : paragraph.pieces) {
            if (piece.at > at)
                piece.at += delta;
            else if (at < piece.at + piece.length)
                piece.length += delta;
        }
    }
    int last = -1;
    for (const int pos : changed) {
        const int p = paragraphAt(pos);
        // Positions in the same paragraph that follow each other cause one reading only.
        if (p < 0 || p == last)
            continue;
        last = p;
        // Here the pieces are fetched from the office again, replacing what the splices above
        // worked out for this paragraph.
        readPortions(m_paragraphs[size_t(p)]);
    }
    build();
}
