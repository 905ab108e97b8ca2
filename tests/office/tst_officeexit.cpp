// The program's .doc work ends with status 0, session after session: a crash at exit came 1 time
// in 40 to 4 in 9, when the office was killed while its bridge's reader thread still tore the
// connection down. Each session is a process of its own (officesession), as the program is.
#include "officefixtures.h"

#include "support/corpus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestOfficeExit : public QObject
{
    Q_OBJECT

private slots:
    void sessionsEndWithStatusZero();
};

// VELQOR_OFFICE_SESSIONS sets the number of sessions (bench figures use 100).
void TestOfficeExit::sessionsEndWithStatusZero()
{
    const QString document = QDir::cleanPath(QStringLiteral(VELQOR_CORPUS_DIR "/../repro/fidelity/doc0000.doc"));
    if (!QFileInfo::exists(document))
        QSKIP("the shared repro folder is absent");
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/libreoffice/program/soffice.bin"))
        && !QFileInfo::exists(QStringLiteral("/opt/libreoffice/program/soffice.bin")))
        QSKIP("LibreOffice (Writer) is not installed");
    const int sessions = qEnvironmentVariableIsSet("VELQOR_OFFICE_SESSIONS")
                             ? qEnvironmentVariableIntValue("VELQOR_OFFICE_SESSIONS")
                             : 10;
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString copy = work.filePath(QStringLiteral("doc0000.doc"));
    QVERIFY(QFile::copy(document, copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner);
    const QByteArray bytes = [&] {
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= sessions; ++i) {
        QProcess session;
        session.setProcessChannelMode(QProcess::MergedChannels);
        session.start(QStringLiteral(VELQOR_OFFICE_SESSION_PROGRAM), {copy, QStringLiteral("NotInThisDocument")});
        QVERIFY(session.waitForStarted(30000));
        const qint64 pid = session.processId();
        QVERIFY2(session.waitForFinished(180000), qPrintable(QStringLiteral("session %1 did not end").arg(i)));
        const QString said = QString::fromUtf8(session.readAll());
        QVERIFY2(session.exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("session %1 of %2 crashed at exit (signal %3)\n%4")
                                .arg(i).arg(sessions).arg(session.exitCode()).arg(said)));
        QVERIFY2(session.exitCode() == 0,
                 qPrintable(QStringLiteral("session %1 ended with status %2\n%3").arg(i).arg(session.exitCode()).arg(said)));
        QCOMPARE(ourOfficeProcesses(pid), QList<qint64>());
    }
    qInfo("%d sessions with .doc work, each ended with status 0: %.1f s each on average", sessions,
          timer.elapsed() / 1000.0 / sessions);
    // Nothing was found: the document keeps every byte.
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

QTEST_GUILESS_MAIN(TestOfficeExit)
#include "tst_officeexit.moc"
