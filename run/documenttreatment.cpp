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
#include <climits>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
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

enum class FileRead { Read, NotAFile, OpenFailed, ReadFailed };

// A file's whole content through plain system calls: a run reads every document it changes
// twice, before and after its session, and QFile asks the file's status three times over on
// every read. NotAFile for what is no regular file (a folder, a pipe: opened without waiting
// for a writer); *error the errno of a failure.
FileRead readWholeFile(const QString &path, QByteArray *bytes, int *error)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        *error = errno;
        return FileRead::OpenFailed;
    }
    struct stat st;
    FileRead result = FileRead::Read;
    if (::fstat(descriptor, &st) != 0) {
        *error = errno;
        result = FileRead::ReadFailed;
    } else if (!S_ISREG(st.st_mode)) {
        result = FileRead::NotAFile;
    } else if (st.st_size >= qint64(INT_MAX) - 1) {
        *error = EFBIG;
        result = FileRead::ReadFailed;
    } else {
        // One byte more than the file holds, so that a file that grew meanwhile shows.
        QByteArray content(int(st.st_size) + 1, Qt::Uninitialized);
        int done = 0;
        for (;;) {
            if (done == content.size()) {
                if (content.size() >= INT_MAX / 2) {
                    *error = EFBIG;
                    result = FileRead::ReadFailed;
                    break;
                }
                content.resize(content.size() * 2);
            }
            const ssize_t n = ::read(descriptor, content.data() + done, size_t(content.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *error = errno;
                result = FileRead::ReadFailed;
                break;
            }
            if (n == 0)
                break;
            done += int(n);
        }
        if (result == FileRead::Read) {
            content.resize(done);
            *bytes = content;
        }
    }
    ::close(descriptor);
    return result;
}

bool readAll(const QString &path, QByteArray *bytes)
{
    int error = 0;
    return readWholeFile(path, bytes, &error) == FileRead::Read;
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

DocumentTreatment::OriginalRead DocumentTreatment::readOriginal()
{
    int error = 0;
    const FileRead read = readWholeFile(task.path, &original, &error);
    if (read == FileRead::Read) {
        originalRead = true;
        return OriginalRead::Read;
    }
    // A name that is no file has nothing to keep; the session says that it cannot be found.
    if (read == FileRead::NotAFile || (read == FileRead::OpenFailed && !QFileInfo(task.path).isFile()))
        return OriginalRead::NoFile;
    DocumentFailure failure = DocumentFailure::because(DocumentFailure::BackupNotMade);
    failure.systemError = error;
    failure.fileError = read == FileRead::OpenFailed ? QFileDevice::OpenError : QFileDevice::ReadError;
    failure.libraryReason = qt_error_string(error);
    failureRecords << failure;
    original.clear();
    return OriginalRead::Failed;
}

bool DocumentTreatment::copyOriginal()
{
    if (backupPath.isEmpty())
        return true;
    // The bytes stay in memory for the comparison afterwards: reading the backup back would cost
    // a second read of every document.
    const OriginalRead read = readOriginal();
    if (read != OriginalRead::Read)
        return read == OriginalRead::NoFile;
    // A backup is for its owner's eyes only (0600 from the start, not narrowed afterwards), and
    // never replaces a file that is already there.
    errno = 0;
    const int descriptor = ::open(QFile::encodeName(backupPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int writeError = descriptor < 0 ? errno : 0;
    qint64 written = 0;
    while (descriptor >= 0 && written < original.size()) {
        const ssize_t n = ::write(descriptor, original.constData() + written, size_t(original.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            writeError = n < 0 ? errno : EIO;
            break;
        }
        written += n;
    }
    if (descriptor >= 0 && ::close(descriptor) != 0 && writeError == 0)
        writeError = errno;
    if (descriptor >= 0 && writeError == 0) {
        backupCopied = true;
        return true;
    }
    DocumentFailure failure = DocumentFailure::because(DocumentFailure::BackupNotMade);
    failure.systemError = writeError;
    failure.fileError = descriptor < 0 ? QFileDevice::OpenError : QFileDevice::WriteError;
    failure.libraryReason = descriptor < 0 ? QString::fromLocal8Bit(std::strerror(writeError)) : qt_error_string(writeError);
    if (descriptor >= 0)
        QFile::remove(backupPath);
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
    switch (readOriginal()) {
    case OriginalRead::Read:
        break;
    case OriginalRead::NoFile:
        treat(task.path);
        return;
    case OriginalRead::Failed:
        return;
    }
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
