/*
 * Looks beside a document for the lock file an office program leaves while it has the document
 * open, and turns one that is found into an InUse error.
 */
#include "engine/package/officelock.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QString officeLockBeside(const QString &file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const int baseLength = info.completeBaseName().size();
    // The second naming style drops leading characters from longer names: abcdef.doc gives
    // ~$abcdef.doc, abcdefg.doc gives ~$bcdefg.doc and abcdefgh.doc gives ~$cdefgh.doc.
    const QString word = QStringLiteral("~$") + (baseLength <= 6 ? name : name.mid(baseLength == 7 ? 1 : 2));
    for (const QString &lock : {QStringLiteral(".~lock.%1#").arg(name), word}) {
        const QString path = info.absolutePath() + QLatin1Char('/') + lock;
        struct stat st;
        // lstat() does not follow links, so a lock that is a dangling symbolic link still counts.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            return lock;
    }
    return QString();
}

EngineStatus refuseIfOpenInOffice(const QString &file, EngineStatus::Action action)
{
    const QString lock = officeLockBeside(file);
    if (lock.isEmpty())
        return EngineStatus::ok();
    const QString notDone = action == EngineStatus::Action::Open ? QStringLiteral("为免覆盖它的修改，没有打开")
                                                                 : QStringLiteral("为免覆盖它的修改，没有保存");
    return EngineStatus::error(EngineStatus::InUse,
                               QStringLiteral("文件正被其他程序打开（旁边有它的锁定文件“%1”），%2。请先在那个程序中关闭它；"
                                              "若它已经关闭，删除这个锁定文件后再试")
                                   .arg(lock, notDone));
}
