// Saving the mode-1 keyword table to a keyword list file and loading it back.
#include "app/widget.h"
#include "ui_widget.h"

#include "run/keywordlist.h"
#include "app/widget_common.h"
#include "run/fileerror.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <cerrno>

namespace {

// Moves the mode-1 keyword table to a list file and back. Saving gathers the filled rows, has them
// turned into bytes, and asks for a path only once that has worked. Loading asks for a path and
// hands it to a second step, which reads and checks the whole file before it changes the table.
// Both directions share the folder last used for lists, and remember a list only after it was
// written or loaded. Failures end in the same warning box.
const QString listFilter = QStringLiteral("关键字列表(*.txt *.tsv);;所有文件(*)");

void warn(QWidget *window, const QString &text)
{
    QMessageBox::warning(window, QStringLiteral("警告"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

// "无法保存关键字列表“a.txt”：磁盘空间不足。": the system's reason in the user's words, never Qt's
// own English text.
QString listFileFailure(const QString &what, const QString &path, const QString &why)
{
    // Both values go in through a single arg() call, so a file name that itself contains "%1" or
    // "%2" is not filled in a second time.
    const QString head = QStringLiteral("%1“%2”").arg(what, QFileInfo(path).fileName());
    return why.isEmpty() ? head + QChar(0x3002) : QStringLiteral("%1：%2。").arg(head, why);
}

} // namespace

void Widget::saveKeywordList()
{
    QTableWidget *table = ui->tableWidget_key;
    KeywordPairs pairs;
    // Table row of each collected pair, since skipped empty rows shift the numbering. With rows 0
    // and 2 filled and row 1 empty, a badPair of 2 gives rows.at(1) = 2, and the message names row
    // 3.
    QVector<int> rows;
    // The entry row is never a pair; rows left wholly empty carry nothing worth keeping.
    for (int i = 0; i < table->rowCount() - 1; ++i) {
        const QString keyword = cellText(table, i, 0);
        const QString replacement = cellText(table, i, 1);
        if (keyword.isEmpty() && replacement.isEmpty())
            continue;
        pairs.append(qMakePair(keyword, replacement));
        rows.append(i);
    }
    if (pairs.isEmpty()) {
        warn(this, QStringLiteral("关键字表格为空,没有可保存的关键字!"));
        return;
    }
    int badPair = 0;
    const QByteArray bytes = writeKeywordList(pairs, &badPair);
    if (badPair != 0) {
        warn(this, QStringLiteral("第%1行的被替换关键字为空,或含有制表符、换行,无法保存为关键字列表!")
                       .arg(rows.at(badPair - 1) + 1));
        return;
    }

    QFileDialog dialog(this, QStringLiteral("保存关键字列表"), dialogStartFolder(lastListFolder), listFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() == 0 || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    lastListFolder = QFileInfo(path).absolutePath();

    // Written beside and renamed over, so a failed save leaves an older list whole.
    QSaveFile file(path);
    // Cleared first, so that a value left by an earlier call is not reported as the reason for
    // this failure.
    errno = 0;
    // commit() is reached only after a complete write; on a failure before it, QSaveFile discards
    // its temporary file when it is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        warn(this, listFileFailure(QStringLiteral("无法保存关键字列表"), path, fileErrorPhrase(file.error(), errno)));
        return;
    }
    rememberKeywordList(path);
}

void Widget::loadKeywordList()
{
    QFileDialog dialog(this, QStringLiteral("载入关键字列表"), dialogStartFolder(lastListFolder), listFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == 0 || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    lastListFolder = QFileInfo(path).absolutePath();
    loadKeywordListFrom(path);
}

void Widget::loadKeywordListFrom(const QString &path)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        warn(this, listFileFailure(QStringLiteral("无法打开关键字列表"), path, fileErrorPhrase(file.error(), errno)));
        return;
    }
    // Parsed in full before the table is touched, so a faulty list leaves the present pairs in
    // place.
    const KeywordListRead read = readKeywordList(file.readAll());
    if (!read.ok()) {
        const QString fault = read.line > 0 ? QStringLiteral("关键字列表第%1行%2").arg(read.line).arg(read.error) : read.error;
        warn(this, fault + QStringLiteral(",未载入任何内容!"));
        return;
    }

    // The list replaces the table's pairs; an empty entry row follows them as always.
    QTableWidget *table = ui->tableWidget_key;
    const int count = read.pairs.size();
    // One row more than there are pairs: two pairs give three rows, with row 2 as the entry row.
    // Surplus rows of a longer old table go here. An empty list leaves just the entry row.
    table->setRowCount(count + 1);
    for (int i = 0; i < count; ++i) {
        table->setItem(i, 0, new QTableWidgetItem(read.pairs.at(i).first));
        table->setItem(i, 1, new QTableWidgetItem(read.pairs.at(i).second));
    }
    table->setItem(count, 0, new QTableWidgetItem(QString()));
    table->setItem(count, 1, new QTableWidgetItem(QString()));
    rememberKeywordList(path);
}
