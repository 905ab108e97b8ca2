// The batch run: assembling one task per document, handing them to a run, showing its progress.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/reportdialog.h"
#include "app/widget_common.h"
#include "run/replacementrun.h"
#include "run/runbackup.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableWidget>
#include <QTableWidgetItem>

void Widget::on_pushButton_ClearAll_clicked()
{
    on_pushButton_list1_Clear_clicked();
    on_pushButton_key_Clear_clicked();
    on_pushButton_list2_Clear_clicked();
    // Left filled, the text style would carry the cleared pairs back into the table as soon as
    // the user looks at it and returns.
    ui->plainTextEdit_s1->clear();
    ui->plainTextEdit_s2->clear();
}

void Widget::on_pushButton_replace_clicked()
{
    if (report)
        report->close();
    ui->pushButton_replace->setEnabled(false);
    ui->pushButton_ClearAll->setEnabled(false);
    ui->pushButton_replace->setText(QStringLiteral("开始替换【替换中...】"));

    QVector<DocumentTask> tasks;
    if (ui->tabWidget->currentIndex() == 0) {
        if (fileList1.isEmpty()) {
            refuseRun(QStringLiteral("警告"), QStringLiteral("word文件列表为空,请添加word文件到列表!"));
            return;
        }
        ui->tabWidget_2->setCurrentIndex(0);
        // The text style's conversion refused the switch when its page is current again.
        if (ui->tabWidget_2->currentIndex() != 0) {
            refuseRun(QStringLiteral("警告!"), QStringLiteral("关键字与预替换内容数量不相同,请检查!"));
            return;
        }
        if (ui->tableWidget_key->rowCount() <= 1) {
            refuseRun(QStringLiteral("警告!"), QStringLiteral("无替换内容，请填写!"));
            return;
        }
        ReplacementPairs pairs;
        qInfo() << ui->tableWidget_key->rowCount();
        for (int i = 0; i < ui->tableWidget_key->rowCount() - 1; ++i) {
            const QString keyword = cellText(ui->tableWidget_key, i, 0);
            const QString replacement = cellText(ui->tableWidget_key, i, 1);
            qInfo() << keyword << replacement;
            pairs.append(qMakePair(keyword, replacement));
        }
        for (const QString &path : qAsConst(fileList1))
            tasks.append(DocumentTask{path, pairs});
    } else if (ui->tabWidget->currentIndex() == 1) {
        if (fileList2.isEmpty()) {
            refuseRun(QStringLiteral("警告"), QStringLiteral("word文件列表为空,请添加word文件到列表!"));
            return;
        }
        for (int k = 0; k < fileList2.size(); ++k) {
            ReplacementPairs pairs;
            for (int i = 0; i < ui->tableWidget_list2->rowCount() - 1; ++i)
                pairs.append(qMakePair(cellText(ui->tableWidget_list2, i, 0), cellText(ui->tableWidget_list2, i, k + 1)));
            tasks.append(DocumentTask{fileList2.at(k), pairs});
        }
    }

    applyStoryScope(&tasks);
    if (!confirmRun(tasks)) {
        returnToIdle();
        return;
    }

    closeAfterRun = false;
    runReported = false;
    run = std::make_unique<ReplacementRun>(tasks, RunBackup::defaultRoot());
    connect(run.get(), &ReplacementRun::progressed, this, [this](int finished, int total) {
        ui->pushButton_replace->setText(QStringLiteral("开始替换【%1/%2】").arg(finished).arg(total));
    });
    connect(run.get(), &ReplacementRun::finished, this, &Widget::finishRun);
    run->start();
}

void Widget::refuseRun(const QString &title, const QString &text)
{
    QMessageBox::warning(this, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    returnToIdle();
}

void Widget::returnToIdle()
{
    ui->pushButton_replace->setText(QStringLiteral("开始替换"));
    ui->pushButton_replace->setEnabled(true);
    ui->pushButton_ClearAll->setEnabled(true);
}

void Widget::finishRun()
{
    ui->pushButton_replace->setText(QStringLiteral("开始替换【替换完成!】"));
    ui->pushButton_replace->setEnabled(true);
    ui->pushButton_ClearAll->setEnabled(true);
    runReported = true;
    report = new ReportDialog(run->outcomes(), run->backup(), run->backupError(), this);
    report->setAttribute(Qt::WA_DeleteOnClose);
    if (closeAfterRun) {
        // The user asked to quit: once the report has been read, the window goes.
        connect(report.data(), &QDialog::finished, this,
                [this] { QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection); });
    }
    report->open();
}
