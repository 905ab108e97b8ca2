// The mode-1 document list: file and folder pickers, removal, clearing, and the folder scan.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/widget_common.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

void Widget::on_pushButton_list1_Add_clicked()
{
    QStringList files;
    if (!chooseWordFiles(this, &lastFolder, &files))
        return;
    fileList1.append(files);
    refillDocumentTable(ui->tableWidget_list1, fileList1);
}

void Widget::on_pushButton_list1_Adds_clicked()
{
    QString folder;
    if (!chooseWordFolder(this, &lastFolder, &folder))
        return;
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
    if (fileList1.size() > 5 && !confirmClearing(QStringLiteral("列表中的 %1 个文档").arg(fileList1.size())))
        return;
    ui->tableWidget_list1->setRowCount(1);
    ui->tableWidget_list1->setItem(0, 0, new QTableWidgetItem(QString()));
    fileList1.clear();
}

void Widget::ergodic(QString path, QStringList *saveList)
{
    // QDir's defaults: no hidden entries, names in order without regard to case.
    const QFileInfoList entries = QDir(path).entryInfoList();
    for (const QFileInfo &entry : entries) {
        // Folders come below, when asked for; a link counts as what it points to.
        if (!entry.isFile())
            continue;
        // Word's owner file "~$NAME.doc" beside a document Word has open is no document (LibreOffice's
        // ".~lock.NAME#" is hidden and ends otherwise).
        if (entry.fileName().startsWith(QLatin1String("~$")))
            continue;
        // As the file dialog's filter and a drop take them: .DOC and .Docx too.
        const QString filePath = entry.filePath();
        if (filePath.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive)
            || filePath.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive))
            saveList->append(filePath);
    }
    // With 包含子文件夹, each subfolder's documents follow, in name order, at any depth; a linked
    // folder is not entered, as it may lead back up.
    if (!subfoldersBox->isChecked())
        return;
    const QFileInfoList folders = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        if (!folder.isSymLink())
            ergodic(folder.filePath(), saveList);
    }
}
