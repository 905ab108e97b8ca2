/*
 * Hands out a table cell's content as a Range, but only once the table's layout can be read; when
 * it cannot, the caller gets null.
 */
#include "engine/model/cell.h"

#include "engine/model/range.h"

Cell::Cell(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, int table, int row,
           int column)
    : TableObject(std::move(session), std::move(document), table), m_row(row), m_column(column)
{
}

QObject *Cell::range()
{
    TableLayout table;
    if (!layout(&table))
        return nullptr;
    return new Range(sessionPointer(), document(), CellAddress{tableIndex(), m_row, m_column});
}
