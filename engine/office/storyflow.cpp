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
        if (!(text.at(i).isLowSurrogate() && i > from && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

void goRight(const uno::Reference<text::XTextCursor> &cursor, int count, bool expand)
{
    while (count > 0) {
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
        values = properties->getPropertyValues(names);
    } catch (const lang::DisposedException &) {
        throw;
    } catch (const uno::RuntimeException &) {
        return QChar();  // a shape's paragraph: no breaks there
    }
    if (values.getLength() != 2)
        return QChar();
    rtl::OUString pageStyle;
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
    return flow;
}

void StoryFlow::readText(const uno::Reference<text::XText> &text)
{
    const uno::Reference<container::XEnumerationAccess> access(text, uno::UNO_QUERY);
    if (!access.is())
        return;
    const uno::Reference<container::XEnumeration> elements = access->createEnumeration();
    // The mark of the paragraph before, while the next element may still turn out to be a
    // paragraph it can join.
    int openMark = -1;
    uno::Reference<text::XTextRange> openParagraph;
    auto closeMark = [&](bool joinable) {
        if (openMark < 0)
            return;
        if (joinable) {
            m_text[openMark] = QChar(paragraphMarkChar);
            m_marks.push_back(Mark{openMark, openParagraph, text});
        }
        openMark = -1;
        openParagraph.clear();
    };
    m_deleting = false;
    while (elements->hasMoreElements()) {
        const uno::Any element = elements->nextElement();
        const uno::Reference<text::XTextTable> table(element, uno::UNO_QUERY);
        if (table.is()) {
            closeMark(false);
            const uno::Sequence<rtl::OUString> cells = table->getCellNames();
            for (const rtl::OUString &name : cells) {
                const uno::Reference<text::XText> cell(table->getCellByName(name), uno::UNO_QUERY);
                if (cell.is())
                    readText(cell);
            }
            continue;
        }
        const uno::Reference<text::XTextRange> paragraph(element, uno::UNO_QUERY);
        if (!paragraph.is())
            continue;
        if (m_skipIndexes && inIndex(paragraph)) {
            closeMark(false);
            m_text.append(QChar(barrierChar));
            m_paragraphEnds.push_back(m_text.size() - 1);
            continue;
        }
        const QChar breakBefore = breakCharacterBefore(paragraph);
        if (breakBefore == QChar(barrierChar)) {
            closeMark(false);
        } else if (!breakBefore.isNull() && openMark >= 0) {
            // Word has the break as a character at the end of the paragraph before, where
            // LibreOffice writes it into a .docx too.
            m_text.insert(openMark, breakBefore);
            m_breaks.push_back(Break{openMark, openParagraph, paragraph});
            m_paragraphEnds.back() = ++openMark;
        }
        closeMark(true);
        const bool endsLive = readParagraph(paragraph, text);
        m_text.append(QChar(barrierChar));
        m_paragraphEnds.push_back(m_text.size() - 1);
        if (endsLive) {
            openMark = m_text.size() - 1;
            openParagraph = paragraph;
        }
    }
    closeMark(false);
}

bool StoryFlow::readParagraph(const uno::Reference<text::XTextRange> &paragraph, const uno::Reference<text::XText> &text)
{
    const uno::Reference<container::XEnumerationAccess> access(paragraph, uno::UNO_QUERY);
    if (!access.is()) {
        m_text.append(QChar(barrierChar));
        return true;
    }
    const uno::Reference<container::XEnumeration> portions = access->createEnumeration();
    while (portions->hasMoreElements()) {
        const uno::Reference<text::XTextRange> portion(portions->nextElement(), uno::UNO_QUERY);
        const uno::Reference<beans::XPropertySet> properties(portion, uno::UNO_QUERY);
        if (!portion.is() || !properties.is())
            continue;
        rtl::OUString type;
        properties->getPropertyValue("TextPortionType") >>= type;
        if (type == "Text") {
            if (m_deleting) {
                if (m_text.isEmpty() || m_text.back().unicode() != barrierChar)
                    m_text.append(QChar(barrierChar));
                continue;
            }
            QString characters = toQString(portion->getString());
            characters.replace(QLatin1Char('\n'), QChar(lineBreakChar));
            m_pieces.push_back(Piece{m_text.size(), characters.size(), portion, text});
            m_text.append(characters);
        } else if (type == "Redline") {
            rtl::OUString kind;
            bool start = false;
            bool collapsed = false;
            properties->getPropertyValue("RedlineType") >>= kind;
            properties->getPropertyValue("IsStart") >>= start;
            properties->getPropertyValue("IsCollapsed") >>= collapsed;
            if (kind == "Delete" && !collapsed)
                m_deleting = start;
        } else if (type == "Bookmark" || type == "ReferenceMark" || type == "DocumentIndexMark"
                   || type == "SoftPageBreak") {
            // Marks between characters: a match runs through them.
        } else {
            // A field, a note's or comment's anchor, an object: a match stops there.
            m_text.append(QChar(barrierChar));
        }
    }
    return !m_deleting;
}

QString StoryFlow::plainText() const
{
    QString out;
    out.reserve(m_text.size());
    auto end = m_paragraphEnds.begin();
    for (int i = 0; i < m_text.size(); ++i) {
        if (end != m_paragraphEnds.end() && *end == i) {
            out.append(QLatin1Char('\r'));
            ++end;
            continue;
        }
        const ushort c = m_text.at(i).unicode();
        if (c != barrierChar)
            out.append(m_text.at(i));
    }
    return out;
}

int StoryFlow::characters(int from, int to) const
{
    int count = codePoints(m_text, from, to);
    for (const Break &each : m_breaks) {
        if (each.at >= from && each.at < to)
            --count;  // not a character in the office
    }
    return count;
}

std::vector<uno::Reference<text::XTextRange>> StoryFlow::breaksWithin(int pos, int length) const
{
    std::vector<uno::Reference<text::XTextRange>> paragraphs;
    for (const Break &each : m_breaks) {
        if (each.at >= pos && each.at < pos + length)
            paragraphs.push_back(each.after);
    }
    return paragraphs;
}

uno::Reference<text::XTextCursor> StoryFlow::select(int pos, int length) const
{
    uno::Reference<text::XTextCursor> cursor;
    const ushort c = m_text.at(pos).unicode();
    if (c == paragraphMarkChar || c == pageBreakChar || c == columnBreakChar) {
        // Both stand where the paragraph ends; a break is no character there.
        const auto mark = std::lower_bound(m_marks.begin(), m_marks.end(), pos,
                                           [](const Mark &m, int at) { return m.at < at; });
        if (mark == m_marks.end() || (c == paragraphMarkChar && mark->at != pos))
            return cursor;
        if (c != paragraphMarkChar && std::none_of(m_breaks.begin(), m_breaks.end(), [pos](const Break &b) { return b.at == pos; }))
            return cursor;
        cursor = mark->text->createTextCursorByRange(mark->paragraph->getEnd());
    } else {
        auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), pos,
                                      [](int at, const Piece &p) { return at < p.at; });
        if (piece == m_pieces.begin())
            return cursor;
        --piece;
        if (pos >= piece->at + piece->length)
            return cursor;
        cursor = piece->text->createTextCursorByRange(piece->range->getStart());
        goRight(cursor, codePoints(m_text, piece->at, pos), false);
    }
    goRight(cursor, characters(pos, pos + length), true);
    return cursor;
}
