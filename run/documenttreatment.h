#pragma once

#include "run/documentfailure.h"
#include "run/documenttask.h"
#include "run/keywordresult.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class WordAutomation;

// One document's treatment, on the thread that calls run(): open it through a Word session,
// apply every pair as a replace-all in order, save (or, as the task says, write a copy elsewhere
// or nothing at all), quit. The whole session lives and ends on
// that one thread, which the automation seam needs when the thread runs no event loop.
class DocumentTreatment
{
public:
    DocumentTreatment() = default;
    explicit DocumentTreatment(DocumentTask task);

    // Before the session can save anything, the document's bytes are copied to `path` (which must
    // not exist yet); the copy is removed again when the document ends unchanged. When the copy
    // cannot be made the document is left alone and failures() says why. Empty: no copy. Only a
    // document saved in place has a backup; the other outputs never touch the original.
    void setBackupFile(const QString &path);

    // Never throws: whatever goes wrong is kept in failures().
    void run();

    QString documentPath() const { return task.path; }
    // What went wrong with this document (empty when all went well).
    QVector<DocumentFailure> failures() const { return failureRecords; }
    // What each pair did, in pair order. Pairs never reached are missing.
    QVector<KeywordResult> keywordResults() const { return results; }
    // Whether the backup copy was kept because the document's bytes changed.
    bool backupKept() const { return backupWasKept; }
    QString backupFile() const { return backupPath; }
    // SHA-256 of the document's bytes as the treatment left them, when the backup was kept.
    QByteArray writtenDigest() const { return digestAfter; }

private:
    void treat(const QString &path);
    // Fills in each keyword's occurrences in the stories outside the main text, counted only.
    void countOutsideScope(WordAutomation *word);
    // The index of the first pair the document's session refuses, or -1; a refused pair is kept
    // in the results as failed.
    int firstRefusedPair(WordAutomation *word);
    enum class OriginalRead { Read, NoFile, Failed };
    // The document's bytes into `original`; NoFile when its name is no file (the session then
    // says why), Failed with the failure kept when a file is there but cannot be read.
    OriginalRead readOriginal();
    bool copyOriginal();
    void keepOrDropBackup();
    void treatCopy();
    bool writeCopyFile(const QString &path, const QByteArray &bytes);

    DocumentTask task;
    QVector<DocumentFailure> failureRecords;
    QVector<KeywordResult> results;
    QString backupPath;
    QByteArray original;   // the document's bytes before the session, while a copy depends on them
    bool originalRead = false;
    bool backupCopied = false;
    bool backupWasKept = false;
    QByteArray digestAfter;
};
