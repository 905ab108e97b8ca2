#include "run/rep.h"

#include "word/wordautomation.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <exception>

namespace {

// What Find.Execute's result says: a number from a server that counts, true/false from one that
// only says whether it found the text.
KeywordResult::Outcome outcomeOf(const QVariant &result, int *count)
{
    switch (result.userType()) {
    case QMetaType::Bool:
        return result.toBool() ? KeywordResult::Found : KeywordResult::NotFound;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        *count = result.toInt();
        return *count > 0 ? KeywordResult::Counted : KeywordResult::NotFound;
    default:
        return KeywordResult::Unknown;
    }
}

bool readAll(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

Rep::Rep(QObject *parent) : QThread(parent) {}

Rep::Rep(QString docPath, QVector<QPair<QString, QString>> replacePairs, QObject *parent)
    : QThread(parent)
{
    setTask(docPath, replacePairs);
}

void Rep::setTask(QString docPath, QVector<QPair<QString, QString>> replacePairs)
{
    this->docPath = docPath;
    this->replacePairs = replacePairs;
}

void Rep::setBackupFile(const QString &path)
{
    backupPath = path;
}

QString Rep::documentPath() const
{
    return docPath;
}

QVector<DocumentFailure> Rep::failures() const
{
    return failureRecords;
}

QVector<KeywordResult> Rep::keywordResults() const
{
    return results;
}

bool Rep::backupKept() const
{
    return backupWasKept;
}

QString Rep::backupFile() const
{
    return backupPath;
}

QByteArray Rep::writtenDigest() const
{
    return digestAfter;
}

void Rep::run()
{
    // Whatever happens to the document, the window counts on exactly one done() per worker.
    try {
        if (!copyOriginal()) {
            emit done(this);
            return;
        }
        auto *word = new WordAutomation;
        const std::shared_ptr<const QVector<WordFailure>> log = word->failures();
        word->setWordVisible(false);
        const bool opened = word->openDocument(docPath) != nullptr;
        const int reportedBeforeFirstPair = log->size();
        for (int i = 0; i < replacePairs.size(); ++i) {
            qInfo() << replacePairs.at(i).first << replacePairs.at(i).second;
            KeywordResult result;
            result.keyword = replacePairs.at(i).first;
            result.replacement = replacePairs.at(i).second;
            const int reported = log->size();
            const QVariant answer = word->replaceAllCounted(result.keyword, result.replacement, true);
            result.outcome = log->size() > reported ? KeywordResult::Failed : outcomeOf(answer, &result.count);
            results.append(result);
        }
        delete word;  // saves, quits and releases the session; what that reports lands in the log
        // A document that never opened makes every later step fail for that same reason: the
        // user is told why it did not open, not once more per pair and for the save.
        const int kept = opened || reportedBeforeFirstPair == 0 ? log->size() : reportedBeforeFirstPair;
        for (int i = 0; i < kept; ++i)
            failureRecords << DocumentFailure::fromSession(log->at(i));
        if (!opened && failureRecords.isEmpty())
            failureRecords << DocumentFailure::because(DocumentFailure::NoDocument);
    } catch (const std::exception &error) {
        DocumentFailure failure = DocumentFailure::because(DocumentFailure::Unexpected);
        failure.libraryReason = QString::fromLocal8Bit(error.what());
        failureRecords << failure;
    } catch (...) {
        failureRecords << DocumentFailure::because(DocumentFailure::Unexpected);
    }
    keepOrDropBackup();
    emit done(this);
}

bool Rep::copyOriginal()
{
    // A file that is not there has nothing to keep; the session says that it cannot be found.
    if (backupPath.isEmpty() || !QFileInfo(docPath).isFile())
        return true;
    QFile original(docPath);
    errno = 0;
    if (original.copy(backupPath)) {
        // A copy of a read-only document is read-only too, and some systems refuse to delete
        // such a file: the copy of an unchanged document must go again.
        QFile::setPermissions(backupPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        backupCopied = true;
        return true;
    }
    DocumentFailure failure = DocumentFailure::because(DocumentFailure::BackupNotMade);
    failure.systemError = errno;
    failure.fileError = original.error();
    failure.libraryReason = original.errorString();
    QFile::remove(backupPath);
    failureRecords << failure;
    return false;
}

void Rep::keepOrDropBackup()
{
    if (!backupCopied)
        return;
    QByteArray before;
    QByteArray after;
    const bool readBack = readAll(backupPath, &before) && readAll(docPath, &after);
    // When either cannot be read back the copy stays: it may be the only original left.
    if (readBack && before == after) {
        QFile::remove(backupPath);
        return;
    }
    backupWasKept = true;
    if (readBack)
        digestAfter = QCryptographicHash::hash(after, QCryptographicHash::Sha256);
}
