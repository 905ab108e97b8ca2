// 替换记录: the kept runs shown from the window.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/historydialog.h"
#include "run/runbackup.h"

void Widget::on_pushButton_history_clicked()
{
    auto *history = new HistoryDialog(RunBackup::defaultRoot(), this);
    history->setAttribute(Qt::WA_DeleteOnClose);
    history->open();
}
