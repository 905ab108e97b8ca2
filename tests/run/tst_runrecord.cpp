// A run's record, written beside its backups, reads back as the outcomes the report was shown from.
#include "run/runrecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Saves a filled RunRecord to a temporary folder, loads it into a fresh object and compares the
// two field by field, then checks that absent or unusable content is refused with a reason. The
// round trip goes through write() and read() alone, so it does not depend on how the file is laid
// out; the refusal test instead places bytes under fileName() itself. Qt Test calls
// unreadable_data() first and then runs unreadable() once for each row.
class TestRunRecord : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void unreadable_data();
    void unreadable();
};

// Every value the report words a document from comes back: counts, the pairs in their order,
// a session failure with its step, arguments and the engine's detail, a file failure's codes.
void TestRunRecord::roundTrip()
{
    RunRecord record;
    // The 890 milliseconds matter: a time kept only to whole seconds would come back as
    // 05:06:07.000 and fail the comparison below.
    record.time = QDateTime(QDate(2026, 12, 18), QTime(5, 6, 7, 890));
    record.mode = RunRecord::PerDocument;
    // The second pair has a null replacement. QString compares null and empty as equal, so either
    // may come back.
    record.pairs = {{QStringLiteral("甲方"), QStringLiteral("乙方")}, {QStringLiteral("^p^p"), QString()}};

    DocumentOutcome changed;
    changed.path = QStringLiteral("/tmp/合同 一.docx");
    changed.state = DocumentOutcome::Done;
    changed.backupKept = true;
    KeywordResult counted;
    counted.keyword = QStringLiteral("甲方");
    counted.replacement = QStringLiteral("乙方");
    counted.outcome = KeywordResult::Counted;
    counted.count = 6;
    counted.elsewhere = 2;
    KeywordResult notFound;
    notFound.keyword = QStringLiteral("^p^p");
    notFound.outcome = KeywordResult::NotFound;
    changed.keywords = {counted, notFound};

    DocumentOutcome failed;
    failed.path = QStringLiteral("/tmp/坏.doc");
    failed.state = DocumentOutcome::Done;
    WordFailure session;
    session.documentPath = failed.path;
    session.step = WordFailure::Step::Open;
    // Mixes a string and an integer. The checks use toString() and toInt(), so a 3 that comes back
    // as a double, as JSON numbers may, still passes.
    session.stepArguments = {QStringLiteral("甲方"), 3};
    // The sign has to survive the file; the value still fits a signed 32-bit integer, whose lowest
    // is -2147483648.
    session.code = -2147352567;
    session.description = QStringLiteral("The document could not be opened");
    session.detail = {{QStringLiteral("code"), QStringLiteral("MalformedXml")}, {QStringLiteral("line"), 12}};
    DocumentFailure copy = DocumentFailure::because(DocumentFailure::CopyNotWritten);
    copy.path = QStringLiteral("/tmp/out/坏.doc");
    copy.fileError = QFileDevice::WriteError;
    copy.systemError = 28;
    copy.libraryReason = QStringLiteral("No space left on device");
    // The checks below rely on this order: session failure at index 0, copy failure at index 1.
    failed.failures = {DocumentFailure::fromSession(session), copy};

    DocumentOutcome skipped;
    skipped.path = QStringLiteral("/tmp/later.docx");
    skipped.state = DocumentOutcome::NotProcessed;
    record.outcomes = {changed, failed, skipped};

    QTemporaryDir dir;
    QString error;
    QVERIFY2(record.write(dir.path(), &error), qPrintable(error));
    // The mask leaves an empty set only if neither the group nor others may read the record; the
    // owner's bits are not compared.
    QCOMPARE(QFile(QDir(dir.path()).filePath(RunRecord::fileName())).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());

    RunRecord read;
    QVERIFY2(RunRecord::read(dir.path(), &read, &error), qPrintable(error));
    QCOMPARE(read.time, record.time);
    QCOMPARE(read.mode, RunRecord::PerDocument);
    QCOMPARE(read.pairs, record.pairs);
    QCOMPARE(read.outcomes.size(), 3);
    const DocumentOutcome &c = read.outcomes.at(0);
    QCOMPARE(c.path, changed.path);
    QCOMPARE(c.state, DocumentOutcome::Done);
    QVERIFY(c.backupKept);
    QCOMPARE(c.keywords.size(), 2);
    QCOMPARE(c.keywords.at(0).keyword, QStringLiteral("甲方"));
    QCOMPARE(c.keywords.at(0).replacement, QStringLiteral("乙方"));
    QCOMPARE(c.keywords.at(0).outcome, KeywordResult::Counted);
    QCOMPARE(c.keywords.at(0).count, 6);
    QCOMPARE(c.keywords.at(0).elsewhere, 2);
    QCOMPARE(c.keywords.at(1).outcome, KeywordResult::NotFound);
    QVERIFY(c.anyMatch());

    const DocumentOutcome &f = read.outcomes.at(1);
    // This outcome was saved with state Done, like the first one, so its failures are what set it
    // apart.
    QVERIFY(f.failed());
    QCOMPARE(f.failures.size(), 2);
    const WordFailure &s = f.failures.at(0).session;
    QCOMPARE(f.failures.at(0).cause, DocumentFailure::Session);
    QCOMPARE(s.step, WordFailure::Step::Open);
    QCOMPARE(s.stepArguments.at(0).toString(), QStringLiteral("甲方"));
    QCOMPARE(s.stepArguments.at(1).toInt(), 3);
    QCOMPARE(s.code, session.code);
    QCOMPARE(s.description, session.description);
    QCOMPARE(s.detail.value(QStringLiteral("code")).toString(), QStringLiteral("MalformedXml"));
    QCOMPARE(s.detail.value(QStringLiteral("line")).toInt(), 12);
    const DocumentFailure &w = f.failures.at(1);
    QCOMPARE(w.cause, DocumentFailure::CopyNotWritten);
    QCOMPARE(w.path, copy.path);
    QCOMPARE(w.fileError, QFileDevice::WriteError);
    QCOMPARE(w.systemError, 28);
    QCOMPARE(w.libraryReason, copy.libraryReason);

    QCOMPARE(read.outcomes.at(2).state, DocumentOutcome::NotProcessed);
}

void TestRunRecord::unreadable_data()
{
    QTest::addColumn<QByteArray>("content");
    // Empty content makes the test skip creating the file, so this row stands for an absent
    // record, not a zero-byte one.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not-json") << QByteArray("{\"version\":1,");
    // Parses as JSON, so the refusal has to come from a check on the parsed values, not from the
    // parser.
    QTest::newRow("other-version") << QByteArray(R"({"version":99,"mode":1,"pairs":[],"outcomes":[]})");
}

// A record the history cannot trust is said to be unreadable rather than shown as an empty run.
void TestRunRecord::unreadable()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    if (!content.isEmpty()) {
        // The file closes at the end of this block, which flushes the bytes to disk before read()
        // looks for them.
        QFile file(QDir(dir.path()).filePath(RunRecord::fileName()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    RunRecord read;
    QString error;
    QVERIFY(!RunRecord::read(dir.path(), &read, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
