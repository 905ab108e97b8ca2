#pragma once

// Documents with a keyword in each kind of story (headers and footers, notes, comments, text
// boxes), written as .docx parts: one table of cases for every format the program edits.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

using Parts = QMap<QString, QByteArray>;

namespace StoryFixture {

// A paragraph holding `text`.
QByteArray p(const QByteArray &text);
// A paragraph holding `before` and then "KEY" in three runs of different formatting.
QByteArray splitKey(const QByteArray &before);
// A part whose root element is w:`root`, with every namespace the fixtures use.
QByteArray header(const QByteArray &root, const QByteArray &content);
// A VML text box (Word's older shape), anchored in a paragraph.
QByteArray vmlTextBox(const QByteArray &text);
// A text box as Word 2010 and later write it: the DrawingML shape, and its VML copy.
QByteArray alternateTextBox(const QByteArray &text);
// The foot- or endnotes part: the separators (holding "KEY" a reader never sees) and note 1.
QByteArray notes(const QByteArray &kind, const QByteArray &real);
// A paragraph referring to note 1 of `kind`.
QByteArray noteReference(const QByteArray &kind);
QByteArray sectPr(const QByteArray &references);
QByteArray ref(const char *kind, const char *type, const char *part);

// One row of the table: a document with the keyword where the row says, how many times the
// scope finds it, and what a reader of every story sees afterwards.
struct Case
{
    Parts parts;
    int inStories = 0;      // occurrences outside the main text (text box copies once)
    int inMain = 0;
    QStringList expected;   // texts LibreOffice shows somewhere after the replacement
};

Case caseFor(const QString &name);
// The rows' names, in order.
const QStringList &caseNames();

} // namespace StoryFixture
