// The batch run: assembling one task per document, starting the workers, counting them back.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/reportdialog.h"
#include "app/widget_common.h"
#include "run/rep.h"
#include "run/runbackup.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace {

// Two entries naming one file through different spellings still share it.
QString fileIdentity(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

} // namespace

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
    repFinished = 0;
    if (report)
        report->close();
    ui->pushButton_replace->setEnabled(false);
    ui->pushButton_ClearAll->setEnabled(false);
    ui->pushButton_replace->setText(QStringLiteral("开始替换【替换中...】"));

    QVector<QPair<QVector<QPair<QString, QString>>, QString>> tasks;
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
        repTotal = fileList1.size();
        QVector<QPair<QString, QString>> pairs;
        qInfo() << ui->tableWidget_key->rowCount();
        for (int i = 0; i < ui->tableWidget_key->rowCount() - 1; ++i) {
            const QString keyword = cellText(ui->tableWidget_key, i, 0);
            const QString replacement = cellText(ui->tableWidget_key, i, 1);
            qInfo() << keyword << replacement;
            pairs.append(qMakePair(keyword, replacement));
        }
        for (const QString &path : qAsConst(fileList1))
            tasks.append(qMakePair(pairs, path));
    } else if (ui->tabWidget->currentIndex() == 1) {
        if (fileList2.isEmpty()) {
            refuseRun(QStringLiteral("警告"), QStringLiteral("word文件列表为空,请添加word文件到列表!"));
            return;
        }
        repTotal = fileList2.size();
        for (int k = 0; k < fileList2.size(); ++k) {
            QVector<QPair<QString, QString>> pairs;
            for (int i = 0; i < ui->tableWidget_list2->rowCount() - 1; ++i)
                pairs.append(qMakePair(cellText(ui->tableWidget_list2, i, 0), cellText(ui->tableWidget_list2, i, k + 1)));
            tasks.append(qMakePair(pairs, fileList2.at(k)));
        }
    }

    if (!confirmRun(tasks)) {
        returnToIdle();
        return;
    }

    runOutcomes.clear();
    repIndex.clear();
    closeAfterRun = false;
    runReported = false;
    backupError.clear();
    runBackup = RunBackup::create(RunBackup::defaultRoot(), &backupError);
    for (int i = 0; i < tasks.size(); ++i) {
        const auto &task = tasks.at(i);
        DocumentOutcome outcome;
        outcome.path = task.second;
        runOutcomes.append(outcome);
        Rep *rep = new Rep(task.second, task.first, nullptr);
        if (runBackup)
            rep->setBackupFile(runBackup->backupFileFor(i, task.second));
        repIndex.insert(rep, i);
        repList.append(rep);
        connect(rep, &Rep::done, this, &Widget::onRepDone, Qt::AutoConnection);
        waitingReps.append(rep);
    }
    // Without a place for the originals nothing is changed: every document is reported with why.
    if (!runBackup) {
        for (Rep *rep : qAsConst(waitingReps)) {
            DocumentOutcome &outcome = runOutcomes[repIndex.value(rep)];
            outcome.state = DocumentOutcome::Done;
            DocumentFailure failure = DocumentFailure::because(DocumentFailure::BackupFolderNotMade);
            failure.path = RunBackup::defaultRoot();
            outcome.failures << failure;
            repList.removeOne(rep);
            delete rep;
        }
        waitingReps.clear();
        repIndex.clear();
        repFinished = repTotal;
        finishRun();
        return;
    }
    startWaitingReps();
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

void Widget::startWaitingReps()
{
    // A window the user has closed starts nothing more; its destructor waits for what runs.
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        return;
    // Asking the system for its cores costs a file read each time; they do not change during a run.
    static const int limit = qMax(2, QThread::idealThreadCount());
    // Every worker of the list is either waiting or started and not yet reported.
    const int running = repList.size() - waitingReps.size();
    if (waitingReps.isEmpty() || running >= limit)
        return;
    // This runs once per report: over a list of thousands it must not cost a pass over the list
    // for each worker. The waiting workers keep the list's order, so one walk beside them finds
    // the started ones, and those sit near the front of the list.
    QSet<QString> busyFiles;
    int found = 0;
    auto waiting = waitingReps.cbegin();
    for (auto it = repList.cbegin(); it != repList.cend() && found < running; ++it) {
        if (waiting != waitingReps.cend() && *waiting == *it) {
            ++waiting;
            continue;
        }
        busyFiles.insert((*it)->documentPath());
        busyFiles.insert(fileIdentity((*it)->documentPath()));
        ++found;
    }
    // A file listed twice waits for its earlier worker, so the later one sees its result.
    int started = running;
    for (auto it = waitingReps.begin(); it != waitingReps.end() && started < limit;) {
        Rep *rep = *it;
        const QString path = rep->documentPath();
        if (busyFiles.contains(path)) {
            ++it;
            continue;
        }
        const QString file = fileIdentity(path);
        if (busyFiles.contains(file)) {
            ++it;
            continue;
        }
        busyFiles.insert(path);
        busyFiles.insert(file);
        it = waitingReps.erase(it);
        rep->start(QThread::InheritPriority);
        if (!rep->isRunning() && !rep->isFinished()) {
            // The system refused a thread: count the document as failed rather than wait forever.
            runOutcomes[repIndex.value(rep)].failures << DocumentFailure::because(DocumentFailure::ThreadRefused);
            QMetaObject::invokeMethod(this, [this, rep] { onRepDone(rep); }, Qt::QueuedConnection);
            continue;
        }
        ++started;
    }
}

void Widget::onRepDone(Rep *rep)
{
    rep->wait();
    const auto index = repIndex.constFind(rep);
    if (index != repIndex.constEnd()) {
        DocumentOutcome &outcome = runOutcomes[index.value()];
        outcome.state = DocumentOutcome::Done;
        outcome.failures << rep->failures();
        outcome.keywords = rep->keywordResults();
        outcome.backupKept = rep->backupKept();
        if (rep->backupKept() && runBackup
            && !runBackup->recordChanged(index.value(), rep->documentPath(), rep->backupFile(), rep->writtenDigest()))
            qWarning() << "the backup list of" << runBackup->folder() << "could not be written";
        repIndex.erase(index);
    }
    repList.removeOne(rep);
    // The freed place goes to the next document before anything else: every moment a worker
    // waits for the window here, a core sits idle.
    startWaitingReps();
    delete rep;
    ++repFinished;
    if (repFinished < repTotal) {
        ui->pushButton_replace->setText(QStringLiteral("开始替换【%1/%2】").arg(repFinished).arg(repTotal));
        return;
    }
    finishRun();
}

void Widget::finishRun()
{
    ui->pushButton_replace->setText(QStringLiteral("开始替换【替换完成!】"));
    ui->pushButton_replace->setEnabled(true);
    ui->pushButton_ClearAll->setEnabled(true);
    if (runBackup)
        runBackup->finish();
    runReported = true;
    report = new ReportDialog(runOutcomes, runBackup, backupError, this);
    report->setAttribute(Qt::WA_DeleteOnClose);
    if (closeAfterRun) {
        // The user asked to quit: once the report has been read, the window goes.
        connect(report.data(), &QDialog::finished, this,
                [this] { QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection); });
    }
    report->open();
}

void Widget::stopWaitingReps()
{
    for (Rep *rep : qAsConst(waitingReps)) {
        runOutcomes[repIndex.value(rep)].state = DocumentOutcome::NotProcessed;
        repIndex.remove(rep);
        repList.removeOne(rep);
        delete rep;
    }
    // The run now ends when the documents under way are done.
    repTotal -= waitingReps.size();
    waitingReps.clear();
}
