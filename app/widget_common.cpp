// Cells, the keyword rule, the document dialogs and the document tables, shared by the window's
// subsystems.
#include "app/widget_common.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableWidget>
#include <QTableWidgetItem>

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

void acceptPairValue(QWidget *window, QTableWidget *table, QTableWidgetItem *item)
{
    // The items placed below (and the emptied one) come back here through itemChanged and stop.
    if (item->text().isEmpty())
        return;
    const int row = table->row(item);
    if (row != 0 && cellText(table, row - 1, 0).isEmpty()) {
        QMessageBox::warning(window, QStringLiteral("警告"), QStringLiteral("上一条[被替换关键字]为空,请补充!"),
                             QMessageBox::Ok, QMessageBox::NoButton);
        // Emptied only once the box is closed.
        item->setData(Qt::DisplayRole, QString());
        return;
    }
    // Keep an empty entry row below the last pair.
    if (row == table->rowCount() - 1) {
        table->setRowCount(table->rowCount() + 1);
        const int entryRow = table->rowCount() - 1;
        for (int column = 0; column < table->columnCount(); ++column)
            table->setItem(entryRow, column, new QTableWidgetItem(QString()));
    }
}

QString dialogStartFolder(const QString &lastFolder)
{
    return lastFolder.isEmpty() ? QStringLiteral(".") : lastFolder;
}

bool chooseWordFiles(QWidget *window, QString *lastFolder, QStringList *files)
{
    QFileDialog dialog(window, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setWindowTitle(QStringLiteral("选择WORD文档:"));
    dialog.setDirectory(dialogStartFolder(*lastFolder));
    dialog.setNameFilter(QStringLiteral("Word文件(*.doc *.docx)"));
    if (dialog.exec() == 0)
        return false;
    *files = dialog.selectedFiles();
    if (!files->isEmpty())
        *lastFolder = QFileInfo(files->first()).absolutePath();
    return true;
}

bool chooseWordFolder(QWidget *window, QString *lastFolder, QString *folder)
{
    QFileDialog dialog(window, QString(), QString(), QString());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setWindowTitle(QStringLiteral("选择WORD所在目录:"));
    dialog.setDirectory(dialogStartFolder(*lastFolder));
    // Qt's folder dialog names its current folder even after Cancel: only the result counts.
    if (dialog.exec() == 0)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog that names no folder is treated like a cancelled one.
    if (chosen.isEmpty())
        return false;
    *folder = chosen.first();
    *lastFolder = *folder;
    qInfo() << *folder;
    return true;
}

void refillDocumentTable(QTableWidget *table, const QStringList &files)
{
    table->setRowCount(files.size());
    for (int i = 0; i < files.size(); ++i) {
        qInfo() << files.at(i);
        table->setItem(i, 0, new QTableWidgetItem(QFileInfo(files.at(i)).fileName()));
    }
}

void rebuildDocumentColumns(QTableWidget *table, const QStringList &files)
{
    table->setColumnCount(files.size() + 1);
    QStringList labels{QStringLiteral("关键字")};
    for (const QString &file : files) {
        qInfo() << file;
        labels.append(QFileInfo(file).fileName());
    }
    table->setHorizontalHeaderLabels(labels);
}
