#include "engine/office/storyflow.h"

#include "engine/office/unostring.h"
#include "engine/text/paragraph.h"
#include "engine/text/specialcode.h"

#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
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

uno::Reference<text::XTextCursor> StoryFlow::select(int pos, int length) const
{
    uno::Reference<text::XTextCursor> cursor;
    if (m_text.at(pos).unicode() == paragraphMarkChar) {
        const auto mark = std::lower_bound(m_marks.begin(), m_marks.end(), pos,
                                           [](const Mark &m, int at) { return m.at < at; });
        if (mark == m_marks.end() || mark->at != pos)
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
    goRight(cursor, codePoints(m_text, pos, pos + length), true);
    return cursor;
}
