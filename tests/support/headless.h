#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

// Runs a widget test without a display unless one was asked for, with Qt's own file dialogs (a
// desktop theme could otherwise swap in a native one that a test cannot answer) and settings of
// its own. Call from a test class's static initMain(), before QApplication exists.
inline void prepareHeadlessWidgets()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The window's settings go to a folder of this test process, gone when it ends: never the
    // user's real ones, nor those of another test program running beside it, nor a last run's.
    static QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QCoreApplication::setOrganizationName(QStringLiteral("VelqorWORD-tests"));
}
