/*
 * Counts a table's grid columns from its layout, 0 when unreadable.
 */
#include "engine/model/columns.h"

int Columns::count()
{
    TableLayout table;
    return layout(&table) ? table.columns : 0;
}
