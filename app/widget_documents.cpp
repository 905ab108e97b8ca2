// The mode-1 document list: file and folder pickers, removal, clearing, and the folder scan.
#include "app/widget.h"
#include "ui_widget.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Rewrites every row from the list, so row i always names entry i whatever the rows held.
void refillDocumentTable(QTableWidget *table, const QStringList &files)
{
    table->setRowCount(files.size());
    for (int i = 0; i < files.size(); ++i) {
        qDebug() << files.at(i);
        table->setItem(i, 0, new QTableWidgetItem(QFileInfo(files.at(i)).fileName()));
    }
}

} // namespace

void Widget::on_pushButton_list1_Add_clicked()
{
    QFileDialog dialog(this, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setWindowTitle(QStringLiteral("选择WORD文档:"));
    dialog.setDirectory(QStringLiteral("."));
    dialog.setNameFilter(QStringLiteral("Word文件(*.doc *.docx)"));
    if (dialog.exec() == 0)
        return;
    fileList1.append(dialog.selectedFiles());
    refillDocumentTable(ui->tableWidget_list1, fileList1);
}

void Widget::on_pushButton_list1_Adds_clicked()
{
    QFileDialog dialog(this, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setWindowTitle(QStringLiteral("选择WORD所在目录:"));
    dialog.setDirectory(QStringLiteral("."));
    // Qt's folder dialog names its current folder even after Cancel: only the result counts.
    if (dialog.exec() == 0)
        return;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog that names no folder is treated like a cancelled one.
    if (chosen.isEmpty())
        return;
    const QString folder = chosen.first();
    qDebug() << folder;
    ergodic(folder, &fileList1);
    refillDocumentTable(ui->tableWidget_list1, fileList1);
}

void Widget::on_pushButton_list1_Remove_clicked()
{
    const int row = ui->tableWidget_list1->currentRow();
    if (row != -1) {
        ui->tableWidget_list1->removeRow(row);
        // The empty row left by Clear has no entry of its own.
        if (row >= 0 && row < fileList1.size())
            fileList1.removeAt(row);
    }
    if (ui->tableWidget_list1->rowCount() == 0)
        on_pushButton_list1_Clear_clicked();
}

void Widget::on_pushButton_list1_Clear_clicked()
{
    ui->tableWidget_list1->setRowCount(1);
    ui->tableWidget_list1->setItem(0, 0, new QTableWidgetItem(QString()));
    fileList1.clear();
}

void Widget::ergodic(QString path, QStringList *saveList)
{
    // QDir's defaults: no hidden entries, names in order without regard to case.
    const QFileInfoList entries = QDir(path).entryInfoList();
    for (const QFileInfo &entry : entries) {
        // Folders are skipped, never entered; a link counts as what it points to.
        if (!entry.isFile())
            continue;
        const QString filePath = entry.filePath();
        if (filePath.right(4) == QLatin1String(".doc") || filePath.right(5) == QLatin1String(".docx"))
            saveList->append(filePath);
    }
}
