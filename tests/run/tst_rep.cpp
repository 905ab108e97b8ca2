// The worker: the Word calls it makes for one document, what it keeps of failures, and its one
// report, seen through the recording server and, for the text itself, through the built-in engine.
#include "run/rep.h"

#include "engine/model/engine.h"
#include "engine/model/statusdetail.h"
#include "support/debugcapture.h"
#include "support/documenttext.h"
#include "support/docxfixture.h"
#include "support/failureshape.h"
#include "support/recordingserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using Pairs = QVector<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Pairs)

namespace {

const QString findPrototype =
    QStringLiteral("Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)");

// The calls of one replace-all, case matched, as Word sees them.
QStringList replaceChain(const QString &keyword, const QString &replacement)
{
    return {QStringLiteral("Application: ActiveDocument"), QStringLiteral("Application.ActiveDocument: Content"),
            QStringLiteral("Application.ActiveDocument.Content: Find"),
            QStringLiteral("Application.ActiveDocument.Content.Find: %1 [QString \"%2\", bool true, bool false, "
                           "bool false, bool false, bool false, bool true, int 1, bool false, QString \"%3\", int 2, "
                           "bool false, bool false, bool false, bool false]")
                .arg(findPrototype, keyword, replacement)};
}

// The calls that put a pair to Word without replacing anything (Replace none, no wrap).
QStringList checkChain(const QString &keyword, const QString &replacement)
{
    return {QStringLiteral("Application: ActiveDocument"), QStringLiteral("Application.ActiveDocument: Content"),
            QStringLiteral("Application.ActiveDocument.Content: Find"),
            QStringLiteral("Application.ActiveDocument.Content.Find: %1 [QString \"%2\", bool true, bool false, "
                           "bool false, bool false, bool false, bool true, int 0, bool false, QString \"%3\", int 0, "
                           "bool false, bool false, bool false, bool false]")
                .arg(findPrototype, keyword, replacement)};
}

// A list of several pairs is checked whole before its first pair is applied.
QStringList sessionChain(const QString &path, const Pairs &pairs)
{
    QStringList lines{QStringLiteral("Application: write Visible [bool false]"), QStringLiteral("Application: Documents"),
                      QStringLiteral("Application.Documents: Open(QString) [QString \"%1\"]").arg(path)};
    for (const auto &pair : pairs) {
        if (pairs.size() > 1)
            lines += checkChain(pair.first, pair.second);
    }
    for (const auto &pair : pairs)
        lines += replaceChain(pair.first, pair.second);
    // The stories outside the main text are counted after the replacements (this server has none).
    if (!pairs.isEmpty()) {
        lines << QStringLiteral("Application: ActiveDocument") << QStringLiteral("Application.ActiveDocument: StoryRanges")
              << QStringLiteral("Application.ActiveDocument.StoryRanges: read Types");
    }
    lines << QStringLiteral("Application: ActiveDocument") << QStringLiteral("Application.ActiveDocument: Save")
          << QStringLiteral("Application: Quit(bool) [bool true]");
    return lines;
}

// What the worker's thread saw at the moment it reported.
struct Emission
{
    Rep *argument = nullptr;
    bool onWorkerThread = false;
    int liveObjects = -1;  // objects of the worker's session still alive then
};

// Starts the workers, waits until every report has reached this thread, then until every thread
// has ended; gives the reports in the order they arrived here. `emissions` gets, per worker, what
// was true when it emitted.
QVector<Rep *> runToEnd(const QList<Rep *> &reps, const RecordingServer *server,
                        QHash<Rep *, QVector<Emission>> *emissions)
{
    QObject context;
    QVector<Rep *> reports;
    QMutex mutex;
    for (Rep *rep : reps) {
        QObject::connect(rep, &Rep::done, &context, [&reports](Rep *reported) { reports.append(reported); },
                         Qt::QueuedConnection);
        QObject::connect(
            rep, &Rep::done, rep,
            [rep, server, emissions, &mutex](Rep *reported) {
                Emission emission;
                emission.argument = reported;
                emission.onWorkerThread = QThread::currentThread() == rep;
                if (server) {
                    const auto sessions = server->sessions();
                    for (const auto &session : sessions) {
                        const QStringList lines = session->lines();
                        if (lines.size() > 2 && lines.at(2).contains(QLatin1Char('"') + rep->documentPath() + QLatin1Char('"')))
                            emission.liveObjects = session->liveObjects();
                    }
                }
                QMutexLocker lock(&mutex);
                (*emissions)[rep].append(emission);
            },
            Qt::DirectConnection);
    }
    for (Rep *rep : reps)
        rep->start();
    // A worker that never reports shows in the caller's comparison of the reports.
    const bool allReported = QTest::qWaitFor([&] { return reports.size() >= reps.size(); }, 60000);
    Q_UNUSED(allReported)
    for (Rep *rep : reps)
        rep->wait();
    // A second report would have been queued by now; let it arrive so that it is counted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    return reports;
}

} // namespace

class TestRep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void callChain_data();
    void callChain();
    void eachReportsItself();
    void failuresKept_data();
    void failuresKept();
    void engineStatusTravels();
    void pairsActOnEachOthersResult();
    void refusedPairStopsTheDocument();
    void backupOfOriginal_data();
    void backupOfOriginal();

private:
    std::unique_ptr<RecordingServer> server;
    QTemporaryDir temporary;
};

void TestRep::initTestCase()
{
    QVERIFY(temporary.isValid());
}

void TestRep::init()
{
    server = std::make_unique<RecordingServer>();
}

void TestRep::cleanup()
{
    server.reset();
}

void TestRep::callChain_data()
{
    QTest::addColumn<Pairs>("pairs");
    QTest::newRow("two-pairs-in-order") << Pairs{{QStringLiteral("甲方"), QStringLiteral("乙方")},
                                                 {QStringLiteral("乙方"), QStringLiteral("丙方")}};
    QTest::newRow("no-pairs-still-saves") << Pairs{};
    // Nothing is trimmed or skipped: empty texts and blanks go to Word as they are.
    QTest::newRow("texts-as-they-stand") << Pairs{{QString(), QStringLiteral("x")},
                                                  {QStringLiteral(" a "), QString()},
                                                  {QStringLiteral("a\"b"), QStringLiteral("\\n")}};
}

void TestRep::callChain()
{
    QFETCH(Pairs, pairs);
    const QString path = QStringLiteral("/文档/合同 1.docx");
    Rep rep(path, pairs, nullptr);
    QHash<Rep *, QVector<Emission>> emissions;
    QVector<Rep *> reports;
    QStringList debugLines;
    {
        DebugCapture capture;
        reports = runToEnd({&rep}, server.get(), &emissions);
        debugLines = capture.lines();
    }

    QCOMPARE(server->sessions().size(), 1);
    QCOMPARE(server->lines(), sessionChain(path, pairs));
    QCOMPARE(reports, QVector<Rep *>{&rep});
    QCOMPARE(emissions.value(&rep).size(), 1);
    const Emission emission = emissions.value(&rep).first();
    QCOMPARE(emission.argument, &rep);
    QVERIFY(emission.onWorkerThread);
    // The report comes last: the session has quit and let go of every object by then.
    QCOMPARE(emission.liveObjects, 0);
    QVERIFY(rep.failures().isEmpty());

    QStringList expectedDebug;
    for (const auto &pair : pairs) {
        QString line;
        QDebug(&line) << pair.first << pair.second;
        expectedDebug << line.trimmed();
    }
    QStringList trimmed;
    for (const QString &line : qAsConst(debugLines))
        trimmed << line.trimmed();
    QCOMPARE(trimmed, expectedDebug);
}

// Several workers at once: each report names the worker that sent it, once.
void TestRep::eachReportsItself()
{
    const Pairs pairs{{QStringLiteral("a"), QStringLiteral("b")}};
    QList<Rep *> reps;
    for (int i = 0; i < 6; ++i)
        reps << new Rep(QStringLiteral("/文档/%1.docx").arg(i), pairs, nullptr);
    QHash<Rep *, QVector<Emission>> emissions;
    const QVector<Rep *> reports = runToEnd(reps, server.get(), &emissions);

    QCOMPARE(reports.size(), reps.size());
    for (Rep *rep : qAsConst(reps)) {
        QCOMPARE(reports.count(rep), 1);
        QCOMPARE(emissions.value(rep).size(), 1);
        QCOMPARE(emissions.value(rep).first().argument, rep);
        QVERIFY(emissions.value(rep).first().onWorkerThread);
    }
    QCOMPARE(server->sessions().size(), reps.size());
    for (const auto &session : server->sessions()) {
        const QStringList lines = session->lines();
        QVERIFY(lines.size() > 2);
        const QString path = lines.at(2).section(QLatin1Char('"'), 1, 1);
        QCOMPARE(lines, sessionChain(path, pairs));
    }
    qDeleteAll(reps);
}

void TestRep::failuresKept_data()
{
    QTest::addColumn<QStringList>("raising");       // members that fail with "脚本设定的失败"
    QTest::addColumn<QStringList>("givingNothing"); // members that give no object, without a word
    QTest::addColumn<bool>("throws");               // the raising members throw instead
    QTest::addColumn<bool>("noWord");               // nothing serves "Word.Application"
    QTest::addColumn<QStringList>("failures");  // failureShape() of each

    const QString open = QStringLiteral("Application.Documents.Open");
    QTest::newRow("open-fails") << QStringList{open} << QStringList() << false << false
                                << QStringList{QStringLiteral("open raised")};
    // What fails only because the document never opened is not told again per pair and for the save.
    QTest::newRow("open-fails-then-no-document")
        << QStringList{open, QStringLiteral("Application.ActiveDocument")} << QStringList() << false << false
        << QStringList{QStringLiteral("open raised")};
    QTest::newRow("open-gives-nothing") << QStringList() << QStringList{open} << false << false
                                        << QStringList{QStringLiteral("no-document")};
    QTest::newRow("open-gives-nothing-then-no-document")
        << QStringList() << QStringList{open, QStringLiteral("Application.ActiveDocument")} << false << false
        << QStringList{QStringLiteral("replace 甲,乙 nothing ActiveDocument"),
                       QStringLiteral("replace 乙,丙 nothing ActiveDocument"),
                       QStringLiteral("save nothing ActiveDocument")};
    // The first pair's check fails: no pair is applied, and the failure is told once.
    QTest::newRow("each-replace-fails") << QStringList{QStringLiteral("Application.ActiveDocument.Content.Find.Execute")}
                                        << QStringList() << false << false
                                        << QStringList{QStringLiteral("replace 甲,乙 raised")};
    QTest::newRow("save-fails") << QStringList{QStringLiteral("Application.ActiveDocument.Save")} << QStringList()
                                << false << false << QStringList{QStringLiteral("save raised")};
    QTest::newRow("quit-fails") << QStringList{QStringLiteral("Application.Quit")} << QStringList() << false << false
                                << QStringList{QStringLiteral("quit raised")};
    QTest::newRow("server-throws-on-open") << QStringList{open} << QStringList() << true << false
                                           << QStringList{QStringLiteral("open seam Exception")};
    QTest::newRow("no-word") << QStringList() << QStringList() << false << true
                             << QStringList{QStringLiteral("start not-started")};
}

void TestRep::failuresKept()
{
    QFETCH(QStringList, raising);
    QFETCH(QStringList, givingNothing);
    QFETCH(bool, throws);
    QFETCH(bool, noWord);
    QFETCH(QStringList, failures);
    const QString open = QStringLiteral("Application.Documents.Open");
    if (noWord)
        server.reset();
    else
        server->setScript([raising, givingNothing, throws](const RecordedCall &call, RecordedAnswer &answer) {
            const QString member = call.object + QLatin1Char('.') + QString::fromUtf8(call.member);
            if (raising.contains(member)) {
                if (throws)
                    throw std::runtime_error("server fell over");
                answer = RecordedAnswer::failure();
                return true;
            }
            if (givingNothing.contains(member)) {
                answer = RecordedAnswer::nothing();
                return true;
            }
            return false;
        });

    const QString path = QStringLiteral("/文档/报告.docx");
    Rep rep(path, Pairs{{QStringLiteral("甲"), QStringLiteral("乙")}, {QStringLiteral("乙"), QStringLiteral("丙")}},
            nullptr);
    QHash<Rep *, QVector<Emission>> emissions;
    const QVector<Rep *> reports = runToEnd({&rep}, server.get(), &emissions);

    // Whatever failed, the worker reports once.
    QCOMPARE(reports, QVector<Rep *>{&rep});
    QCOMPARE(emissions.value(&rep).size(), 1);
    QCOMPARE(failureShapes(rep.failures()), failures);
    if (server) {
        // A failing step does not cut the session short: it still saves and quits, and tries every
        // pair unless the check of the list before the first one failed.
        const QString activeDocument = QStringLiteral("Application.ActiveDocument");
        const bool noDocument = raising.contains(activeDocument) || givingNothing.contains(activeDocument);
        const bool checkFails = raising.contains(QStringLiteral("Application.ActiveDocument.Content.Find.Execute"));
        const bool opened = !raising.contains(open) && !givingNothing.contains(open);
        const QStringList lines = server->lines();
        QCOMPARE(lines.filter(QStringLiteral(": Execute(")).size(), noDocument ? 0 : checkFails ? 1 : opened ? 4 : 2);
        // Once every pair is through, the other stories are counted, unless a pair failed.
        const int counted = lines.filter(QStringLiteral(": StoryRanges")).size();
        QVERIFY(counted <= 1);
        QCOMPARE(lines.filter(QStringLiteral(": ActiveDocument")).size(),
                 (checkFails ? 2 : opened && !noDocument ? 5 : 3) + counted);
        QCOMPARE(lines.last(), QStringLiteral("Application: Quit(bool) [bool true]"));
        QCOMPARE(server->lastSession()->liveObjects(), 0);
    }
}

// What the engine knows of a failure reaches the worker's record as values, beside the sentence a
// COM client reads: the report can word it again from them.
void TestRep::engineStatusTravels()
{
    const QString path = QStringLiteral("/文档/报告.docx");
    EngineStatus status = EngineStatus::error(EngineStatus::MalformedXml, QStringLiteral("标签不匹配"))
                              .during(EngineStatus::Action::Open).inFile(path).inPart(QStringLiteral("word/document.xml"))
                              .because(QStringLiteral("Start-end tags mismatch"));
    status.xmlError = XmlError::TagMismatch;
    status.line = 4;
    status.column = 12;
    server->answer(QStringLiteral("Application.Documents.Open"), RecordedAnswer::failure(status.message(), statusDetail(status)));

    Rep rep(path, Pairs{{QStringLiteral("甲"), QStringLiteral("乙")}}, nullptr);
    QHash<Rep *, QVector<Emission>> emissions;
    QCOMPARE(runToEnd({&rep}, server.get(), &emissions), QVector<Rep *>{&rep});

    QCOMPARE(failureShapes(rep.failures()), QStringList{QStringLiteral("open code MalformedXml")});
    const WordFailure &failure = rep.failures().first().session;
    QCOMPARE(failure.description, status.message());
    const EngineStatus back = statusFromDetail(failure.detail);
    QCOMPARE(back.message(), status.message());
    QCOMPARE(back.libraryReason, status.libraryReason);
}

// With the built-in engine on a real package: the second pair acts on what the first produced,
// a keyword found nowhere changes nothing, and case is matched.
void TestRep::pairsActOnEachOthersResult()
{
    server.reset();
    registerWordEngine();
    const QString path = temporary.filePath(QStringLiteral("链式.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"),
                                       DocxFixture::document(DocxFixture::paragraph(QStringLiteral("x marks X"))
                                                             + DocxFixture::paragraph(QStringLiteral("xx")))}}));
    QCOMPARE(documentText(path), QStringLiteral("x marks X\rxx\r"));

    Rep rep(path,
            Pairs{{QStringLiteral("x"), QStringLiteral("y")},
                  {QStringLiteral("不存在"), QStringLiteral("q")},
                  {QStringLiteral("y"), QStringLiteral("z")}},
            nullptr);
    QHash<Rep *, QVector<Emission>> emissions;
    QCOMPARE(runToEnd({&rep}, nullptr, &emissions), QVector<Rep *>{&rep});
    QCOMPARE(failureShapes(rep.failures()), QStringList());
    QCOMPARE(documentText(path), QStringLiteral("z marks X\rzz\r"));
}

// A pair refused after pairs that would change the document stops it before anything is
// written: the file keeps every byte, and the refusal says so and names the pair.
void TestRep::refusedPairStopsTheDocument()
{
    server.reset();
    registerWordEngine();
    const QString path = temporary.filePath(QStringLiteral("second-pair.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"),
                                       DocxFixture::document(DocxFixture::paragraph(QStringLiteral("Keyword ab^ ^y")))}}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    Rep rep(path, Pairs{{QStringLiteral("Keyword"), QStringLiteral("NEW")}, {QStringLiteral("^y"), QStringLiteral("Z")}},
            nullptr);
    QHash<Rep *, QVector<Emission>> emissions;
    QCOMPARE(runToEnd({&rep}, nullptr, &emissions), QVector<Rep *>{&rep});

    QCOMPARE(failureShapes(rep.failures()), QStringList{QStringLiteral("replace ^y,Z code InvalidArgument")});
    const QString words = rep.failures().first().session.description;
    QVERIFY2(words.contains(QStringLiteral("“^y”")) && words.contains(QStringLiteral("原文件未作任何改动")), qPrintable(words));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(rep.keywordResults().size(), 1);
    QCOMPARE(rep.keywordResults().first().keyword, QStringLiteral("^y"));
    QCOMPARE(rep.keywordResults().first().outcome, KeywordResult::Failed);
}

void TestRep::backupOfOriginal_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("failure");  // the start of failureShape() of the one failure, empty for none

    QTest::newRow("changed") << "ok" << QStringLiteral("甲方") << true << QString();
    QTest::newRow("unchanged") << "ok" << QStringLiteral("不存在") << false << QString();
    QTest::newRow("copy-fails") << "no-folder" << QStringLiteral("甲方") << false << QStringLiteral("backup");
    QTest::newRow("missing-document") << "missing" << QStringLiteral("甲方") << false << QStringLiteral("open code FileMissing");
    // A folder under a document's name has nothing to keep: the session says why it cannot open it.
    QTest::newRow("folder-named-docx") << "folder" << QStringLiteral("甲方") << false << QStringLiteral("open code");
}

// The original is copied before the session can save; the copy stays only when the bytes changed,
// and when it cannot be made the document is not touched at all.
void TestRep::backupOfOriginal()
{
    QFETCH(QString, situation);
    QFETCH(QString, keyword);
    QFETCH(bool, kept);
    QFETCH(QString, failure);
    server.reset();
    registerWordEngine();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("原文.docx"));
    if (situation == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (situation != QLatin1String("missing"))
        QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"),
                                           DocxFixture::document(DocxFixture::paragraph(QStringLiteral("甲方与甲方")))}}));
    QFile file(path);
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    const QString backup = dir.filePath(situation == QLatin1String("no-folder") ? QStringLiteral("没有的文件夹/0001-原文.docx")
                                                                                 : QStringLiteral("0001-原文.docx"));

    Rep rep(path, Pairs{{keyword, QStringLiteral("乙方")}}, nullptr);
    rep.setBackupFile(backup);
    QHash<Rep *, QVector<Emission>> emissions;
    QCOMPARE(runToEnd({&rep}, nullptr, &emissions), QVector<Rep *>{&rep});

    const QStringList shapes = failureShapes(rep.failures());
    if (failure.isEmpty()) {
        QCOMPARE(shapes, QStringList());
    } else {
        QCOMPARE(shapes.size(), 1);
        QVERIFY2(shapes.first().startsWith(failure), qPrintable(shapes.first()));
    }
    QCOMPARE(rep.backupKept(), kept);
    QCOMPARE(QFile::exists(backup), kept);
    QFile after(path);
    const QByteArray now = after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray();
    if (kept) {
        QFile copy(backup);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), before);
        QVERIFY(now != before);
        QCOMPARE(rep.writtenDigest(), QCryptographicHash::hash(now, QCryptographicHash::Sha256));
        QCOMPARE(rep.keywordResults().size(), 1);
        QCOMPARE(rep.keywordResults().first().outcome, KeywordResult::Counted);
        QCOMPARE(rep.keywordResults().first().count, 2);
    } else {
        QCOMPARE(now, before);
    }
    // A document left alone for want of a backup is not even opened.
    if (situation == QLatin1String("no-folder"))
        QVERIFY(rep.keywordResults().isEmpty());
}

QTEST_GUILESS_MAIN(TestRep)
#include "tst_rep.moc"
