/*
 * Runs soffice as a child process and waits for it, and reads back text it wrote. A true result
 * means only that the process ended normally; whether each file was converted shows in the output
 * folder.
 */
#include "support/libreoffice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

bool convertWithLibreOffice(const QStringList &files, const QString &format, const QString &outDir,
                            const QString &profileDir)
{
    // Declared before the process, so its folder outlives the run; it is removed when the function
    // returns.
    QTemporaryDir fresh(QDir::tempPath() + QStringLiteral("/velqor-lo-profile-XXXXXX"));
    const QString profile = profileDir.isEmpty() ? fresh.path() : profileDir;
    const QStringList args = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                              QStringLiteral("--headless"), QStringLiteral("--norestore"),
                              QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir};
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(QStringLiteral("soffice"), args + files);
    // The waits are in milliseconds: 10 seconds to start, then ten minutes for the whole batch of
    // files.
    if (!soffice.waitForStarted(10000) || !soffice.waitForFinished(600000)) {
        soffice.kill();
        soffice.waitForFinished(10000);
        return false;
    }
    return soffice.exitStatus() == QProcess::NormalExit;
}

QString readConvertedText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}
