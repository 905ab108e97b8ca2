// Closing the window while a run is under way: ask, then wait, stop cleanly, or stay.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/reportdialog.h"
#include "run/rep.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

void Widget::closeEvent(QCloseEvent *event)
{
    // The report of a finished run stays with its window; an idle window simply closes.
    if (repList.isEmpty()) {
        QWidget::closeEvent(event);
        return;
    }
    // Until the run has ended, the window stays: its progress is the only sign of the work.
    event->ignore();
    const int remaining = repList.size();
    const int underWay = repList.size() - waitingReps.size();
    QMessageBox box(QMessageBox::Question, QStringLiteral("替换尚未完成"),
                    QStringLiteral("替换尚未完成：已完成 %1 个文档，还有 %2 个文档未完成（其中 %3 个正在处理）。\n"
                                   "现在退出会怎样处理剩下的文档？")
                        .arg(repFinished).arg(remaining).arg(underWay),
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
    closeAfterRun = true;
    if (answer == QMessageBox::No)
        stopWaitingReps();
    // Documents still under way: the last of them brings the report, which then closes the window.
    if (!repList.isEmpty())
        return;
    // Nothing is under way any more (the run ended while the question was up, or the stop left
    // nothing to wait for): the report comes now, or the one already shown closes the window.
    if (!runReported)
        finishRun();
    else if (report)
        connect(report.data(), &QDialog::finished, this,
                [this] { QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection); });
    else
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}
