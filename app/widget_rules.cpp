// The mode-1 replacement pairs: the keyword table and its conversion to and from text style.
#include "app/widget.h"
#include "ui_widget.h"

void Widget::on_tableWidget_key_itemChanged(QTableWidgetItem *item)
{
    Q_UNUSED(item)
}

void Widget::on_pushButton_key_Clear_clicked()
{
}

void Widget::on_pushButton_key_Remove_clicked()
{
}

void Widget::on_tabWidget_2_currentChanged(int index)
{
    Q_UNUSED(index)
}
