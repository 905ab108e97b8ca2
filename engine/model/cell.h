#pragma once

#include "engine/model/tableobject.h"

// Word's Cell object: one cell of a table, by its row and its place in that row.
class Cell : public TableObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Range READ range)
    Q_PROPERTY(int RowIndex READ rowIndex)
    Q_PROPERTY(int ColumnIndex READ columnIndex)
public:
    Cell(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, int table, int row,
         int column);

    // The cell's content (read only).
    QObject *range();
    int rowIndex() const { return m_row; }
    int columnIndex() const { return m_column; }

private:
    int m_row;
    int m_column;
};
