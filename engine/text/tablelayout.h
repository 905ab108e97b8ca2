#pragma once

#include "engine/base/status.h"
#include "engine/xml/xmlscanner.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Where a cell is: the index-th top-level table from 0, then row and column from 1 as Word counts.
struct CellAddress
{
    int table = 0;
    int row = 1;
    int column = 1;
};

// A table of a main document part as Word's Table object sees it: its rows, each a row of cells,
// and where each cell lies in the part's bytes.
struct TableLayout
{
    struct Cell
    {
        int begin = 0;            // the w:tc element's bytes
        int end = 0;
        xml::Bindings bindings;   // prefixes in scope around it, to read it alone
        bool preserveSpace = false;
        bool continuesMerge = false;  // the lower part of a vertically merged cell: no cell of its own
    };
    QVector<QVector<Cell>> rows;
    int columns = 0;              // grid columns (w:tblGrid), else the cells of the widest row

    // The top-level tables of the main part `xml`, in document order: those of the body, its
    // content controls and custom XML, not the ones nested in cells or inside text boxes (Word's
    // Document.Tables). MalformedXml when the part is not well-formed.
    static EngineStatus read(const QByteArray &xml, QVector<TableLayout> *out);

    // The text of a cell as Word's Cell.Range.Text gives it: each paragraph ending in '\r', the
    // last one's end marked "\r\a", a nested table's cells ending in "\r\a" and each of its rows
    // followed by "\r\a"; a line break inside a paragraph is '\v'.
    static QString cellText(const QByteArray &xml, const Cell &cell);
    // The same for the cell at `address` of the main part `xml`; a failure says why there is no
    // such cell.
    static EngineStatus cellText(const QByteArray &xml, const CellAddress &address, QString *out);
};
