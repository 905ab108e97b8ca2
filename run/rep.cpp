/*
 * Runs one document's treatment on its own thread and emits done afterwards, once the results are
 * complete.
 */
#include "run/rep.h"

Rep::Rep(QObject *parent) : QThread(parent) {}

Rep::Rep(QString docPath, QVector<QPair<QString, QString>> replacePairs, QObject *parent)
    : QThread(parent)
{
    setTask(docPath, replacePairs);
}

void Rep::setTask(QString docPath, QVector<QPair<QString, QString>> replacePairs)
{
    // Assigning a fresh treatment clears earlier results and the backup path, so the path is
    // carried over.
    const QString backup = treatment.backupFile();
    treatment = DocumentTreatment(DocumentTask{docPath, replacePairs});
    treatment.setBackupFile(backup);
}

void Rep::setBackupFile(const QString &path)
{
    treatment.setBackupFile(path);
}

void Rep::run()
{
    treatment.run();
    emit done(this);
}
