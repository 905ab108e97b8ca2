// Documents dropped on the mode-1 list or the mode-2 matrix, added as the add buttons add them.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/widget_common.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// The file dialog's filter "*.doc *.docx", which matches without regard to case.
bool isWordFileName(const QString &path)
{
    return path.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive);
}

} // namespace

void Widget::addDroppedDocuments(const QList<QUrl> &urls, QTableWidget *table)
{
    QStringList *saveList = table == ui->tableWidget_list1 ? &fileList1 : &fileList2;
    bool added = false;
    QStringList refused;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        const QFileInfo info(path);
        if (info.isDir()) {
            // A folder counts as 添加目录 would take it: its Word documents directly inside.
            ergodic(path, saveList);
            added = true;
        } else if (info.isFile() && isWordFileName(path)) {
            saveList->append(info.absoluteFilePath());
            added = true;
        } else {
            refused << info.fileName();
        }
    }
    // What was dropped and not taken is named, so that no file is left out in silence.
    if (refused.size() == 1)
        showStatus(QStringLiteral("未添加“%1”：不是 Word 文档（.doc、.docx）").arg(refused.first()));
    else if (!refused.isEmpty())
        showStatus(QStringLiteral("未添加 %1 个不是 Word 文档（.doc、.docx）的文件：%2")
                       .arg(refused.size())
                       .arg(refused.join(QStringLiteral("、"))));
    else
        showStatus(QString());
    // Nothing usable dropped: the tables stay exactly as they were.
    if (!added)
        return;
    if (table == ui->tableWidget_list1)
        refillDocumentTable(ui->tableWidget_list1, fileList1);
    else
        rebuildDocumentColumns(ui->tableWidget_list2, fileList2);
}
