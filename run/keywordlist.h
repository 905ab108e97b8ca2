#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

using KeywordPairs = QVector<QPair<QString, QString>>;

// What reading a keyword list gave: the pairs, or the first bad line and why.
struct KeywordListRead
{
    KeywordPairs pairs;
    // 1-based; 0 when the fault is not on one line (an empty file).
    int line = 0;
    // Empty when the list was read.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// The lines of a UTF-8 text file as the list readers take them: a leading byte-order mark dropped,
// the line break after the last line starting no line of its own. Each line is still bytes, so
// that a reader meets a line that is not UTF-8 where it stands among its other faults.
QList<QByteArray> textFileLines(const QByteArray &bytes);
// One such line as text, a "\r" before its break dropped; false when it is not UTF-8.
bool decodeTextFileLine(const QByteArray &raw, QString *line);

// Reads UTF-8 lines "keyword<TAB>replacement" (a leading byte-order mark and "\r" before each
// line break are allowed). A line that is not UTF-8, has no tab or more than one, or an empty
// keyword makes the whole read fail with its line number and no pairs; so does an empty file.
KeywordListRead readKeywordList(const QByteArray &bytes);

// The pairs as UTF-8 lines "keyword<TAB>replacement\n". A pair that could not be read back as
// written (empty keyword, a tab or line break inside a text) gives an empty array and its
// 1-based index in *badPair.
QByteArray writeKeywordList(const KeywordPairs &pairs, int *badPair);
