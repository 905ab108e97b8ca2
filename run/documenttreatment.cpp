#include "run/documenttreatment.h"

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

DocumentTreatment::DocumentTreatment(DocumentTask task) : task(std::move(task)) {}

void DocumentTreatment::setBackupFile(const QString &path)
{
    backupPath = path;
}

void DocumentTreatment::run()
{
    // Whatever happens to the document, its run counts on an answer for it, never an exception.
    try {
        if (!copyOriginal())
            return;
        treat();
    } catch (const std::exception &error) {
        DocumentFailure failure = DocumentFailure::because(DocumentFailure::Unexpected);
        failure.libraryReason = QString::fromLocal8Bit(error.what());
        failureRecords << failure;
    } catch (...) {
        failureRecords << DocumentFailure::because(DocumentFailure::Unexpected);
    }
    keepOrDropBackup();
}

void DocumentTreatment::treat()
{
    auto *word = new WordAutomation;
    const std::shared_ptr<const QVector<WordFailure>> log = word->failures();
    word->setWordVisible(false);
    const bool opened = word->openDocument(task.path) != nullptr;
    const int reportedBeforeFirstPair = log->size();
    for (int i = 0; i < task.pairs.size(); ++i) {
        qInfo() << task.pairs.at(i).first << task.pairs.at(i).second;
        KeywordResult result;
        result.keyword = task.pairs.at(i).first;
        result.replacement = task.pairs.at(i).second;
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
}

bool DocumentTreatment::copyOriginal()
{
    // A file that is not there has nothing to keep; the session says that it cannot be found.
    if (backupPath.isEmpty() || !QFileInfo(task.path).isFile())
        return true;
    QFile original(task.path);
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

void DocumentTreatment::keepOrDropBackup()
{
    if (!backupCopied)
        return;
    QByteArray before;
    QByteArray after;
    const bool readBack = readAll(backupPath, &before) && readAll(task.path, &after);
    // When either cannot be read back the copy stays: it may be the only original left.
    if (readBack && before == after) {
        QFile::remove(backupPath);
        return;
    }
    backupWasKept = true;
    if (readBack)
        digestAfter = QCryptographicHash::hash(after, QCryptographicHash::Sha256);
}
