// A block copied from a spreadsheet, pasted into the keyword table or the matrix.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/tabseparated.h"

#include <QTableWidget>
#include <QTableWidgetItem>

void Widget::pasteBlock(QTableWidget *table, int row, int column, const QString &text)
{
    const QList<QStringList> rows = tabSeparatedRows(text);
    for (int i = 0; i < rows.size(); ++i) {
        const int targetRow = row + i;
        // A value written into the last row grows the table through the item-changed slot, as
        // typing does; a block row of empty cells there does not, so the next row is made here.
        if (targetRow >= table->rowCount()) {
            table->setRowCount(targetRow + 1);
            for (int c = 0; c < table->columnCount(); ++c)
                table->setItem(targetRow, c, new QTableWidgetItem(QString()));
        }
        const QStringList &cells = rows.at(i);
        // Cells beyond the last column have nowhere to go: the columns are fixed or documents.
        for (int j = 0; j < cells.size() && column + j < table->columnCount(); ++j) {
            // Each value passes the same keyword rule as a typed one, box included.
            if (QTableWidgetItem *item = table->item(targetRow, column + j))
                item->setText(cells.at(j));
            else
                table->setItem(targetRow, column + j, new QTableWidgetItem(cells.at(j)));
        }
    }
}
