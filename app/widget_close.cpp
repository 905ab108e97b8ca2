// Closing the window while a run is under way: ask, then wait, stop cleanly, or stay.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/reportdialog.h"
#include "run/replacementrun.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

void Widget::closeEvent(QCloseEvent *event)
{
    // The report of a finished run stays with its window; an idle window simply closes.
    if (!run || !run->isRunning()) {
        QWidget::closeEvent(event);
        return;
    }
    // Until the run has ended, the window stays: its progress is the only sign of the work.
    event->ignore();
    const int remaining = run->remainingCount();
    const int underWay = run->underWayCount();
    QMessageBox box(QMessageBox::Question, QStringLiteral("替换尚未完成"),
                    QStringLiteral("替换尚未完成：已完成 %1 个文档，还有 %2 个文档未完成（其中 %3 个正在处理）。\n"
                                   "现在退出会怎样处理剩下的文档？")
                        .arg(run->finishedCount()).arg(remaining).arg(underWay),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("全部完成后退出"));
    box.button(QMessageBox::No)->setText(QStringLiteral("处理完当前文档后停止并退出"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("返回"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    // The run may have ended while the question was up: nothing is left to wait for then.
    if (answer == QMessageBox::Cancel)
        return;
    const bool reportedBefore = runReported;
    closeAfterRun = true;
    if (answer == QMessageBox::No)
        run->stop();
    // Documents still under way: the last of them brings the report, which then closes the window.
    // So did the stop when it left nothing to wait for: the run's end has just brought the report.
    if (run->isRunning() || !reportedBefore)
        return;
    // The run ended while the question was up: the report already shown closes the window.
    if (report)
        connect(report.data(), &QDialog::finished, this,
                [this] { QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection); });
    else
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}
