#include "app/widget.h"

Widget::Widget(QWidget *parent) : QWidget(parent) {}
