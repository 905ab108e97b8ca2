/*
 * Hands out the rows, columns and single cells of one table. Each method reads the layout first,
 * so a closed document or vanished table raises at once; the new object gets only the table's
 * index and finds the table again for itself.
 */
#include "engine/model/table.h"

#include "engine/model/cell.h"
#include "engine/model/columns.h"
#include "engine/model/rows.h"

QObject *Table::rows()
{
    TableLayout table;
    if (!layout(&table))
        return nullptr;
    return new Rows(sessionPointer(), document(), tableIndex());
}

QObject *Table::columns()
{
    TableLayout table;
    if (!layout(&table))
        return nullptr;
    return new Columns(sessionPointer(), document(), tableIndex());
}

QObject *Table::Cell(const QVariant &row, const QVariant &column)
{
    TableLayout table;
    if (!layout(&table))
        return nullptr;
    int r = 0;
    int c = 0;
    if (!readIndex(row, &r) || !readIndex(column, &c)) {
        raise(EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("单元格的行号和列号应为数字")),
              AutomationCode::TypeMismatch);
        return nullptr;
    }
    // The order matters: each bound is checked before at() uses it. The column limit is that row's
    // own cell count, so in a row of 3 cells column 4 is refused even if other rows are longer.
    if (r < 1 || r > table.rows.size() || c < 1 || c > table.rows.at(r - 1).size()
        || table.rows.at(r - 1).at(c - 1).continuesMerge) {
        raiseNoMember(QStringLiteral("第 %1 行第 %2 列的单元格").arg(row.toString(), column.toString()));
        return nullptr;
    }
    // The leading :: is needed because inside this class Cell names the method.
    return new ::Cell(sessionPointer(), document(), tableIndex(), r, c);
}
