#pragma once

#include "run/documenttreatment.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QThread>
#include <QVector>

// One document's treatment on a thread of its own, reporting done(this) exactly once. A run
// (run/replacementrun.h) treats its documents on reused workers instead; this is the treatment
// by itself, for a caller that wants one document and its thread.
class Rep : public QThread
{
    Q_OBJECT
public:
    explicit Rep(QObject *parent);
    Rep(QString docPath, QVector<QPair<QString, QString>> replacePairs, QObject *parent);

    void setTask(QString docPath, QVector<QPair<QString, QString>> replacePairs);
    // See DocumentTreatment::setBackupFile.
    void setBackupFile(const QString &path);

    QString documentPath() const { return treatment.documentPath(); }
    // The treatment's findings (see DocumentTreatment); read after done().
    QVector<DocumentFailure> failures() const { return treatment.failures(); }
    QVector<KeywordResult> keywordResults() const { return treatment.keywordResults(); }
    bool backupKept() const { return treatment.backupKept(); }
    QString backupFile() const { return treatment.backupFile(); }
    QByteArray writtenDigest() const { return treatment.writtenDigest(); }

signals:
    void done(Rep *rep);

protected:
    void run() override;

private:
    DocumentTreatment treatment;
};
