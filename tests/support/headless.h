#pragma once

#include <QCoreApplication>

// Runs a widget test without a display unless one was asked for, with Qt's own file dialogs (a
// desktop theme could otherwise swap in a native one that a test cannot answer). Call from a
// test class's static initMain(), before QApplication exists.
inline void prepareHeadlessWidgets()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}
