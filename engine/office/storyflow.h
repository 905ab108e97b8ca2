#pragma once

#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>

#include <QString>

#include <vector>

// A story of a document loaded in an office, read as the .docx engine reads a story, for the same
// matcher: each paragraph's characters (a line break as lineBreakChar), then paragraphMarkChar
// where a match may run on into the next paragraph of the same text, barrierChar where it may not
// (the end of a cell, a note, a comment, a text; a table in between; a new page style). A page or
// column break before a paragraph reads as Word's character at the end of the one before. Fields,
// note and comment anchors, objects and the text of tracked deletions are barriers too. Each
// stretch of plain text keeps the office's range for it, so that a place in the text leads back
// into the document.
class StoryFlow
{
public:
    // Reads `texts` one after the other; paragraphs of tables at any depth cell by cell. With
    // `skipIndexes`, the paragraphs of an index (a table of contents and the like), which the
    // office keeps from being edited, are barriers as a whole: Word would change them, we cannot.
    static StoryFlow read(const std::vector<css::uno::Reference<css::text::XText>> &texts, bool skipIndexes);

    const QString &text() const { return m_text; }
    // The text as Range.Text gives it: paragraphs ended by '\r', barriers left out.
    QString plainText() const;
    // A cursor selecting [pos, pos + length) of text(), which holds only characters and paragraph
    // marks there (what a match takes). Placed before anything changes; the office keeps it in
    // place while the text around it is edited.
    css::uno::Reference<css::text::XTextCursor> select(int pos, int length) const;
    // The paragraphs whose break (a page or column break before them, read as Word's character at
    // the end of the paragraph before) lies in [pos, pos + length): a match taking it takes the
    // break away.
    std::vector<css::uno::Reference<css::text::XTextRange>> breaksWithin(int pos, int length) const;

private:
    // Plain text of one portion: [at, at + length) of m_text.
    struct Piece
    {
        int at;
        int length;
        css::uno::Reference<css::text::XTextRange> range;
        css::uno::Reference<css::text::XText> text;
    };
    // A paragraph mark a match may cross, at m_text[at].
    struct Mark
    {
        int at;
        css::uno::Reference<css::text::XTextRange> paragraph;
        css::uno::Reference<css::text::XText> text;
    };
    // A page or column break at m_text[at]; the office keeps it as `after`'s own, `before` is
    // the paragraph whose end it stands at.
    struct Break
    {
        int at;
        css::uno::Reference<css::text::XTextRange> before;
        css::uno::Reference<css::text::XTextRange> after;
    };
    // Characters of the office in [from, to) of m_text.
    int characters(int from, int to) const;
    void readText(const css::uno::Reference<css::text::XText> &text);
    // Reads one paragraph; false when its end lies in a tracked deletion.
    bool readParagraph(const css::uno::Reference<css::text::XTextRange> &paragraph,
                       const css::uno::Reference<css::text::XText> &text);

    QString m_text;
    std::vector<Piece> m_pieces;
    std::vector<Mark> m_marks;
    std::vector<Break> m_breaks;
    std::vector<int> m_paragraphEnds;  // where each paragraph's end lies in m_text, in order
    bool m_deleting = false;   // inside a tracked deletion
    bool m_skipIndexes = false;
};
