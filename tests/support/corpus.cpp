/*
 * Looks for the folder fixed at compile time on each call.
 */
#include "support/corpus.h"

#include <QDir>

QString corpusDir()
{
    const QString dir = QStringLiteral(VELQOR_CORPUS_DIR);
    return QDir(dir).exists() ? dir : QString();
}
