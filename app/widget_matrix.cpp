// The mode-2 matrix: one row per keyword, one column per document.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/widget_common.h"

#include <QDebug>
#include <QFileInfo>

// Keeps the mode-2 matrix and its document list in step: column 0 holds the keywords, and column
// k+1 belongs to entry k of fileList2. Adding appends to the list and then rebuilds the columns
// from it, while removing a column also drops its entry. Cell edits go through the keyword rule
// shared with the other pair table. Removing the last row or column ends in the clear step, which
// sets up a single empty entry row again.
void Widget::on_tableWidget_list2_itemChanged(QTableWidgetItem *item)
{
    acceptPairValue(this, ui->tableWidget_list2, item);
}

void Widget::on_pushButton_list2_Add_clicked()
{
    QStringList files;
    if (!chooseWordFiles(this, &lastFolder, &files))
        return;
    fileList2.append(files);
    rebuildDocumentColumns(ui->tableWidget_list2, fileList2);
}

void Widget::on_pushButton_list2_Adds_clicked()
{
    QString folder;
    if (!chooseWordFolder(this, &lastFolder, &folder))
        return;
    ergodic(folder, &fileList2);
    rebuildDocumentColumns(ui->tableWidget_list2, fileList2);
}

void Widget::on_pushButton_list2_RemoveRow_clicked()
{
    QTableWidget *table = ui->tableWidget_list2;
    const int row = table->currentRow();
    if (row != -1)
        table->removeRow(row);
    if (table->rowCount() == 0)
        on_pushButton_list2_Clear_clicked();
}

void Widget::on_pushButton_list2_RemoveColumn_clicked()
{
    QTableWidget *table = ui->tableWidget_list2;
    const int column = table->currentColumn();
    if (column != -1) {
        table->removeColumn(column);
        // Column 3, for example, shows entry 2.
        if (column >= 1 && column <= fileList2.size()) {
            fileList2.removeAt(column - 1);
        } else if (column == 0 && !fileList2.isEmpty()) {
            // The first document's column has moved into the keyword column's place; dropping
            // its entry keeps column k+1 on entry k.
            fileList2.removeAt(0);
        }
    }
    if (table->columnCount() == 0)
        on_pushButton_list2_Clear_clicked();
}

void Widget::on_pushButton_list2_Clear_clicked()
{
    QTableWidget *table = ui->tableWidget_list2;
    int keywords = 0;
    // The last row is the entry row and is not counted. Three documents and three keywords make
    // six and bring the question; five in total are cleared without asking.
    for (int i = 0; i < table->rowCount() - 1; ++i)
        keywords += cellText(table, i, 0).isEmpty() ? 0 : 1;
    if (fileList2.size() + keywords > 5
        && !confirmClearing(QStringLiteral("方式2中的 %1 个文档和 %2 个关键字").arg(fileList2.size()).arg(keywords)))
        return;
    table->setRowCount(1);
    // Column 0 keeps the header label it had.
    table->setColumnCount(1);
    fileList2.clear();
    // Replaces the old keyword still held by the one cell that is left. The new item comes back
    // through itemChanged, where its empty text ends the check at once.
    table->setItem(0, 0, new QTableWidgetItem());
}
