#include "app/qttranslation.h"
#include "app/widget.h"
#include "engine/model/engine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLocale>

int main(int argc, char *argv[])
{
    keepFreedMemoryForNextDocument();
    QApplication a(argc, argv);
    // Linux has no version resource in the executable; the application object carries the
    // version project() names in CMakeLists.txt.
    QCoreApplication::setApplicationVersion(QStringLiteral(VELQOR_VERSION));
    // Files and folders to start with, as the desktop's "open with" passes them.
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("path"),
                                 QStringLiteral("A Word document, or a folder whose Word documents are added."),
                                 QStringLiteral("[path...]"));
    parser.process(a);
    // (--help and --version end the program here, before any office is started.)
    // Qt's file dialog and standard buttons in the system's language, like the rest of the window.
    installQtTranslation(&a, QLocale::system());
    registerWordEngine();
    // Where the window keeps its settings: ~/.config/VelqorWORD/VelqorWORD.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("VelqorWORD"));
    QCoreApplication::setApplicationName(QStringLiteral("VelqorWORD"));
    // Before a run the window asks whether .doc documents can be edited here at all.
    Widget::setDocSupportCheck([](QString *why) { return legacyDocumentsEditable(why); });
    // The desktop entry's name, which Wayland compositors match the window to its icon by.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velqorword.VelqorWORD"));
    // The resources are compiled into the static app library, whose initialiser the linker
    // drops unless something names it.
    Q_INIT_RESOURCE(resources);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velqorword.png")));
    Widget w;
    // While the first .doc waits for LibreOffice to start, the window says so.
    watchOfficeStarts([&w](bool starting) { w.showOfficeStarting(starting); });
    w.addDocumentsFromCommandLine(parser.positionalArguments());
    w.show();
    const int status = a.exec();
    watchOfficeStarts(nullptr);
    shutdownWordEngine();
    return status;
}
