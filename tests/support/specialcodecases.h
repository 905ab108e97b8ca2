#pragma once

// Word's special codes in find and replacement texts, one table of cases for every format the
// program edits: each row a paragraph (WordprocessingML), what is found, what replaces it, and
// the main text afterwards as the .docx engine's plainText() reads it.

#include <QByteArray>
#include <QString>
#include <QVector>

namespace WordXml {

// A main part with `body` and a section.
QByteArray doc(const QByteArray &body);
QByteArray run(const QByteArray &content, const QByteArray &props = QByteArray());
QByteArray t(const QByteArray &text);
QByteArray para(const QByteArray &content, const QByteArray &props = QByteArray());
QByteArray textPara(const QByteArray &text, const QByteArray &props = QByteArray());
// A table cell of fixed width, and a one-row table of two columns holding `cells`.
QByteArray cell(const QByteArray &content);
QByteArray table(const QByteArray &cells);

} // namespace WordXml

struct CodeCase
{
    QByteArray name;
    QByteArray body;
    QString find;
    QString replacement;
    QString text;        // the main text after, paragraphs joined by '\n'
    QByteArray written;  // bytes the .docx result must hold (when not empty)
};

const QVector<CodeCase> &codeCases();
