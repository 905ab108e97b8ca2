// Documents and folders handed to the program on its command line: the desktop's "open with"
// passes the chosen files and folders as paths (or file:// addresses, for launchers that give URLs).
#include "app/widget.h"
#include "ui_widget.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

void Widget::addDocumentsFromCommandLine(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        // Only a file:// address is taken as one: a path such as "合同:2024.docx" stays a path.
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            urls.append(QUrl(argument));
            continue;
        }
        // Relative to the folder the program was started in; a folder scanned later lists its
        // documents by the absolute path a run needs, whatever the current folder is by then.
        urls.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));
    }
    // As a drop on the list of the mode in view: files by name, folders as 添加目录 takes them.
    addDroppedDocuments(urls, ui->tabWidget->currentIndex() == 1 ? ui->tableWidget_list2 : ui->tableWidget_list1);
}
