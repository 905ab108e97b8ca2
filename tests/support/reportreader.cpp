/*
 * Reads a report dialog through its child widgets and presses its buttons, finding each widget by
 * object name. readReport copies what it finds into a ReportContents, so the result is a snapshot:
 * after clickUndo or any other change the dialog must be read again. A missing widget leaves its
 * field at the default instead of failing the read.
 */
#include "support/reportreader.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QBrush>
#include <QFont>
#include <QTreeView>
#include <QWidget>

ReportContents readReport(QWidget *dialog)
{
    ReportContents contents;
    // A null or differently named widget gives the default contents, with found still false, so
    // test found before using the rest.
    if (!dialog || dialog->objectName() != QLatin1String("dialog_report"))
        return contents;
    contents.found = true;
    contents.title = dialog->windowTitle();
    contents.frame = dialog->frameGeometry();
    if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("label_summary")))
        contents.summary = label->text();
    if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("label_backup")))
        contents.backupNote = label->text();
    if (auto *undo = dialog->findChild<QPushButton *>(QStringLiteral("pushButton_undo")))
        contents.undoEnabled = undo->isEnabled();
    if (auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeWidget_report"))) {
        contents.scrollMaximum = tree->verticalScrollBar()->maximum();
        const QAbstractItemModel *model = tree->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex document = model->index(i, 0);
            ReportRow row;
            row.document = document.data().toString();
            row.result = model->index(i, 1).data().toString();
            // A row without these roles yields a default QFont (not bold) and QBrush (NoBrush),
            // and so counts as plain.
            row.standsOut = document.data(Qt::FontRole).value<QFont>().bold()
                            || document.data(Qt::BackgroundRole).value<QBrush>().style() != Qt::NoBrush;
            // Child rows hang under column 0 of the document row.
            for (int c = 0; c < model->rowCount(document); ++c)
                row.keywords << model->index(c, 0, document).data().toString() + QLatin1Char('|')
                                    + model->index(c, 1, document).data().toString();
            contents.rows << row;
        }
    }
    return contents;
}

bool clickUndo(QWidget *dialog)
{
    auto *undo = dialog ? dialog->findChild<QPushButton *>(QStringLiteral("pushButton_undo")) : nullptr;
    // click() does nothing on a disabled button, so without this test the function would report a
    // click that had no effect.
    if (!undo || !undo->isEnabled())
        return false;
    undo->click();
    return true;
}

bool closeReport(QWidget *dialog)
{
    auto *close = dialog ? dialog->findChild<QPushButton *>(QStringLiteral("pushButton_close")) : nullptr;
    if (!close)
        return false;
    close->click();
    return true;
}
