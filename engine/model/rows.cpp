/*
 * Counts the rows in a table layout read afresh on each call, giving 0 when that read fails.
 */
#include "engine/model/rows.h"

int Rows::count()
{
    TableLayout table;
    return layout(&table) ? table.rows.size() : 0;
}
