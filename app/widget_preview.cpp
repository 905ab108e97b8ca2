// 预览: the run made with nothing written, and what a real run keeps for the history.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/reportdialog.h"
#include "run/replacementrun.h"
#include "run/runbackup.h"

#include <QDebug>
#include <QTimer>

void Widget::on_pushButton_preview_clicked()
{
    // The same way as 开始替换, so that the documents, pairs, options and questions are the very
    // same and the counts those the real run then makes.
    previewRequested = true;
    on_pushButton_replace_clicked();
}

void Widget::prepareRun(QVector<DocumentTask> *tasks)
{
    if (runIsPreview) {
        for (DocumentTask &task : *tasks)
            task.output = DocumentTask::Output::Nothing;
    }
    runRecord = RunRecord();
    runRecord.time = QDateTime::currentDateTime();
    runRecord.mode = ui->tabWidget->currentIndex() == 0 ? RunRecord::SamePairs : RunRecord::PerDocument;
    if (!tasks->isEmpty())
        runRecord.pairs = tasks->first().pairs;
    ui->pushButton_preview->setEnabled(false);
    ui->pushButton_history->setEnabled(false);
}

void Widget::afterRunReport()
{
    ui->pushButton_preview->setEnabled(true);
    ui->pushButton_history->setEnabled(true);
    if (runIsPreview) {
        // Queued: the preview's report has closed by then, as 开始替换 expects of a report.
        connect(report.data(), &ReportDialog::runRequested, this,
                [this] { QTimer::singleShot(0, this, &Widget::on_pushButton_replace_clicked); });
        return;
    }
    const std::shared_ptr<RunBackup> backup = run->backup();
    if (!backup || !backup->hasChanges())
        return;  // a run that changed nothing keeps no folder, and so no record
    runRecord.outcomes = run->outcomes();
    QString error;
    if (!runRecord.write(backup->folder(), &error))
        qWarning() << error;  // the undo works all the same; the history lists it without a report
}
