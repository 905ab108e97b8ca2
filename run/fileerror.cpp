// A failed file operation in the user's words.
#include "run/fileerror.h"

#include <cerrno>

namespace {

// The same reading of errno as the engine's package layer gives, for the files the run itself
// handles (backups, keyword lists): run cannot reach into the engine for it.
QString systemPhrase(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM: return QStringLiteral("没有权限");
    case EROFS: return QStringLiteral("所在的磁盘是只读的");
    case EFBIG: return QStringLiteral("文件超过了系统允许的大小");
    case EIO: return QStringLiteral("读写磁盘时出错");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("文件或它所在的文件夹不存在");
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    case EMFILE:
    case ENFILE: return QStringLiteral("同时打开的文件太多");
    case ENOMEM: return QStringLiteral("内存不足");
    case ETXTBSY:
    case EBUSY: return QStringLiteral("文件正被占用");
    case EISDIR: return QStringLiteral("这是一个文件夹");
    case EEXIST: return QStringLiteral("同名的文件已存在");
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case ETIMEDOUT: return QStringLiteral("文件所在的网络位置无法访问");
    default: return QString();
    }
}

QString qtPhrase(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::NoError: return QString();
    case QFileDevice::ReadError: return QStringLiteral("读取文件时出错");
    case QFileDevice::WriteError: return QStringLiteral("写入文件时出错");
    case QFileDevice::ResourceError: return QStringLiteral("磁盘空间或系统资源不足");
    case QFileDevice::OpenError: return QStringLiteral("无法打开文件");
    case QFileDevice::PermissionsError: return QStringLiteral("没有权限");
    case QFileDevice::CopyError: return QStringLiteral("无法复制文件");
    case QFileDevice::RemoveError: return QStringLiteral("无法删除文件");
    case QFileDevice::RenameError: return QStringLiteral("无法重命名文件");
    case QFileDevice::ResizeError: return QStringLiteral("无法改变文件大小");
    case QFileDevice::FatalError:
    case QFileDevice::AbortError:
    case QFileDevice::TimeOutError:
    case QFileDevice::UnspecifiedError:
    case QFileDevice::PositionError: return QStringLiteral("文件读写出错");
    }
    return QString();
}

} // namespace

QString fileErrorPhrase(QFileDevice::FileError error, int systemError)
{
    const QString system = systemPhrase(systemError);
    return system.isEmpty() ? qtPhrase(error) : system;
}
