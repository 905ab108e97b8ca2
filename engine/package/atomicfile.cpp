#include "engine/package/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *reason)
{
    // Through a symbolic link the document is the file it points to: replace that, keep the link.
    const QFileInfo given(path);
    const QFileInfo info(given.exists() ? given.canonicalFilePath() : given.absoluteFilePath());
    const QString folder = info.absolutePath();
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());

    struct stat old;
    const bool replacing = ::stat(target.constData(), &old) == 0;

    // Hidden, beside the target so the rename stays on one file system; the name is bounded so a
    // long document name cannot push it past the file system's limit.
    QString base = info.fileName().left(100);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const QString name = QStringLiteral(".~%1.%2.tmp")
                                 .arg(base)
                                 .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
        temp = QFile::encodeName(folder + QLatin1Char('/') + name);
        // 0666 lets the umask decide for a new file; an existing file's mode is copied below.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            *reason = systemError(errno);
            return false;
        }
    }
    if (fd < 0) {
        *reason = systemError(EEXIST);
        return false;
    }

    int failure = 0;
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        failure = errno;
    if (!failure && replacing) {
        if (::fchmod(fd, old.st_mode & 07777) < 0)
            failure = errno;
        else if (::fchown(fd, old.st_uid, old.st_gid) < 0 && errno != EPERM)
            failure = errno;
    }
    if (!failure && ::fsync(fd) < 0)
        failure = errno;
    if (::close(fd) < 0 && !failure)
        failure = errno;
    if (!failure && ::rename(temp.constData(), target.constData()) < 0)
        failure = errno;
    if (failure) {
        ::unlink(temp.constData());
        *reason = systemError(failure);
        return false;
    }
    // The rename itself lives in the folder: flush it too, or a crash may bring the old name back.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
