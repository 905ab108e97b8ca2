// The mode-2 matrix: one row per keyword, one column per document.
#include "app/widget.h"
#include "ui_widget.h"

void Widget::on_tableWidget_list2_itemChanged(QTableWidgetItem *item)
{
    Q_UNUSED(item)
}

void Widget::on_pushButton_list2_Add_clicked()
{
}

void Widget::on_pushButton_list2_Adds_clicked()
{
}

void Widget::on_pushButton_list2_RemoveRow_clicked()
{
}

void Widget::on_pushButton_list2_RemoveColumn_clicked()
{
}

void Widget::on_pushButton_list2_Clear_clicked()
{
}
