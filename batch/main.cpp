// velqorword-batch: the replacement run from a script, without a display.
#include "batch/batchcommand.h"
#include "engine/model/engine.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    keepFreedMemoryForNextDocument();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velqorword-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELQOR_VERSION));
    // Standard error is the user's: the progress and one line per failed document. The program's
    // own debugging and information lines, and the seam's log of each failure (the failure's own
    // line says it), stay out unless QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\nvelqor.automation=false"));
    registerWordEngine();
    const BatchExit status = runBatchCommand(QCoreApplication::arguments());
    shutdownWordEngine();
    return int(status);
}
