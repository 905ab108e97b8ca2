#pragma once

#include "run/documenttask.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// What reading a mode-2 table gave: the documents of its first row and, per document, its pairs;
// or the first bad line and why.
struct KeywordMatrixRead
{
    QStringList documents;            // as written in the first row
    QVector<ReplacementPairs> pairs;  // one per document, in the rows' order
    // 1-based; 0 when the fault is not on one line.
    int line = 0;
    // Empty when the table was read.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Reads UTF-8 tab-separated rows: the first "关键字<TAB>document<TAB>document...", each further
// "keyword<TAB>replacement<TAB>...", one replacement per document (an empty one deletes the
// keyword there, as in the window's mode 2). A leading byte-order mark and "\r" before each line
// break are allowed. A line that is not UTF-8, a row with another number of cells, an empty
// keyword or document, a first row not headed "关键字", or no keyword row at all make the whole
// read fail with its line number.
KeywordMatrixRead readKeywordMatrix(const QByteArray &bytes);
