#pragma once

#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>

// Each row of `table` as its cells' texts joined by "|"; a cell without an item shows as `noItem`.
inline QStringList tableRows(const QTableWidget *table, const QString &noItem)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            cells.append(item ? item->text() : noItem);
        }
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}
