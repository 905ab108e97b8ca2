// One session of the program's .doc work, as its own process: the engine registered, a document
// opened, a pair applied and the session ended, the offices ended as main() ends them, then a
// normal return. tst_officeexit runs it many times: it must end with status 0 every time.
#include "engine/model/engine.h"
#include "word/wordautomation.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        QTextStream(stderr) << "usage: officesession DOCUMENT KEYWORD\n";
        return 2;
    }
    registerWordEngine();
    std::shared_ptr<const QVector<WordFailure>> failures;
    bool opened = false;
    {
        WordAutomation word;
        failures = word.failures();
        word.setWordVisible(false);
        opened = word.openDocument(arguments.at(1)) != nullptr;
        if (opened)
            word.replaceAll(arguments.at(2), QStringLiteral("VELQOR"), true);
    }
    shutdownWordEngine();
    if (!opened)
        return 3;
    return failures->isEmpty() ? 0 : 4;
}
