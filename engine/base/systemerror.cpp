/*
 * Turns an errno value into text for a failure status: a short Chinese phrase for the reader, or
 * the system's own wording for the library reason.
 */
#include "engine/base/systemerror.h"

#include <cerrno>
#include <cstring>

QString systemErrorPhrase(int error)
{
    // Errors that call for the same words share a case, so ENOSPC and an exhausted quota (EDQUOT)
    // read alike.
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM: return QStringLiteral("没有权限");
    case EROFS: return QStringLiteral("文件所在的磁盘是只读的");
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
    case ELOOP: return QStringLiteral("符号链接过多或成环");
    case EEXIST: return QStringLiteral("同名的文件已存在");
    case EISDIR: return QStringLiteral("这是一个文件夹");
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case ETIMEDOUT: return QStringLiteral("文件所在的网络位置无法访问");
    default: return QString();
    }
}

QString systemErrorText(int error)
{
    // strerror may reuse its buffer on a later call, so the text is copied into a QString at once.
    return QString::fromLocal8Bit(std::strerror(error));
}
