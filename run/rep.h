#pragma once

#include "run/documentfailure.h"
#include "run/keywordresult.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QThread>
#include <QVector>

// One document's treatment on a thread of its own: open it through a Word session, apply every
// pair as a replace-all in order, save, quit, then report done(this) exactly once.
class Rep : public QThread
{
    Q_OBJECT
public:
    explicit Rep(QObject *parent);
    Rep(QString docPath, QVector<QPair<QString, QString>> replacePairs, QObject *parent);

    void setTask(QString docPath, QVector<QPair<QString, QString>> replacePairs);
    // Before the session can save anything, the document's bytes are copied to `path` (which must
    // not exist yet); the copy is removed again when the document ends unchanged. When the copy
    // cannot be made the document is left alone and failures() says why. Empty: no copy.
    void setBackupFile(const QString &path);

    QString documentPath() const;
    // What went wrong with this document (empty when all went well); read after done().
    QVector<DocumentFailure> failures() const;
    // What each pair did, in pair order; read after done(). Pairs never reached are missing.
    QVector<KeywordResult> keywordResults() const;
    // Whether the backup copy was kept because the document's bytes changed; read after done().
    bool backupKept() const;
    QString backupFile() const;
    // SHA-256 of the document's bytes as the treatment left them, when the backup was kept.
    QByteArray writtenDigest() const;

signals:
    void done(Rep *rep);

protected:
    void run() override;

private:
    bool copyOriginal();
    void keepOrDropBackup();

    QString docPath;
    QVector<QPair<QString, QString>> replacePairs;
    QVector<DocumentFailure> failureRecords;
    QVector<KeywordResult> results;
    QString backupPath;
    bool backupCopied = false;
    bool backupWasKept = false;
    QByteArray digestAfter;
};
