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

#include <utility>

void Widget::on_pushButton_ClearAll_clicked()
{
    int documents = fileList1.size() + fileList2.size();
    int pairs = 0;
    for (int i = 0; i < ui->tableWidget_key->rowCount() - 1; ++i)
        pairs += cellText(ui->tableWidget_key, i, 0).isEmpty() ? 0 : 1;
    for (int i = 0; i < ui->tableWidget_list2->rowCount() - 1; ++i)
        pairs += cellText(ui->tableWidget_list2, i, 0).isEmpty() ? 0 : 1;
    if (documents + pairs > 5 && !confirmClearing(QStringLiteral("全部 %1 个文档和 %2 个关键字").arg(documents).arg(pairs)))
        return;
    // Asked once for the whole: the lists' own buttons would each ask again.
    clearingAll = true;
    on_pushButton_list1_Clear_clicked();
    on_pushButton_key_Clear_clicked();
    on_pushButton_list2_Clear_clicked();
    clearingAll = false;
    // Left filled, the text style would carry the cleared pairs back into the table as soon as
    // the user looks at it and returns.
    ui->plainTextEdit_s1->clear();
    ui->plainTextEdit_s2->clear();
}

void Widget::on_pushButton_replace_clicked()
{
    // 预览 comes this way too, for the very same documents and pairs (widget_preview.cpp).
    runIsPreview = std::exchange(previewRequested, false);
    if (report)
        report->close();
    if (run && run->isRunning())
        return;

    const SearchOptions search = searchOptions();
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
            tasks.append(DocumentTask{path, pairs, search});
    } else if (ui->tabWidget->currentIndex() == 1) {
        if (fileList2.isEmpty()) {
            refuseRun(QStringLiteral("警告"), QStringLiteral("word文件列表为空,请添加word文件到列表!"));
            return;
        }
        for (int k = 0; k < fileList2.size(); ++k) {
            ReplacementPairs pairs;
            for (int i = 0; i < ui->tableWidget_list2->rowCount() - 1; ++i)
                pairs.append(qMakePair(cellText(ui->tableWidget_list2, i, 0), cellText(ui->tableWidget_list2, i, k + 1)));
            tasks.append(DocumentTask{fileList2.at(k), pairs, search});
        }
    }

    if (!confirmRun(tasks)) {
        returnToIdle();
        return;
    }

    prepareRun(&tasks);
    closeAfterRun = false;
    runReported = false;
    runStopped = false;
    reportWaiting = false;
    run = std::make_unique<ReplacementRun>(tasks, RunBackup::defaultRoot());
    connect(run.get(), &ReplacementRun::progressed, this, &Widget::showProgress);
    connect(run.get(), &ReplacementRun::finished, this, &Widget::finishRun);
    // Only now, with every question before the run answered, does the window say it runs.
    setRunning(true);
    run->start();
}

void Widget::refuseRun(const QString &title, const QString &text)
{
    QMessageBox::warning(this, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    returnToIdle();
}

void Widget::returnToIdle()
{
    setRunning(false);
    ui->pushButton_replace->setText(QStringLiteral("开始替换"));
}

void Widget::finishRun()
{
    setRunning(false);
    // A stopped run is no finished one, and a preview changed nothing: the button says which.
    ui->pushButton_replace->setText(runIsPreview  ? QStringLiteral("开始替换")
                                    : runStopped ? QStringLiteral("开始替换【已停止】")
                                                 : QStringLiteral("开始替换【替换完成!】"));
    // The close question is open: the report comes once it is answered, never on top of it.
    if (closeQuestionOpen) {
        reportWaiting = true;
        return;
    }
    showReport();
}

void Widget::showReport()
{
    reportWaiting = false;
    runReported = true;
    report = new ReportDialog(run->outcomes(), run->backup(), run->backupError(), this,
                              runIsPreview ? ReportDialog::Kind::Preview : ReportDialog::Kind::AfterRun);
    report->setAttribute(Qt::WA_DeleteOnClose);
    afterRunReport();
    if (closeAfterRun) {
        // The user asked to quit: once the report has been read, the window goes.
        connect(report.data(), &QDialog::finished, this,
                [this] { QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection); });
    }
    report->open();
}
