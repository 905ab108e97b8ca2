// The mode-1 document list: file and folder pickers, removal, clearing, and the folder scan.
#include "app/widget.h"
#include "ui_widget.h"

void Widget::on_pushButton_list1_Add_clicked()
{
}

void Widget::on_pushButton_list1_Adds_clicked()
{
}

void Widget::on_pushButton_list1_Remove_clicked()
{
}

void Widget::on_pushButton_list1_Clear_clicked()
{
}

void Widget::ergodic(QString path, QStringList *saveList)
{
    Q_UNUSED(path)
    Q_UNUSED(saveList)
}
