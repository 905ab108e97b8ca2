#include "support/reportreader.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWidget>

ReportContents readReport(QWidget *dialog)
{
    ReportContents contents;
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
    if (auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("treeWidget_report"))) {
        contents.scrollMaximum = tree->verticalScrollBar()->maximum();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = tree->topLevelItem(i);
            ReportRow row;
            row.document = item->text(0);
            row.result = item->text(1);
            row.standsOut = item->font(0).bold() || item->background(0).style() != Qt::NoBrush;
            for (int c = 0; c < item->childCount(); ++c)
                row.keywords << item->child(c)->text(0) + QLatin1Char('|') + item->child(c)->text(1);
            contents.rows << row;
        }
    }
    return contents;
}

bool clickUndo(QWidget *dialog)
{
    auto *undo = dialog ? dialog->findChild<QPushButton *>(QStringLiteral("pushButton_undo")) : nullptr;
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
