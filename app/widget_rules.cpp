// The mode-1 replacement pairs: the keyword table and its conversion to and from text style.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/widget_common.h"

#include <QDebug>
#include <QMessageBox>

// Keeps the mode-1 pairs in two forms, a table on page 0 and two text boxes on page 1, and
// converts when the user changes the page. Lines pair up by number: line i of both boxes is row i
// of the table. The table's last row is an entry row, left out of counts and conversions. A
// conversion that cannot be made puts the old page back, and handleTabChange keeps that switch
// from converting in turn.
void Widget::on_tableWidget_key_itemChanged(QTableWidgetItem *item)
{
    acceptPairValue(this, ui->tableWidget_key, item);
}

void Widget::on_pushButton_key_Clear_clicked()
{
    QTableWidget *table = ui->tableWidget_key;
    int pairs = 0;
    for (int i = 0; i < table->rowCount() - 1; ++i)
        pairs += cellText(table, i, 0).isEmpty() && cellText(table, i, 1).isEmpty() ? 0 : 1;
    // Five filled rows are cleared without asking, six bring the question. A row counts as soon as
    // either of its cells holds text.
    if (pairs > 5 && !confirmClearing(QStringLiteral("表格中的 %1 个关键字").arg(pairs)))
        return;
    table->setRowCount(1);
    table->setItem(0, 0, new QTableWidgetItem(QString()));
    table->setItem(0, 1, new QTableWidgetItem(QString()));
}

void Widget::on_pushButton_key_Remove_clicked()
{
    QTableWidget *table = ui->tableWidget_key;
    const int row = table->currentRow();
    if (row != -1)
        table->removeRow(row);
    // Without any row there would be nowhere to type. Clearing puts one empty entry row back, and
    // asks nothing since it counts no pairs.
    if (table->rowCount() == 0)
        on_pushButton_key_Clear_clicked();
}

void Widget::on_tabWidget_2_currentChanged(int index)
{
    // Set just before this slot switches the page back itself: that nested call only re-arms.
    if (!handleTabChange) {
        handleTabChange = true;
        return;
    }
    QTableWidget *table = ui->tableWidget_key;
    if (index == 0) {
        const QString keywordText = ui->plainTextEdit_s1->toPlainText();
        // Empty text leaves the table's pairs as they are.
        if (keywordText.isEmpty())
            return;
        // Empty lines are kept so that later lines do not slip against their partners: "a", an
        // empty line and "b" make three rows. A newline at the very end adds an empty line too.
        const QStringList keywords = keywordText.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        const QStringList replacements = ui->plainTextEdit_s2->toPlainText().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        qInfo() << keywords.size() << replacements.size();
        if (keywords.size() != replacements.size()) {
            // The switch below calls this slot again before it returns, so the flag has to be down
            // first. Otherwise the nested call would write the table's old pairs over the text
            // just refused. The start button's handler recognises the refusal by the page being 1
            // again.
            handleTabChange = false;
            ui->tabWidget_2->setCurrentIndex(1);
            QMessageBox::warning(this, QStringLiteral("警告!"),
                                 QStringLiteral("关键字文本与预替换内容文本数量不相同,请检查!（关键字 %1 行，预替换内容 %2 行）")
                                     .arg(keywords.size()).arg(replacements.size()),
                                 QMessageBox::Ok, QMessageBox::NoButton);
            return;
        }
        handleTabChange = true;
        const int count = keywords.size();
        // The entry row below the pairs keeps whatever it held.
        table->setRowCount(count + 1);
        for (int i = 0; i < count; ++i) {
            qInfo() << keywords.at(i) << replacements.at(i);
            table->setItem(i, 0, new QTableWidgetItem(keywords.at(i)));
            table->setItem(i, 1, new QTableWidgetItem(replacements.at(i)));
        }
    } else if (index == 1) {
        const int rows = table->rowCount();
        if (rows <= 1)
            return;
        if (cellText(table, rows - 2, 0).isEmpty()) {
            handleTabChange = false;
            ui->tabWidget_2->setCurrentIndex(0);
            QMessageBox::warning(this, QStringLiteral("警告!"), QStringLiteral("关键字与预替换内容数量不相同,请检查!"),
                                 QMessageBox::Ok, QMessageBox::NoButton);
            return;
        }
        handleTabChange = true;
        QString keywordText;
        QString replacementText;
        for (int i = 0; i <= rows - 2; ++i) {
            keywordText += cellText(table, i, 0);
            replacementText += cellText(table, i, 1);
            // Newlines go between rows, not after the last: three pairs give two newlines, which
            // split back into three lines.
            if (i < rows - 2) {
                keywordText += QLatin1Char('\n');
                replacementText += QLatin1Char('\n');
            }
        }
        ui->plainTextEdit_s1->setPlainText(keywordText);
        ui->plainTextEdit_s2->setPlainText(replacementText);
    }
}
