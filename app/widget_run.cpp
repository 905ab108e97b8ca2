// The batch run: assembling one task per document, starting the workers, counting them back.
#include "app/widget.h"
#include "ui_widget.h"

#include "run/rep.h"

void Widget::on_pushButton_ClearAll_clicked()
{
}

void Widget::on_pushButton_replace_clicked()
{
}

void Widget::onRepDone(Rep *rep)
{
    Q_UNUSED(rep)
}
