#include "app/widget.h"
#include "engine/engine.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication a(argc, argv);
    registerWordEngine();
    Widget w;
    w.show();
    return a.exec();
}
