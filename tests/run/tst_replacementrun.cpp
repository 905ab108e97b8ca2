// The run: real worker threads treating real documents through the built-in engine (outcomes in
// list order, a file listed twice, backups), and a recording server at the seam where the test
// must hold sessions open (the stop) or count them (the worker bound).
#include "run/replacementrun.h"

#include "engine/model/engine.h"
#include "run/runbackup.h"
#include "support/documenttext.h"
#include "support/docxfixture.h"
#include "support/failureshape.h"
#include "support/recordingserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray paragraphs(const QStringList &texts)
{
    QByteArray body;
    for (const QString &text : texts)
        body += DocxFixture::paragraph(text);
    return DocxFixture::document(body);
}

ReplacementPairs pairs(const QString &keyword, const QString &replacement)
{
    return {{keyword, replacement}};
}

// Runs to the end; false when finished() did not come.
bool runToEnd(ReplacementRun &run)
{
    QSignalSpy finished(&run, &ReplacementRun::finished);
    run.start();
    return !finished.isEmpty() || finished.wait(60000);
}

} // namespace

class TestReplacementRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outcomesInListOrder();
    void fileListedTwice_data();
    void fileListedTwice();
    void noBackupFolder();
    void outputs_data();
    void outputs();
    void stopLetsDocumentsUnderWayFinish();
    void workerBound_data();
    void workerBound();
    void pauseHoldsTheNextDocuments_data();
    void pauseHoldsTheNextDocuments();
    void docxNeverWaitsBehindDoc();

private:
    QString folder();

    QTemporaryDir temporary;
    int folders = 0;
};

void TestReplacementRun::initTestCase()
{
    QVERIFY(temporary.isValid());
    registerWordEngine();
}

// What each output leaves on disk: the counts are the same for all three, the original changes only
// in place, a copy appears only for a changed document, and only in-place work keeps backups.
void TestReplacementRun::outputs_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("originalChanges");
    QTest::addColumn<bool>("copyWritten");
    QTest::addColumn<bool>("backupKept");
    using O = DocumentTask::Output;
    QTest::newRow("in-place") << int(O::InPlace) << QStringLiteral("甲方与甲方") << 2 << true << false << true;
    QTest::newRow("nothing") << int(O::Nothing) << QStringLiteral("甲方与甲方") << 2 << false << false << false;
    QTest::newRow("copy") << int(O::CopyTo) << QStringLiteral("甲方与甲方") << 2 << false << true << false;
    QTest::newRow("copy-unchanged") << int(O::CopyTo) << QStringLiteral("丁方") << 0 << false << false << false;
}

void TestReplacementRun::outputs()
{
    QFETCH(int, output);
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(bool, originalChanges);
    QFETCH(bool, copyWritten);
    QFETCH(bool, backupKept);

    const QString dir = folder();
    const QString path = QDir(dir).filePath(QStringLiteral("合同.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"), paragraphs({text})}}));
    const QByteArray before = fileBytes(path);
    const QString outputDir = QDir(dir).filePath(QStringLiteral("输出"));
    QVERIFY(QDir().mkpath(outputDir));
    DocumentTask task{path, pairs(QStringLiteral("甲方"), QStringLiteral("乙方"))};
    task.output = DocumentTask::Output(output);
    task.copyPath = QDir(outputDir).filePath(QStringLiteral("合同.docx"));

    ReplacementRun run({task}, QDir(dir).filePath(QStringLiteral("备份")));
    QVERIFY(runToEnd(run));
    const DocumentOutcome outcome = run.outcomes().value(0);
    QCOMPARE(failureShapes(outcome.failures), QStringList());
    QCOMPARE(outcome.keywords.value(0).count, count);
    QCOMPARE(fileBytes(path) != before, originalChanges);
    QCOMPARE(outcome.backupKept, backupKept);
    QCOMPARE(bool(run.backup()), task.output == DocumentTask::Output::InPlace);
    // The output folder holds the changed copy and nothing else (no working file left behind).
    const QStringList written = QDir(outputDir).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(written, copyWritten ? QStringList{QStringLiteral("合同.docx")} : QStringList());
    if (copyWritten)
        QCOMPARE(documentText(task.copyPath), QStringLiteral("乙方与乙方\r"));
}

QString TestReplacementRun::folder()
{
    const QString path = temporary.filePath(QString::number(++folders));
    QDir().mkpath(path);
    return path;
}

// Each document's outcome lands in its own place whatever order the workers finish in; the
// original of a changed document is kept, an unchanged one leaves no copy behind.
void TestReplacementRun::outcomesInListOrder()
{
    const QString dir = folder();
    const int count = 8;
    QVector<DocumentTask> tasks;
    QVector<QByteArray> before;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("%1.docx").arg(i));
        // Odd documents hold the keyword, even ones do not.
        QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"),
                                           paragraphs({QStringLiteral("第%1号%2").arg(i).arg(i % 2 ? "甲方" : "丁方")})}}));
        before << fileBytes(path);
        tasks.append(DocumentTask{path, pairs(QStringLiteral("甲方"), QStringLiteral("乙方"))});
    }
    const QString missing = QDir(dir).filePath(QStringLiteral("不存在.docx"));
    tasks.append(DocumentTask{missing, pairs(QStringLiteral("甲方"), QStringLiteral("乙方"))});

    ReplacementRun run(tasks, QDir(dir).filePath(QStringLiteral("备份")));
    QSignalSpy progressed(&run, &ReplacementRun::progressed);
    QSignalSpy finished(&run, &ReplacementRun::finished);
    QVERIFY(runToEnd(run));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(progressed.size(), tasks.size() - 1);
    for (int i = 0; i < progressed.size(); ++i)
        QCOMPARE(progressed.at(i), QVariantList({i + 1, int(tasks.size())}));
    QVERIFY(!run.isRunning());
    QCOMPARE(run.finishedCount(), tasks.size());

    const QVector<DocumentOutcome> outcomes = run.outcomes();
    QCOMPARE(outcomes.size(), tasks.size());
    const std::shared_ptr<RunBackup> backup = run.backup();
    QVERIFY(backup);
    for (int i = 0; i < count; ++i) {
        const DocumentOutcome &outcome = outcomes.at(i);
        QCOMPARE(outcome.path, tasks.at(i).path);
        QCOMPARE(outcome.state, DocumentOutcome::Done);
        QCOMPARE(failureShapes(outcome.failures), QStringList());
        QCOMPARE(outcome.keywords.size(), 1);
        const bool holds = i % 2;
        QCOMPARE(outcome.keywords.first().outcome, holds ? KeywordResult::Counted : KeywordResult::NotFound);
        QCOMPARE(outcome.backupKept, holds);
        QCOMPARE(documentText(outcome.path), QStringLiteral("第%1号%2\r").arg(i).arg(holds ? "乙方" : "丁方"));
        const QString copy = backup->backupFileFor(i, outcome.path);
        QCOMPARE(QFile::exists(copy), holds);
        if (holds)
            QCOMPARE(fileBytes(copy), before.at(i));
        else
            QCOMPARE(fileBytes(outcome.path), before.at(i));
    }
    QVERIFY(outcomes.last().failed());
    QCOMPARE(outcomes.last().path, missing);
    QVERIFY(backup->hasChanges());
    // The manifest names every changed document, so that the run can be undone.
    const RunBackup::UndoOutcome undone = backup->undo();
    QCOMPARE(undone.restored.size(), count / 2);
    for (int i = 0; i < count; ++i)
        QCOMPARE(fileBytes(tasks.at(i).path), before.at(i));
}

void TestReplacementRun::fileListedTwice_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::newRow("same-spelling") << QString();
    QTest::newRow("other-spelling") << QStringLiteral("./子/../合同.docx");
    QTest::newRow("linked-folder") << QStringLiteral("链接/合同.docx");
    QTest::newRow("linked-file") << QStringLiteral("链接.docx");
}

// The second entry of a file works on what the first left: 甲 → 乙 → 丙, never 乙 on the original.
void TestReplacementRun::fileListedTwice()
{
    QFETCH(QString, spelling);
    const QString dir = folder();
    const QString path = QDir(dir).filePath(QStringLiteral("合同.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"), paragraphs({QStringLiteral("甲")})}}));
    const QByteArray original = fileBytes(path);
    const QString again = spelling.isEmpty() ? path : QDir(dir).filePath(spelling);
    QDir(dir).mkpath(QStringLiteral("子"));
    QVERIFY(QFile::link(dir, QDir(dir).filePath(QStringLiteral("链接"))));
    QVERIFY(QFile::link(path, QDir(dir).filePath(QStringLiteral("链接.docx"))));
    QVector<DocumentTask> tasks;
    // Other documents around them keep every worker busy, so that both entries could be taken at once.
    for (int i = 0; i < 4; ++i) {
        const QString other = QDir(dir).filePath(QStringLiteral("其他%1.docx").arg(i));
        QVERIFY(DocxFixture::write(other, {{QStringLiteral("word/document.xml"), paragraphs({QStringLiteral("甲")})}}));
        tasks.append(DocumentTask{other, pairs(QStringLiteral("甲"), QStringLiteral("丁"))});
        if (i == 1)
            tasks.append(DocumentTask{path, pairs(QStringLiteral("甲"), QStringLiteral("乙"))});
        if (i == 2)
            tasks.append(DocumentTask{again, pairs(QStringLiteral("乙"), QStringLiteral("丙"))});
    }
    ReplacementRun run(tasks, QDir(dir).filePath(QStringLiteral("备份")));
    run.setWorkerLimit(4);
    QVERIFY(runToEnd(run));

    QCOMPARE(documentText(path), QStringLiteral("丙\r"));
    const DocumentOutcome first = run.outcomes().at(2);
    const DocumentOutcome second = run.outcomes().at(4);
    QCOMPARE(first.keywords.first().outcome, KeywordResult::Counted);
    QCOMPARE(second.keywords.first().outcome, KeywordResult::Counted);
    // Each entry keeps the bytes it started from; undoing goes back to before the first.
    QCOMPARE(fileBytes(run.backup()->backupFileFor(2, path)), original);
    QVERIFY(fileBytes(run.backup()->backupFileFor(4, again)) != original);
    run.backup()->undo();
    QCOMPARE(fileBytes(path), original);
}

// Without a place for the originals no document is touched, and the run says so for each.
void TestReplacementRun::noBackupFolder()
{
    const QString dir = folder();
    const QString path = QDir(dir).filePath(QStringLiteral("文档.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"), paragraphs({QStringLiteral("甲方")})}}));
    const QByteArray before = fileBytes(path);
    // A file where the backup folder's parent should be.
    const QString blocked = QDir(dir).filePath(QStringLiteral("文件"));
    QFile block(blocked);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();

    ReplacementRun run({DocumentTask{path, pairs(QStringLiteral("甲方"), QStringLiteral("乙方"))},
                        DocumentTask{path, pairs(QStringLiteral("乙方"), QStringLiteral("丙方"))}},
                       blocked + QStringLiteral("/备份"));
    QSignalSpy finished(&run, &ReplacementRun::finished);
    run.start();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!run.backup());
    QVERIFY(!run.backupError().isEmpty());
    for (const DocumentOutcome &outcome : run.outcomes()) {
        QCOMPARE(outcome.state, DocumentOutcome::Done);
        QCOMPARE(outcome.failures.size(), 1);
        QCOMPARE(outcome.failures.first().cause, DocumentFailure::BackupFolderNotMade);
        QCOMPARE(outcome.failures.first().path, blocked + QStringLiteral("/备份"));
    }
    QCOMPARE(fileBytes(path), before);
}

// Asked to stop while two documents are opening, the run lets both finish whole and starts no
// other: those are not processed, and the run ends with the last document under way.
void TestReplacementRun::stopLetsDocumentsUnderWayFinish()
{
    RecordingServer server;
    QSemaphore opening;
    QSemaphore gate;
    server.setScript([&](const RecordedCall &call, RecordedAnswer &) {
        if (call.member == "Open") {
            opening.release();
            gate.acquire();
        }
        return false;
    });
    QVector<DocumentTask> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.append(DocumentTask{QStringLiteral("/文档/%1.docx").arg(i), pairs(QStringLiteral("甲"), QStringLiteral("乙"))});
    const QString backups = folder();
    ReplacementRun run(tasks, backups);
    run.setWorkerLimit(2);
    QSignalSpy finished(&run, &ReplacementRun::finished);
    run.start();
    QVERIFY(opening.tryAcquire(2, 60000));
    QCOMPARE(run.underWayCount(), 2);
    QCOMPARE(run.remainingCount(), 6);

    run.stop();
    QVERIFY(run.isRunning());
    QCOMPARE(run.documentCount(), 2);
    QCOMPARE(run.remainingCount(), 2);
    QCOMPARE(finished.size(), 0);
    gate.release(2);
    QVERIFY(finished.wait(60000));

    const QVector<DocumentOutcome> outcomes = run.outcomes();
    for (int i = 0; i < outcomes.size(); ++i)
        QCOMPARE(outcomes.at(i).state, i < 2 ? DocumentOutcome::Done : DocumentOutcome::NotProcessed);
    QCOMPARE(run.finishedCount(), 2);
    // Two sessions, each run from its start to its end.
    const auto sessions = server.sessions();
    QCOMPARE(sessions.size(), 2);
    for (const auto &session : sessions) {
        const QStringList lines = session->lines();
        QVERIFY(lines.size() > 3);
        QCOMPARE(lines.last(), QStringLiteral("Application: Quit(bool) [bool true]"));
        QCOMPARE(session->liveObjects(), 0);
    }
    QCOMPARE(finished.size(), 1);
}

void TestReplacementRun::workerBound_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

// Never more sessions at once than the bound, and the documents share that many threads: each
// worker treats one document after another.
void TestReplacementRun::workerBound()
{
    QFETCH(int, limit);
    RecordingServer server;
    std::mutex mutex;
    int open = 0;
    int mostOpen = 0;
    QSet<QThread *> threads;
    QHash<QString, QThread *> openedOn;
    QHash<QString, QThread *> quitOn;
    server.setScript([&](const RecordedCall &call, RecordedAnswer &) {
        if (call.member == "Open") {
            {
                std::lock_guard<std::mutex> lock(mutex);
                mostOpen = std::max(mostOpen, ++open);
                threads.insert(QThread::currentThread());
                openedOn.insert(call.args.value(0).toString(), QThread::currentThread());
            }
            // Long enough for the other workers to open theirs meanwhile.
            QThread::msleep(20);
        } else if (call.member == "Quit") {
            std::lock_guard<std::mutex> lock(mutex);
            --open;
        }
        return false;
    });
    const int count = 12;
    QVector<DocumentTask> tasks;
    for (int i = 0; i < count; ++i)
        tasks.append(DocumentTask{QStringLiteral("/文档/%1.docx").arg(i), pairs(QStringLiteral("甲"), QStringLiteral("乙"))});
    ReplacementRun run(tasks, folder());
    run.setWorkerLimit(limit);
    QCOMPARE(run.workerLimit(), limit);
    QVERIFY(runToEnd(run));

    std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(openedOn.size(), count);
    QVERIFY2(mostOpen <= limit, qPrintable(QString::number(mostOpen)));
    QVERIFY2(mostOpen >= std::min(limit, 2), qPrintable(QString::number(mostOpen)));
    QVERIFY2(threads.size() <= limit, qPrintable(QString::number(threads.size())));
    QVERIFY(!threads.contains(QThread::currentThread()));
    for (const DocumentOutcome &outcome : run.outcomes())
        QCOMPARE(outcome.state, DocumentOutcome::Done);
}

void TestReplacementRun::pauseHoldsTheNextDocuments_data()
{
    QTest::addColumn<bool>("stopWhilePaused");
    QTest::newRow("resume") << false;
    QTest::newRow("stop-while-paused") << true;
}

// While paused, the documents under way finish and no other starts, so the counts a window shows
// meanwhile stay true; resumed, the run goes on to its end; stopped, it ends with those under way.
void TestReplacementRun::pauseHoldsTheNextDocuments()
{
    QFETCH(bool, stopWhilePaused);
    RecordingServer server;
    QSemaphore opening;
    QSemaphore gate;
    server.setScript([&](const RecordedCall &call, RecordedAnswer &) {
        if (call.member == "Open") {
            opening.release();
            gate.acquire();
        }
        return false;
    });
    QVector<DocumentTask> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.append(DocumentTask{QStringLiteral("/文档/%1.docx").arg(i), pairs(QStringLiteral("甲"), QStringLiteral("乙"))});
    ReplacementRun run(tasks, folder());
    run.setWorkerLimit(2);
    QSignalSpy finished(&run, &ReplacementRun::finished);
    run.start();
    QVERIFY(opening.tryAcquire(2, 60000));
    run.pause();
    QVERIFY(run.isPaused());
    gate.release(2);
    QTRY_COMPARE_WITH_TIMEOUT(run.finishedCount(), 2, 60000);
    // Nothing more opens while paused.
    QVERIFY(!opening.tryAcquire(1, 300));
    QCOMPARE(run.underWayCount(), 0);
    QCOMPARE(run.remainingCount(), 4);
    QVERIFY(run.isRunning());
    QCOMPARE(finished.size(), 0);

    if (stopWhilePaused) {
        run.stop();
        // Nothing was under way: the run ends at once.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(run.documentCount(), 2);
    } else {
        gate.release(4);
        run.resume();
        QVERIFY(finished.wait(60000));
        QCOMPARE(run.finishedCount(), 6);
    }
    const QVector<DocumentOutcome> outcomes = run.outcomes();
    for (int i = 0; i < outcomes.size(); ++i)
        QCOMPARE(outcomes.at(i).state,
                 i < 2 || !stopWhilePaused ? DocumentOutcome::Done : DocumentOutcome::NotProcessed);
}

// Regression: both workers took a .doc and waited for the one office (for seconds while it
// started) while the .docx behind them could have run. One .doc is under way at a time; the
// other worker passes over the .doc documents to the next .docx, and the .doc ones keep their order.
void TestReplacementRun::docxNeverWaitsBehindDoc()
{
    RecordingServer server;
    QSemaphore gate;
    std::mutex mutex;
    QStringList opened;
    int legacyOpen = 0;
    int mostLegacyOpen = 0;
    QSet<QThread *> holdingLegacy;
    server.setScript([&](const RecordedCall &call, RecordedAnswer &) {
        if (call.member == "Open") {
            const QString name = QFileInfo(call.args.value(0).toString()).fileName();
            const bool legacy = name.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive);
            {
                std::lock_guard<std::mutex> lock(mutex);
                opened << name;
                if (legacy) {
                    mostLegacyOpen = std::max(mostLegacyOpen, ++legacyOpen);
                    holdingLegacy.insert(QThread::currentThread());
                }
            }
            // A .doc waits here as it would for the office to start.
            if (legacy)
                gate.acquire();
        } else if (call.member == "Quit") {
            std::lock_guard<std::mutex> lock(mutex);
            if (holdingLegacy.remove(QThread::currentThread()))
                --legacyOpen;
        }
        return false;
    });
    QVector<DocumentTask> tasks;
    for (const char *name : {"a.doc", "b.doc", "c.DOC", "d.docx", "e.docx"})
        tasks.append(DocumentTask{QStringLiteral("/文档/") + QLatin1String(name), pairs(QStringLiteral("甲"), QStringLiteral("乙"))});
    ReplacementRun run(tasks, folder());
    run.setWorkerLimit(2);
    QCOMPARE(run.legacyLimit(), 1);
    QSignalSpy finished(&run, &ReplacementRun::finished);
    run.start();
    // The .docx documents are done while the first .doc still waits.
    QTRY_COMPARE_WITH_TIMEOUT(run.finishedCount(), 2, 60000);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The two workers open a.doc and d.docx in either order.
        QStringList first = opened;
        first.sort();
        QCOMPARE(first, (QStringList{"a.doc", "d.docx", "e.docx"}));
    }
    QCOMPARE(run.outcomes().at(3).state, DocumentOutcome::Done);
    QCOMPARE(run.outcomes().at(4).state, DocumentOutcome::Done);
    QCOMPARE(run.outcomes().at(0).state, DocumentOutcome::Waiting);
    gate.release(3);
    QVERIFY(finished.wait(60000));
    std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(opened.mid(3), (QStringList{"b.doc", "c.DOC"}));
    QCOMPARE(mostLegacyOpen, 1);
}

QTEST_GUILESS_MAIN(TestReplacementRun)
#include "tst_replacementrun.moc"
