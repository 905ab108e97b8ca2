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
// into the document. Every call to the office costs a round trip, so what is read is kept per
// paragraph and only the paragraphs an edit changed are read again.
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
    // A cursor selecting [pos, pos + length) of text(), which holds only characters, breaks and
    // paragraph marks there (what a match takes). Placed before anything changes; the office
    // keeps it in place while the text before it is edited.
    css::uno::Reference<css::text::XTextCursor> select(int pos, int length) const;
    // Whether [pos, pos + length) lies in one stretch of plain text, which has one formatting.
    bool withinOnePiece(int pos, int length) const;
    // Whether an edit of [pos, pos + length) leaves the office's range of its stretch where it
    // starts: the stretch holds it whole and it does not start with the stretch (an edit there
    // carries the range's start along behind the text put in).
    bool keepsPieceStart(int pos, int length) const;
    // The paragraphs whose break (a page or column break before them, read as Word's character at
    // the end of the paragraph before) lies in [pos, pos + length): a match taking it takes the
    // break away.
    std::vector<css::uno::Reference<css::text::XTextRange>> breaksWithin(int pos, int length) const;
    // An edit inside one stretch of plain text that put `written` (plain characters) where
    // [pos, pos + length) of text() was: the office's portions stay as they were, so the text is
    // known without asking.
    struct Splice
    {
        int pos;
        int length;
        QString written;
    };
    // Takes in `spliced`, and reads again the paragraphs holding the places at `changed`, after
    // edits that each stayed inside one paragraph and split or joined none (positions of text()
    // as it was, ascending).
    void update(const std::vector<Splice> &spliced, const std::vector<int> &changed);

private:
    // Plain text of one portion: [at, at + length) of its paragraph's characters.
    struct Piece
    {
        int at;
        int length;
        css::uno::Reference<css::text::XTextRange> range;
    };
    struct Paragraph
    {
        css::uno::Reference<css::text::XTextRange> range;
        css::uno::Reference<css::text::XText> text;
        QString characters;
        std::vector<Piece> pieces;
        int group = 0;               // paragraphs of one text with nothing between them share one
        QChar breakBefore;           // pageBreakChar, columnBreakChar, barrierChar (a new page style) or none
        bool deletedAtStart = false; // it starts inside a tracked deletion
        bool deletedAtEnd = false;   // its end lies inside one
        bool index = false;          // in an index: read as a barrier
    };
    void readText(const css::uno::Reference<css::text::XText> &text);
    // Reads the portions of `paragraph`, which starts inside a tracked deletion or not.
    void readPortions(Paragraph &paragraph);
    // m_text and where each paragraph lies in it, from m_paragraphs.
    void build();
    // The stretch of plain text holding [pos, pos + length) whole, null when none does; `*at` is
    // pos within its paragraph's characters.
    const Piece *pieceHolding(int pos, int length, int *at) const;
    // The paragraph whose characters or end hold m_text[pos].
    int paragraphAt(int pos) const;
    // Characters of the office in [from, to) of m_text: breaks are none.
    int characters(int from, int to) const;

    std::vector<Paragraph> m_paragraphs;
    QString m_text;
    std::vector<int> m_starts;   // where each paragraph's characters start in m_text
    std::vector<int> m_ends;     // where its end (mark or barrier) lies
    std::vector<int> m_breaks;   // where a break character lies in m_text, in order
    bool m_skipIndexes = false;
    int m_groups = 0;
};
