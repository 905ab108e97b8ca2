#include "run/documenttreatment.h"

#include "word/wordautomation.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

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
        switch (task.output) {
        case DocumentTask::Output::InPlace:
            if (!copyOriginal())
                return;
            treat(task.path);
            break;
        case DocumentTask::Output::Nothing:
            treat(task.path);
            break;
        case DocumentTask::Output::CopyTo:
            treatCopy();
            break;
        }
    } catch (const std::exception &error) {
        DocumentFailure failure = DocumentFailure::because(DocumentFailure::Unexpected);
        failure.libraryReason = QString::fromLocal8Bit(error.what());
        failureRecords << failure;
    } catch (...) {
        failureRecords << DocumentFailure::because(DocumentFailure::Unexpected);
    }
    keepOrDropBackup();
}

void DocumentTreatment::treat(const QString &path)
{
    auto *word = new WordAutomation;
    const std::shared_ptr<const QVector<WordFailure>> log = word->failures();
    if (task.output == DocumentTask::Output::Nothing)
        word->discardChangesAtEnd();
    word->setWordVisible(false);
    const bool opened = word->openDocument(path) != nullptr;
    const int reportedBeforeFirstPair = log->size();
    const int refused = opened ? firstRefusedPair(word) : -1;
    for (int i = 0; i < task.pairs.size() && refused < 0; ++i) {
        qInfo() << task.pairs.at(i).first << task.pairs.at(i).second;
        KeywordResult result;
        result.keyword = task.pairs.at(i).first;
        result.replacement = task.pairs.at(i).second;
        const int reported = log->size();
        const QVariant answer = task.search.allStories
            ? word->replaceAllInStories(result.keyword, result.replacement, task.search.matchCase,
                                        task.search.matchWholeWord, &result.where)
            : word->replaceAllCounted(result.keyword, result.replacement, task.search.matchCase,
                                      task.search.matchWholeWord);
        result.outcome = log->size() > reported ? KeywordResult::Failed : outcomeOf(answer, &result.count);
        if (!task.search.allStories)
            result.where.replaced[StoryCounts::MainText] = result.count;
        results.append(result);
    }
    if (opened && refused < 0 && !task.search.allStories)
        countOutsideScope(word);
    delete word;  // saves, quits and releases the session; what that reports lands in the log
    // A document that never opened makes every later step fail for that same reason: the
    // user is told why it did not open, not once more per pair and for the save.
    const int kept = opened || reportedBeforeFirstPair == 0 ? log->size() : reportedBeforeFirstPair;
    for (int i = 0; i < kept; ++i)
        failureRecords << DocumentFailure::fromSession(log->at(i));
    if (!opened && failureRecords.isEmpty())
        failureRecords << DocumentFailure::because(DocumentFailure::NoDocument);
}

void DocumentTreatment::countOutsideScope(WordAutomation *word)
{
    // The other stories never change here, so one walk after the replacements counts every
    // keyword in them as it stands; a keyword whose replacement failed would only fail again.
    QStringList keywords;
    QVector<int> counted;
    for (int i = 0; i < results.size(); ++i) {
        if (results.at(i).outcome != KeywordResult::Failed) {
            keywords << results.at(i).keyword;
            counted << i;
        }
    }
    QVector<StoryCounts> counts;
    if (keywords.isEmpty() || !word->countOutsideMainText(keywords, task.search.matchCase, task.search.matchWholeWord, &counts))
        return;
    for (int k = 0; k < counted.size(); ++k) {
        KeywordResult &result = results[counted.at(k)];
        std::copy(std::begin(counts.at(k).elsewhere), std::end(counts.at(k).elsewhere), std::begin(result.where.elsewhere));
        result.elsewhere = counts.at(k).totalElsewhere();
    }
}

int DocumentTreatment::firstRefusedPair(WordAutomation *word)
{
    // The whole list is put to the document before its first pair changes it: a pair refused
    // after others were applied would leave a saved document that a corrected rerun changes twice.
    // One pair alone is refused by its own replacement, before anything changes.
    if (task.pairs.size() < 2)
        return -1;
    for (int i = 0; i < task.pairs.size(); ++i) {
        const QPair<QString, QString> &pair = task.pairs.at(i);
        if (!word->acceptsReplacement(pair.first, pair.second, task.search.matchCase, task.search.matchWholeWord)) {
            KeywordResult result;
            result.keyword = pair.first;
            result.replacement = pair.second;
            result.outcome = KeywordResult::Failed;
            results.append(result);
            return i;
        }
    }
    return -1;
}

bool DocumentTreatment::readOriginal()
{
    QFile file(task.path);
    errno = 0;
    if (file.open(QIODevice::ReadOnly)) {
        original = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            originalRead = true;
            return true;
        }
    }
    DocumentFailure failure = DocumentFailure::because(DocumentFailure::BackupNotMade);
    failure.systemError = errno;
    failure.fileError = file.error();
    failure.libraryReason = file.errorString();
    failureRecords << failure;
    return false;
}

bool DocumentTreatment::copyOriginal()
{
    // A file that is not there has nothing to keep; the session says that it cannot be found.
    if (backupPath.isEmpty() || !QFileInfo(task.path).isFile())
        return true;
    // The bytes stay in memory for the comparison afterwards: reading the backup back would cost
    // a second read of every document.
    if (!readOriginal())
        return false;
    // A backup is for its owner's eyes only (0600 from the start, not narrowed afterwards), and
    // never replaces a file that is already there.
    errno = 0;
    const int descriptor = ::open(QFile::encodeName(backupPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int openError = errno;
    QFile backup;
    if (descriptor >= 0 && backup.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        && backup.write(original) == original.size() && backup.flush()) {
        backup.close();
        backupCopied = true;
        return true;
    }
    DocumentFailure failure = DocumentFailure::because(DocumentFailure::BackupNotMade);
    failure.systemError = descriptor < 0 ? openError : errno;
    failure.fileError = descriptor < 0 ? QFileDevice::OpenError : backup.error();
    failure.libraryReason = descriptor < 0 ? QString::fromLocal8Bit(std::strerror(openError)) : backup.errorString();
    if (descriptor >= 0) {
        if (!backup.isOpen())
            ::close(descriptor);
        backup.close();
        QFile::remove(backupPath);
    }
    failureRecords << failure;
    original.clear();
    return false;
}

void DocumentTreatment::keepOrDropBackup()
{
    if (!backupCopied)
        return;
    QByteArray after;
    const bool readBack = readAll(task.path, &after);
    const QByteArray before = std::exchange(original, QByteArray());
    // When the document cannot be read back the copy stays: it may be the only original left.
    if (readBack && before == after) {
        QFile::remove(backupPath);
        return;
    }
    backupWasKept = true;
    if (readBack)
        digestAfter = QCryptographicHash::hash(after, QCryptographicHash::Sha256);
}

void DocumentTreatment::treatCopy()
{
    // The session works on a copy beside the target, never on the original; the copy takes the
    // target's name only when the session changed it and reported nothing. A document the run
    // could not finish leaves nothing in the output folder.
    if (!QFileInfo(task.path).isFile()) {
        treat(task.path);
        return;
    }
    if (!readOriginal())
        return;
    const QFileInfo target(task.copyPath);
    const QString working =
        target.absoluteDir().filePath(QStringLiteral(".velqor-%1-%2").arg(QCoreApplication::applicationPid()).arg(target.fileName()));
    QFile::remove(working);
    if (!writeCopyFile(working, original))
        return;
    treat(working);
    QByteArray after;
    const bool changed = failureRecords.isEmpty() && readAll(working, &after) && after != original;
    original.clear();
    if (!changed) {
        QFile::remove(working);
        return;
    }
    QFile::remove(task.copyPath);
    if (!QFile::rename(working, task.copyPath)) {
        DocumentFailure failure = DocumentFailure::because(DocumentFailure::CopyNotWritten);
        failure.path = task.copyPath;
        failure.fileError = QFileDevice::RenameError;
        failureRecords << failure;
        QFile::remove(working);
    }
}

bool DocumentTreatment::writeCopyFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    errno = 0;
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size() && file.flush())
        return true;
    DocumentFailure failure = DocumentFailure::because(DocumentFailure::CopyNotWritten);
    failure.path = task.copyPath;
    failure.systemError = errno;
    failure.fileError = file.error();
    failure.libraryReason = file.errorString();
    failureRecords << failure;
    file.close();
    QFile::remove(path);
    return false;
}
