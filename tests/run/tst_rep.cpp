// The worker: the Word calls it makes for one document, what it keeps of failures, and its one
// report, seen through the recording server and, for the text itself, through the built-in engine.
#include "run/rep.h"

#include "engine/engine.h"
#include "support/debugcapture.h"
#include "support/docxfixture.h"
#include "support/documenttext.h"
#include "support/recordingserver.h"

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

QStringList sessionChain(const QString &path, const Pairs &pairs)
{
    QStringList lines{QStringLiteral("Application: write Visible [bool false]"), QStringLiteral("Application: Documents"),
                      QStringLiteral("Application.Documents: Open(QString) [QString \"%1\"]").arg(path)};
    for (const auto &pair : pairs)
        lines += replaceChain(pair.first, pair.second);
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
    void pairsActOnEachOthersResult();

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
    QTest::addColumn<QString>("failingMember");  // "" when no server answers at all
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QStringList>("failures");
    QTest::newRow("open-fails") << QStringLiteral("Application.Documents.Open") << false
                                << QStringList{QStringLiteral("打开文档失败：脚本设定的失败")};
    QTest::newRow("each-replace-fails") << QStringLiteral("Application.ActiveDocument.Content.Find.Execute") << false
                                        << QStringList{QStringLiteral("将“甲”替换为“乙”失败：脚本设定的失败"),
                                                       QStringLiteral("将“乙”替换为“丙”失败：脚本设定的失败")};
    QTest::newRow("save-fails") << QStringLiteral("Application.ActiveDocument.Save") << false
                                << QStringList{QStringLiteral("保存文档失败：脚本设定的失败")};
    QTest::newRow("quit-fails") << QStringLiteral("Application.Quit") << false
                                << QStringList{QStringLiteral("退出 Word 程序失败：脚本设定的失败")};
    QTest::newRow("server-throws-on-open") << QStringLiteral("Application.Documents.Open") << true << QStringList();
    QTest::newRow("no-word") << QString() << false << QStringList{QStringLiteral("无法启动 Word.Application")};
}

void TestRep::failuresKept()
{
    QFETCH(QString, failingMember);
    QFETCH(bool, throws);
    QFETCH(QStringList, failures);
    if (failingMember.isEmpty())
        server.reset();
    else if (throws)
        server->setScript([failingMember](const RecordedCall &call, RecordedAnswer &) -> bool {
            if ((call.object + QLatin1Char('.') + QString::fromUtf8(call.member)) == failingMember)
                throw std::runtime_error("server fell over");
            return false;
        });
    else
        server->answer(failingMember, RecordedAnswer::failure());

    const QString path = QStringLiteral("/文档/报告.docx");
    Rep rep(path, Pairs{{QStringLiteral("甲"), QStringLiteral("乙")}, {QStringLiteral("乙"), QStringLiteral("丙")}},
            nullptr);
    QHash<Rep *, QVector<Emission>> emissions;
    const QVector<Rep *> reports = runToEnd({&rep}, server.get(), &emissions);

    // Whatever failed, the worker reports once.
    QCOMPARE(reports, QVector<Rep *>{&rep});
    QCOMPARE(emissions.value(&rep).size(), 1);
    if (throws) {
        QCOMPARE(rep.failures().size(), 1);
        QVERIFY2(rep.failures().first().startsWith(QStringLiteral("打开文档失败：")), qPrintable(rep.failures().first()));
    } else {
        QCOMPARE(rep.failures(), failures);
    }
    if (server) {
        // A failing step does not cut the session short: it still saves and quits.
        QCOMPARE(server->lines().last(), QStringLiteral("Application: Quit(bool) [bool true]"));
        QCOMPARE(server->lastSession()->liveObjects(), 0);
    }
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
    QCOMPARE(rep.failures(), QStringList());
    QCOMPARE(documentText(path), QStringLiteral("z marks X\rzz\r"));
}

QTEST_GUILESS_MAIN(TestRep)
#include "tst_rep.moc"
