// Undoing a run puts each document back the way a save writes it: the file itself, with its links,
// owner and mode.
#include "run/runbackup.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

class TestRunBackup : public QObject
{
    Q_OBJECT
private slots:
    void undoKeepsTheFile_data();
    void undoKeepsTheFile();
};

void TestRunBackup::undoKeepsTheFile_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("anotherUsers");
    QTest::addColumn<int>("mode");
    QTest::newRow("private") << false << false << 0600;
    QTest::newRow("hard-linked") << true << false << 0640;
    QTest::newRow("another-users") << false << true << 0640;
}

// An undo once wrote a new file and renamed it over the document: a second hard link kept the
// run's result, and another user's document became the undoer's.
void TestRunBackup::undoKeepsTheFile()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, anotherUsers);
    QFETCH(int, mode);
    if (anotherUsers && ::geteuid() != 0)
        QSKIP("giving a file to another user takes root");
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("合同.docx"));
    const QString link = dir.filePath(QStringLiteral("link.docx"));
    const QByteArray original("the original bytes");
    const QByteArray written("what the run wrote, longer than the original");
    QVERIFY(writeBytes(document, original));
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(document).constData(), QFile::encodeName(link).constData()), 0);
    if (anotherUsers)
        QCOMPARE(::chown(QFile::encodeName(document).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(document).constData(), mode_t(mode)), 0);

    QString error;
    const std::shared_ptr<RunBackup> backup = RunBackup::create(dir.filePath(QStringLiteral("backups")), &error);
    QVERIFY2(backup, qPrintable(error));
    const QString kept = backup->backupFileFor(0, document);
    QVERIFY(QFile::copy(document, kept));
    QVERIFY(writeBytes(document, written));  // in place, as the save of such a file is
    const struct stat before = statOf(document);
    QVERIFY(backup->recordChanged(0, document, kept, QCryptographicHash::hash(written, QCryptographicHash::Sha256)));

    const RunBackup::UndoOutcome outcome = backup->undo();
    QCOMPARE(outcome.leftAlone, QStringList());
    QCOMPARE(outcome.restored, QStringList{document});
    QCOMPARE(fileBytes(document), original);
    const struct stat after = statOf(document);
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    if (hardLinked) {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
        QCOMPARE(fileBytes(link), original);
    }
}

QTEST_GUILESS_MAIN(TestRunBackup)
#include "tst_runbackup.moc"
