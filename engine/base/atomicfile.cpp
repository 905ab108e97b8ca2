#include "engine/base/atomicfile.h"

#include "engine/base/systemerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A write that failed on system error `error`; `replacing` when a file was there before, which
// the failure left as it was.
EngineStatus writeFailure(int error, bool replacing)
{
    const QString phrase = systemErrorPhrase(error);
    EngineStatus status = EngineStatus::error(
        EngineStatus::SaveFailed, phrase.isEmpty() ? QStringLiteral("写入失败") : QStringLiteral("写入失败（%1）").arg(phrase));
    status.fileUnchanged = replacing;
    return status.because(systemErrorText(error));
}

// A file or folder marked so that the file cannot be replaced; `mark` is the system's name for it.
EngineStatus markedFailure(const QString &what, const QString &mark, bool replacing)
{
    EngineStatus status = EngineStatus::error(EngineStatus::SaveFailed, what).because(mark);
    status.fileUnchanged = replacing;
    return status;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool readAll(int fd, qint64 size, QByteArray *out)
{
    QByteArray data(int(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data.data() + done, size_t(size - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    *out = data;
    return true;
}

// The prefix every temporary name of ours for this document starts with; the name is bounded
// so that a long document name cannot push it past the file system's limit.
QString temporaryPrefix(const QFileInfo &info)
{
    return QStringLiteral(".~%1.").arg(info.fileName().left(100));
}

// A new file beside the document, hidden, "<prefix>XXXXXX<suffix>", opened for writing with
// `mode` (less the umask). A copy of a document's bytes is made 0600: readable by nobody else from
// its first byte, whatever the document's own mode, which it gets (if at all) once it is complete.
int createBeside(const QString &folder, const QString &prefix, const QString &suffix, mode_t mode, QByteArray *name,
                 int *error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString random = QStringLiteral("%1").arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16,
                                                        QLatin1Char('0'));
        *name = QFile::encodeName(folder + QLatin1Char('/') + prefix + random + suffix);
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            *error = errno;
            return -1;
        }
    }
    *error = EEXIST;
    return -1;
}

// A flushed copy of `bytes`, locked (flock) and only once complete named `name` (the document's
// kept-copy name); its descriptor, which holds the lock, or -1 with `*error` set and nothing left
// behind. EEXIST when a copy is there already: another save's, or one that awaits restoring.
int keepCopy(const QString &folder, const QString &prefix, const QByteArray &name, const QByteArray &bytes, int *error)
{
    // Unnamed until linked: a process killed while writing it leaves nothing at all.
    int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    QByteArray writing;
    if (fd < 0) {
        // A file system without unnamed files: a temporary name, removed after an hour when a
        // process is killed while writing it.
        fd = createBeside(folder, prefix, QStringLiteral(".tmp"), 0600, &writing, error);
        if (fd < 0)
            return -1;
    }
    const QByteArray unnamed = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    const bool named = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0 && ::flock(fd, LOCK_EX) == 0
        && (writing.isEmpty() ? ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW)
                              : ::link(writing.constData(), name.constData()))
               == 0;
    if (!named)
        *error = errno;
    if (!writing.isEmpty())
        ::unlink(writing.constData());
    if (!named) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes a file of ours; where the folder forbids that, at least gives its space back.
void discard(const QByteArray &name)
{
    if (::unlink(name.constData()) < 0)
        (void)::truncate(name.constData(), 0);
}

// The append-only and immutable marks (chattr +a, +i): a folder with them lets a new file be made
// but never renamed or removed; a file with them cannot be replaced. Unknown (false) where the
// file system keeps no such marks.
bool markedUnchangeable(const QByteArray &name, bool *appendOnly)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    *appendOnly = known && (flags & FS_APPEND_FL);
    return known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
}

void syncFolder(const QString &folder)
{
    // A rename lives in the folder: flush it too, or a crash may bring the old name back.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// The whole of `data` written over the open file from its start, the file cut to its size and
// flushed to disk.
bool putBytes(int fd, const QByteArray &data)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, data.constData(), data.size())
           && ::ftruncate(fd, off_t(data.size())) == 0 && ::fsync(fd) == 0;
}

EngineStatus changedMeanwhile(bool exists)
{
    const QString what = exists ? QStringLiteral("文件在处理期间已被其他程序修改或替换，保留其他程序保存的内容")
                                : QStringLiteral("文件在处理期间已被其他程序删除或移走");
    return EngineStatus::error(EngineStatus::ChangedOnDisk,
                               what + QStringLiteral("。本次的修改未写入，以免覆盖别人的保存"));
}

// The file rewritten where it is, for a file whose hard links or owner a rename would lose.
EngineStatus rewriteInPlace(const QByteArray &target, const QString &folder, const QString &prefix,
                            const QByteArray &bytes, const FileIdentity &expected, FileIdentity *written)
{
    const int fd = ::open(target.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) < 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return writeFailure(error, true);
    }
    if (expected.isValid() && FileIdentity::of(st) != expected) {
        ::close(fd);
        return changedMeanwhile(true);
    }
    // The old bytes, kept on disk beside the file before its first byte is overwritten. The copy
    // is written unnamed (or under a temporary name), locked, and only then given its ".keep"
    // name: a ".keep" whose lock nobody holds is always complete, and always the leftover of a
    // save that was cut off, which restoreInterruptedSave() puts back.
    QByteArray old;
    int error = 0;
    if (!readAll(fd, qint64(st.st_size), &old)) {
        error = errno;
        ::close(fd);
        return writeFailure(error, true);
    }
    const QByteArray keepName = QFile::encodeName(keptCopyPath(QFile::decodeName(target)));
    const int keep = keepCopy(folder, prefix, keepName, old, &error);
    if (keep < 0) {
        ::close(fd);
        if (error != EEXIST)
            return writeFailure(error, true);
        // Another process is saving the same document this moment, or a save of it was cut
        // off after it was opened: either way this one must not write.
        return EngineStatus::error(EngineStatus::InUse, QStringLiteral("另一个保存正在写入这个文件"))
            .because(QFile::decodeName(keepName))
            .leavingFileUnchanged();
    }
    syncFolder(folder);
    // Closing the copy lets go of its lock: from then on a copy still there is found and put back.
    const auto releaseCopy = qScopeGuard([keep] { ::close(keep); });

    if (!putBytes(fd, bytes)) {
        error = errno;
        const bool restored = putBytes(fd, old);
        ::close(fd);
        if (restored) {
            discard(keepName);
            return writeFailure(error, true);
        }
        // The copy is the only complete old version now: it stays, and the user hears where.
        EngineStatus lost = writeFailure(error, false);
        lost.fault += QStringLiteral("，原内容保存在“%1”").arg(QDir::toNativeSeparators(QFile::decodeName(keepName)));
        return lost;
    }
    if (written && ::fstat(fd, &st) == 0)
        *written = FileIdentity::of(st);
    ::close(fd);
    ::unlink(keepName.constData());
    syncFolder(folder);
    return EngineStatus::ok();
}

} // namespace

EngineStatus replaceFile(const QString &path, const QByteArray &bytes, const FileIdentity &expected,
                         FileIdentity *written)
{
    const QFileInfo given(path);
    const QFileInfo info(given.exists() ? given.canonicalFilePath() : given.absoluteFilePath());
    const QString folder = info.absolutePath();
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QString prefix = temporaryPrefix(info);

    struct stat old;
    const bool replacing = ::stat(target.constData(), &old) == 0;
    if (expected.isValid() && (!replacing || FileIdentity::of(old) != expected)) {
        return changedMeanwhile(replacing);
    }
    bool appendOnly = false;
    if (markedUnchangeable(QFile::encodeName(folder), &appendOnly)) {
        return appendOnly ? markedFailure(QStringLiteral("所在文件夹被设为只允许追加，其中的文件不能被替换"),
                                          QStringLiteral("append-only"), replacing)
                          : markedFailure(QStringLiteral("所在文件夹被设为不可更改"), QStringLiteral("immutable"),
                                          replacing);
    }
    if (replacing && markedUnchangeable(target, &appendOnly)) {
        return appendOnly ? markedFailure(QStringLiteral("文件被设为只允许追加"), QStringLiteral("append-only"), true)
                          : markedFailure(QStringLiteral("文件被设为不可更改"), QStringLiteral("immutable"), true);
    }

    // A rename would give the other names of a hard-linked file the old bytes, and a file this
    // process cannot give its owner to would change hands: those are written in place.
    const bool ownerKept = ::geteuid() == 0 || (replacing && old.st_uid == ::geteuid());
    if (replacing && (old.st_nlink > 1 || !ownerKept))
        return rewriteInPlace(target, folder, prefix, bytes, expected, written);

    QByteArray temp;
    int failure = 0;
    // A new file lets the umask decide, as any program's new file; a replacement starts private
    // and gets the old file's mode once every byte is written.
    const int fd = createBeside(folder, prefix, QStringLiteral(".tmp"), replacing ? 0600 : 0666, &temp, &failure);
    if (fd < 0)
        return writeFailure(failure, replacing);
    bool groupLost = false;
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        failure = errno;
    if (!failure && replacing) {
        if (::fchmod(fd, old.st_mode & 07777) < 0)
            failure = errno;
        else if (::fchown(fd, old.st_uid, old.st_gid) < 0) {
            if (errno == EPERM)
                groupLost = true;
            else
                failure = errno;
        }
    }
    if (!failure && !groupLost && ::fsync(fd) < 0)
        failure = errno;
    if (::close(fd) < 0 && !failure)
        failure = errno;
    if (!failure && groupLost) {
        // The owner's group is one this user is not in: in place keeps it too.
        discard(temp);
        return rewriteInPlace(target, folder, prefix, bytes, expected, written);
    }
    if (!failure && expected.isValid()) {
        struct stat now;
        const bool exists = ::stat(target.constData(), &now) == 0;
        if (!exists || FileIdentity::of(now) != expected) {
            discard(temp);
            return changedMeanwhile(exists);
        }
    }
    if (!failure && ::rename(temp.constData(), target.constData()) < 0)
        failure = errno;
    if (failure) {
        discard(temp);
        return writeFailure(failure, replacing);
    }
    syncFolder(folder);
    struct stat now;
    if (written && ::stat(target.constData(), &now) == 0)
        *written = FileIdentity::of(now);
    return EngineStatus::ok();
}

EngineStatus checkUnchangedOnDisk(const QString &path, const FileIdentity &expected)
{
    struct stat now;
    const bool exists = ::stat(QFile::encodeName(path).constData(), &now) == 0;
    if (exists && FileIdentity::of(now) == expected)
        return EngineStatus::ok();
    return changedMeanwhile(exists);
}

EngineStatus writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    return replaceFile(path, bytes, FileIdentity());
}

namespace {

// "<anything>XXXXXX.tmp" after the ".~" of our hidden names, six lower-case hex digits.
bool looksLikeOurTemporary(const char *name, size_t length)
{
    if (length < 2 + 1 + 10 || std::memcmp(name, ".~", 2) != 0 || std::memcmp(name + length - 4, ".tmp", 4) != 0)
        return false;
    for (size_t i = length - 10; i < length - 4; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// A run opens every document of a folder one after another: the folder is read once, and the
// names that may be temporary files of ours are kept for the documents after it. A file only
// counts as stale after an hour, so a listing a few minutes old misses nothing that matters.
class StaleCandidates
{
public:
    // The names listed for this document, taken out of the listing.
    std::vector<std::string> take(const QByteArray &folder, const QByteArray &prefix)
    {
        const time_t now = ::time(nullptr);
        std::lock_guard<std::mutex> lock(mutex);
        Listing &listing = listings[folder.toStdString()];
        if (!listing.read || now - listing.readAt > staleTemporaryAgeSeconds / 6) {
            listing = read(folder);
            listing.readAt = now;
        }
        std::vector<std::string> mine;
        for (auto it = listing.names.begin(); it != listing.names.end();) {
            if (it->size() == size_t(prefix.size()) + 10 && it->compare(0, size_t(prefix.size()), prefix.constData()) == 0) {
                mine.push_back(std::move(*it));
                it = listing.names.erase(it);
            } else {
                ++it;
            }
        }
        return mine;
    }

private:
    struct Listing
    {
        bool read = false;
        time_t readAt = 0;
        std::vector<std::string> names;
    };

    static Listing read(const QByteArray &folder)
    {
        Listing listing;
        listing.read = true;
        // Raw names compared as bytes, nothing sorted or converted: folders hold thousands.
        if (DIR *dir = ::opendir(folder.constData())) {
            while (const dirent *entry = ::readdir(dir)) {
                const size_t length = std::strlen(entry->d_name);
                if (looksLikeOurTemporary(entry->d_name, length))
                    listing.names.emplace_back(entry->d_name, length);
            }
            ::closedir(dir);
        }
        return listing;
    }

    std::mutex mutex;
    std::unordered_map<std::string, Listing> listings;
};

StaleCandidates &staleCandidates()
{
    static StaleCandidates candidates;
    return candidates;
}

// The file `path` names, links followed.
QFileInfo resolved(const QString &path)
{
    const QFileInfo given(path);
    return QFileInfo(given.exists() ? given.canonicalFilePath() : given.absoluteFilePath());
}

} // namespace

QString keptCopyPath(const QString &documentPath)
{
    const QFileInfo info = resolved(documentPath);
    // The name's start is bounded (temporaryPrefix) and can be shared by two long names: the hash
    // of the whole name tells their copies apart.
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(info.fileName()), QCryptographicHash::Sha1);
    return info.absolutePath() + QLatin1Char('/') + temporaryPrefix(info) + QString::fromLatin1(hash.left(3).toHex())
        + QStringLiteral(".keep");
}

EngineStatus restoreInterruptedSave(const QString &path)
{
    const QFileInfo info = resolved(path);
    const QByteArray keepName = QFile::encodeName(keptCopyPath(path));
    const int keep = ::open(keepName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (keep < 0)
        return EngineStatus::ok();
    const auto closeKeep = qScopeGuard([keep] { ::close(keep); });
    struct stat st;
    // Locked: a save is writing the document now. Unlinked meanwhile: someone else restored it.
    if (::flock(keep, LOCK_EX | LOCK_NB) < 0 || ::fstat(keep, &st) < 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0)
        return EngineStatus::ok();
    QByteArray old;
    const int fd = ::open(QFile::encodeName(info.absoluteFilePath()).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !readAll(keep, qint64(st.st_size), &old) || !putBytes(fd, old)) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        EngineStatus failed = writeFailure(error, false);
        failed.fault += QStringLiteral("：上次保存时程序被中断，无法恢复保存前的内容，原内容保存在“%1”")
                            .arg(QDir::toNativeSeparators(QFile::decodeName(keepName)));
        return failed;
    }
    ::close(fd);
    ::unlink(keepName.constData());
    syncFolder(info.absolutePath());
    return EngineStatus::error(EngineStatus::InterruptedSave);
}

int removeStaleTemporaryFiles(const QString &path)
{
    const QFileInfo info = resolved(path);
    const QByteArray prefix = QFile::encodeName(temporaryPrefix(info));
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const std::vector<std::string> names = staleCandidates().take(folder, prefix);
    if (names.empty())
        return 0;
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    const time_t now = ::time(nullptr);
    int removed = 0;
    for (const std::string &name : names) {
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) < 0 || !S_ISREG(st.st_mode)
            || now - st.st_mtim.tv_sec < staleTemporaryAgeSeconds)
            continue;
        if (::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::close(dirFd);
    return removed;
}
