// A failed file operation in the user's words.
#include "run/fileerror.h"

#include "engine/base/systemerror.h"

namespace {

QString qtPhrase(QFileDevice::FileError error)
{
    // Each listed code returns from inside the switch, so the return after it serves only a value
    // outside this list.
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
    // These five share one general phrase; of them, only the abort and time-out codes tell the
    // user less than their names would.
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
    // The system's phrase wins whenever there is one. With no phrase for the number, WriteError
    // gives "写入文件时出错", while NoError leaves the result empty, so a caller must be ready for an
    // empty string.
    const QString system = systemErrorPhrase(systemError);
    return system.isEmpty() ? qtPhrase(error) : system;
}
