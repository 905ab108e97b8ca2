// Undoing a run puts each document back the way a save writes it: the file itself, with its links,
// owner and mode.
#include "run/runbackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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

// Treats `document` as a run does: its original copied into the run's folder, then `result`
// written over it and recorded.
bool treat(RunBackup &backup, int index, const QString &document, const QByteArray &result)
{
    const QString kept = backup.backupFileFor(index, document);
    return QFile::copy(document, kept) && writeBytes(document, result)
           && backup.recordChanged(index, document, kept, QCryptographicHash::hash(result, QCryptographicHash::Sha256));
}

} // namespace

class TestRunBackup : public QObject
{
    Q_OBJECT
private slots:
    void undoKeepsTheFile_data();
    void undoKeepsTheFile();
    void keptRunsNewestFirst();
    void openedRunUndoes();
    void manifestKeepsNames_data();
    void manifestKeepsNames();
    void openRefuses_data();
    void openRefuses();
    void undoOlderRunLeavesNewerWork();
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

// The history and `--undo-last` list the run folders the way prune() ages them: a second run
// in the same millisecond ("-2") is newer than the first, whatever else lies in the root.
void TestRunBackup::keptRunsNewestFirst()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("backups"));
    QCOMPARE(RunBackup::keptRuns(root), QStringList());
    QDir().mkpath(root);
    for (const QString &name : {QStringLiteral("20260102-030405-006"), QStringLiteral("20260102-030405-006-2"),
                                QStringLiteral("20251231-235959-999"), QStringLiteral("20260102-030405-006-10"),
                                QStringLiteral("not-a-run"), QStringLiteral("20260102-030405")})
        QVERIFY(QDir(root).mkdir(name));
    QVERIFY(writeBytes(QDir(root).filePath(QStringLiteral("20270101-000000-000")), "a file, not a folder"));
    const QStringList expected{QDir(root).filePath(QStringLiteral("20260102-030405-006-10")),
                               QDir(root).filePath(QStringLiteral("20260102-030405-006-2")),
                               QDir(root).filePath(QStringLiteral("20260102-030405-006")),
                               QDir(root).filePath(QStringLiteral("20251231-235959-999"))};
    QCOMPARE(RunBackup::keptRuns(root), expected);

    // Made now, a real run folder is the newest.
    QString error;
    const std::shared_ptr<RunBackup> made = RunBackup::create(root, &error);
    QVERIFY2(made, qPrintable(error));
    QCOMPARE(RunBackup::keptRuns(root).value(0), made->folder());
}

// A run folder opened again later (another start of the program) undoes as the run itself would:
// a document the run changed goes back, one changed since is left alone, a document listed twice
// gets the original from before its first treatment.
void TestRunBackup::openedRunUndoes()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("backups"));
    const QString first = dir.filePath(QStringLiteral("一.docx"));
    const QString second = dir.filePath(QStringLiteral("二.docx"));
    QVERIFY(writeBytes(first, "first original"));
    QVERIFY(writeBytes(second, "second original"));
    QString folder;
    {
        QString error;
        const std::shared_ptr<RunBackup> backup = RunBackup::create(root, &error);
        QVERIFY2(backup, qPrintable(error));
        folder = backup->folder();
        auto treat = [&](int index, const QString &document, const QByteArray &result) {
            const QString kept = backup->backupFileFor(index, document);
            QVERIFY(QFile::copy(document, kept));
            QVERIFY(writeBytes(document, result));
            QVERIFY(backup->recordChanged(index, document, kept, QCryptographicHash::hash(result, QCryptographicHash::Sha256)));
        };
        treat(0, first, "first, once");
        treat(1, second, "second, by the run");
        treat(2, first, "first, twice");
        backup->finish();
    }
    QVERIFY(writeBytes(second, "second, changed since"));

    QString error;
    const std::shared_ptr<RunBackup> opened = RunBackup::open(folder, &error);
    QVERIFY2(opened, qPrintable(error));
    QCOMPARE(opened->folder(), folder);
    QVERIFY(opened->hasChanges());
    const RunBackup::UndoOutcome outcome = opened->undo();
    QCOMPARE(outcome.restored, QStringList{first});
    QCOMPARE(outcome.leftAlone.size(), 1);
    QVERIFY(outcome.leftAlone.first().startsWith(second + QLatin1Char('\t')));
    QCOMPARE(fileBytes(first), QByteArray("first original"));
    QCOMPARE(fileBytes(second), QByteArray("second, changed since"));
}

void TestRunBackup::manifestKeepsNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("chinese-and-space") << QStringLiteral("合同 2024.docx");
    QTest::newRow("quote") << QStringLiteral("\"引号\".docx");
    QTest::newRow("backslash") << QStringLiteral("a\\b.docx");
    QTest::newRow("line-break-and-tab") << QStringLiteral("a\nb\tc\r.docx");
    QTest::newRow("control-character") << QStringLiteral("a\x01\x1f.docx");
}

// The manifest's lines are written by hand, not through QJsonDocument: each must read back as the
// JSON it stands for, whatever the document's name holds, and the run must undo from it.
void TestRunBackup::manifestKeepsNames()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString document = dir.filePath(name);
    QVERIFY(writeBytes(document, "original"));
    QString folder;
    QStringList kept;
    {
        QString error;
        const std::shared_ptr<RunBackup> backup = RunBackup::create(dir.filePath(QStringLiteral("backups")), &error);
        QVERIFY2(backup, qPrintable(error));
        folder = backup->folder();
        kept << QFileInfo(backup->backupFileFor(0, document)).fileName()
             << QFileInfo(backup->backupFileFor(1, document)).fileName();
        QVERIFY(treat(*backup, 0, document, "changed"));
        QVERIFY(treat(*backup, 1, document, "changed twice"));
        backup->finish();
    }
    const QList<QByteArray> lines = fileBytes(QDir(folder).filePath(QStringLiteral("manifest.jsonl"))).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().isEmpty());
    for (int index = 0; index < 2; ++index) {
        QJsonParseError parse;
        const QJsonDocument line = QJsonDocument::fromJson(lines.at(index), &parse);
        QCOMPARE(parse.error, QJsonParseError::NoError);
        const QByteArray written = index == 0 ? "changed" : "changed twice";
        const QJsonObject expected{
            {QStringLiteral("index"), index},
            {QStringLiteral("document"), document},
            {QStringLiteral("backup"), kept.at(index)},
            {QStringLiteral("sha256AfterRun"),
             QString::fromLatin1(QCryptographicHash::hash(written, QCryptographicHash::Sha256).toHex())},
        };
        QCOMPARE(line.object(), expected);
    }
    QString error;
    const std::shared_ptr<RunBackup> opened = RunBackup::open(folder, &error);
    QVERIFY2(opened, qPrintable(error));
    QCOMPARE(opened->changedDocuments(), QStringList{document});
    QCOMPARE(opened->undo().restored, QStringList{document});
    QCOMPARE(fileBytes(document), QByteArray("original"));
}

void TestRunBackup::openRefuses_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("entries");
    const QByteArray good = R"({"index":0,"document":"/tmp/a.docx","backup":"0001-a.docx","sha256AfterRun":")"
                            + QByteArray(64, 'a') + "\"}\n";
    QTest::newRow("no-manifest") << QByteArray() << false << 0;
    QTest::newRow("good") << good << true << 1;
    QTest::newRow("cut-off-last-line") << good + good.left(30) << true << 1;
    QTest::newRow("broken-line-between") << good.left(30) + "\n" + good << false << 0;
    QTest::newRow("backup-out-of-folder") << QByteArray(good).replace("0001-a.docx", "../../etc/passwd") << false << 0;
    QTest::newRow("backup-hidden") << QByteArray(good).replace("0001-a.docx", "..") << false << 0;
    QTest::newRow("short-digest") << QByteArray(good).replace(QByteArray(64, 'a'), "abcd") << false << 0;
    QTest::newRow("no-index") << QByteArray(good).replace(R"("index":0,)", "") << false << 0;
}

// A manifest that cannot be trusted is refused whole, with a reason, rather than undoing from it;
// only a last line cut off by a killed program is passed over.
void TestRunBackup::openRefuses()
{
    QFETCH(QByteArray, manifest);
    QFETCH(bool, opens);
    QFETCH(int, entries);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("20260102-030405-006"));
    QVERIFY(QDir().mkpath(folder));
    if (!manifest.isEmpty())
        QVERIFY(writeBytes(QDir(folder).filePath(QStringLiteral("manifest.jsonl")), manifest));
    QString error;
    const std::shared_ptr<RunBackup> opened = RunBackup::open(folder, &error);
    QCOMPARE(bool(opened), opens);
    if (!opens) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(opened->hasChanges(), entries > 0);
}

// Five kept runs; the third changed a, b and c, the fourth changed b and c again (c back to
// exactly the bytes the third wrote). Undoing the third puts back a alone and names b and c: their
// files hold the fourth's work, also c whose bytes alone would have let it through. Once the
// fourth is undone, the third's undo puts b and c back too, and leaves a, already back, alone.
void TestRunBackup::undoOlderRunLeavesNewerWork()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("backups"));
    const QString a = dir.filePath(QStringLiteral("a.docx")), b = dir.filePath(QStringLiteral("b.docx")),
                  c = dir.filePath(QStringLiteral("c.docx")), z = dir.filePath(QStringLiteral("z.docx"));
    for (const QString &document : {a, b, c, z})
        QVERIFY(writeBytes(document, "original " + QFile::encodeName(document)));
    const QByteArray originalB = fileBytes(b), originalC = fileBytes(c);
    const QList<QList<QPair<QString, QByteArray>>> runs{
        {{z, "z by one"}},
        {{z, "z by two"}},
        {{a, "a by three"}, {b, "b by three"}, {c, "c by three"}},
        {{b, "b by four"}, {c, "c by three"}},  // c changed back and forth
        {{z, "z by five"}},
    };
    for (const auto &run : runs) {
        QString error;
        const std::shared_ptr<RunBackup> backup = RunBackup::create(root, &error);
        QVERIFY2(backup, qPrintable(error));
        for (int i = 0; i < run.size(); ++i)
            QVERIFY(treat(*backup, i, run.at(i).first, run.at(i).second));
        backup->finish();
    }

    const QStringList kept = RunBackup::keptRuns(root);
    QCOMPARE(kept.size(), 5);
    auto undoRun = [&](int age) {
        QString error;
        const std::shared_ptr<RunBackup> backup = RunBackup::open(kept.at(age), &error);
        if (!backup)
            qWarning("%s", qPrintable(error));
        return backup ? backup->undo() : RunBackup::UndoOutcome{};
    };
    auto leftAloneFiles = [](const RunBackup::UndoOutcome &outcome) {
        QStringList files;
        for (const QString &entry : outcome.leftAlone)
            files << entry.section(QLatin1Char('\t'), 0, 0);
        return files;
    };

    const RunBackup::UndoOutcome third = undoRun(2);
    QCOMPARE(third.restored, QStringList{a});
    QCOMPARE(leftAloneFiles(third), QStringList({b, c}));
    for (const QString &entry : third.leftAlone)
        QVERIFY2(entry.contains(QStringLiteral("之后的替换")), qPrintable(entry));
    QCOMPARE(fileBytes(a), "original " + QFile::encodeName(a));
    QCOMPARE(fileBytes(b), QByteArray("b by four"));
    QCOMPARE(fileBytes(c), QByteArray("c by three"));

    const RunBackup::UndoOutcome fourth = undoRun(1);
    QCOMPARE(fourth.restored, QStringList({b, c}));
    const RunBackup::UndoOutcome thirdAgain = undoRun(2);
    QCOMPARE(thirdAgain.restored, QStringList({b, c}));
    QCOMPARE(leftAloneFiles(thirdAgain), QStringList{a});
    QCOMPARE(fileBytes(b), originalB);
    QCOMPARE(fileBytes(c), originalC);
}

QTEST_GUILESS_MAIN(TestRunBackup)
#include "tst_runbackup.moc"
