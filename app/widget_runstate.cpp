// The window during a run: what may change the run's documents is disabled, the start button
// shows the progress (or that an office is starting), and the stop button ends the run early.
#include "app/widget.h"
#include "ui_widget.h"

#include "run/replacementrun.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

void Widget::setRunning(bool running)
{
    // The pages hold the lists, the pairs and their buttons; the tab bars stay, to look around.
    ui->tab->setEnabled(!running);
    ui->tab_2->setEnabled(!running);
    ui->pushButton_ClearAll->setEnabled(!running);
    ui->pushButton_replace->setEnabled(!running);
    for (QCheckBox *box : {matchCaseBox, wholeWordBox, subfoldersBox})
        box->setEnabled(!running);
    ui->pushButton_ClearAll->setVisible(!running);
    stopButton->setVisible(running);
    stopButton->setEnabled(running);
    stopButton->setText(QStringLiteral("停止"));
    if (running) {
        officeStarting = false;
        ui->pushButton_replace->setText(QStringLiteral("开始替换【替换中...】"));
    }
}

void Widget::stopRun()
{
    if (!run || !run->isRunning())
        return;
    runStopped = true;
    stopButton->setEnabled(false);
    stopButton->setText(QStringLiteral("正在停止…"));
    // The documents under way finish; the last of them brings the same report as any run's end.
    run->stop();
}

void Widget::showProgress()
{
    if (!run || !run->isRunning())
        return;
    if (officeStarting)
        ui->pushButton_replace->setText(QStringLiteral("正在启动 LibreOffice…"));
    else
        ui->pushButton_replace->setText(
            QStringLiteral("开始替换【%1/%2】").arg(run->finishedCount()).arg(run->documentCount()));
}

void Widget::showOfficeStarting(bool starting)
{
    QPointer<Widget> window(this);
    QMetaObject::invokeMethod(
        this,
        [window, starting] {
            if (!window)
                return;
            window->officeStarting = starting;
            window->showProgress();
        },
        Qt::QueuedConnection);
}
