// Closing the window while a run is under way: ask, then wait, stop cleanly, or stay.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/reportdialog.h"
#include "run/replacementrun.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString closeQuestionText(const ReplacementRun &run)
{
    return QStringLiteral("替换尚未完成：已完成 %1 个文档，还有 %2 个文档未完成（其中 %3 个正在处理）。\n"
                          "现在退出会怎样处理剩下的文档？")
        .arg(run.finishedCount())
        .arg(run.remainingCount())
        .arg(run.underWayCount());
}

} // namespace

void Widget::closeEvent(QCloseEvent *event)
{
    // The report of a finished run stays with its window; an idle window simply closes.
    if (!run || !run->isRunning()) {
        saveSettings();
        QWidget::closeEvent(event);
        return;
    }
    // Until the run has ended, the window stays: its progress is the only sign of the work.
    event->ignore();
    // While the user reads, no further document starts: "stop" then means the documents under
    // way when the question came, and what it says stays true as they finish.
    run->pause();
    QMessageBox box(QMessageBox::Question, QStringLiteral("替换尚未完成"), closeQuestionText(*run),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("全部完成后退出"));
    box.button(QMessageBox::No)->setText(QStringLiteral("处理完当前文档后停止并退出"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("返回"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    const auto recount = [this, &box] {
        if (run)
            box.setText(closeQuestionText(*run));
    };
    const QMetaObject::Connection progressed = connect(run.get(), &ReplacementRun::progressed, &box, recount);
    const QMetaObject::Connection finished = connect(run.get(), &ReplacementRun::finished, &box, recount);
    closeQuestionOpen = true;
    const int answer = box.exec();
    closeQuestionOpen = false;
    disconnect(progressed);
    disconnect(finished);

    if (answer == QMessageBox::Cancel) {
        run->resume();
        // The run ended while the question was up: its report comes now.
        if (reportWaiting)
            showReport();
        return;
    }
    closeAfterRun = true;
    if (answer == QMessageBox::No)
        stopRun();
    else
        run->resume();
    // Documents still under way: the last of them brings the report, which then closes the window.
    // So did the stop when it left nothing to wait for.
    if (run->isRunning() || runReported)
        return;
    // The run ended while the question was up: its report, held back until now, closes the window.
    showReport();
}
