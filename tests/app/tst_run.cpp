// The batch run through the real window: its checks and refusals, the workers it starts on real
// packages with the built-in engine, the progress on the start button, and clearing both modes.
#include "app/widget.h"
#include "engine/model/engine.h"
#include "run/replacementrun.h"
#include "support/documenttext.h"
#include "support/docxfixture.h"
#include "support/failureshape.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/recordingserver.h"
#include "support/reportreader.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextLayout>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const QString idleText = QStringLiteral("开始替换");
const QString runningText = QStringLiteral("开始替换【替换中...】");
const QString finishedText = QStringLiteral("开始替换【替换完成!】");

QString progressText(int finished, int total)
{
    return QStringLiteral("开始替换【%1/%2】").arg(finished).arg(total);
}

// "text|replace button|clear-all button", each button "on" or "off".
QString stateOf(Ui::Widget *ui)
{
    return QStringLiteral("%1|%2|%3")
        .arg(ui->pushButton_replace->text(), QLatin1String(ui->pushButton_replace->isEnabled() ? "on" : "off"),
             QLatin1String(ui->pushButton_ClearAll->isEnabled() ? "on" : "off"));
}

QByteArray paragraphs(const QStringList &texts)
{
    QByteArray body;
    for (const QString &text : texts)
        body += DocxFixture::paragraph(text);
    return DocxFixture::document(body);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Watches a run from outside: the start button's text and both buttons' state as each worker's
// report reaches the window (so every progress text is seen before the next report replaces
// it), and the most workers it ever had running at once.
class RunWatcher : public QObject
{
public:
    explicit RunWatcher(Widget *window) : window(window), ui(WidgetProbe(*window).ui())
    {
        qApp->installEventFilter(this);
        // Between reports too: a worker started and finished between two reports is still seen.
        connect(&poll, &QTimer::timeout, this, [this] { countRunning(); });
        poll.start(0);
    }
    ~RunWatcher() override { qApp->removeEventFilter(this); }

    // Notes the state now; the test calls it once more when the run is over.
    void note()
    {
        const QString state = stateOf(ui);
        if (states.isEmpty() || states.last() != state)
            states << state;
        countRunning();
    }

    QStringList states;
    int mostRunning = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Each worker's outcome comes to the run, which shows it through the window.
        if ((object == window || object == WidgetProbe(*window).run()) && event->type() == QEvent::MetaCall)
            note();
        return false;
    }

private:
    void countRunning()
    {
        const ReplacementRun *run = WidgetProbe(*window).run();
        mostRunning = qMax(mostRunning, run ? run->treatingCount() : 0);
    }

    Widget *window;
    Ui::Widget *ui;
    QTimer poll;
};

} // namespace

class TestRun : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void modeOne_data();
    void modeOne();
    void pairsAsTheTableHoldsThem();
    void matchOptionsReachFind_data();
    void matchOptionsReachFind();
    void modeTwo();
    void modeTwoWithoutKeywords();
    void refusals_data();
    void refusals();
    void missingDocument();
    void documentListedTwice_data();
    void documentListedTwice();
    void hundredsOfDocuments();
    void closingDuringRun_data();
    void closingDuringRun();
    void stopButton();
    void closeQuestionHoldsTheRun();
    void prerunQuestion_data();
    void prerunQuestion();
    void clearAll();
    void textStyleLines();

private:
    QString folder();
    QString makeDocument(const QString &name, const QStringList &texts);
    void addDocuments(QPushButton *button, const QStringList &paths);
    void addFolder(QPushButton *button, const QString &path);
    void typePairs(const QVector<QPair<QString, QString>> &pairs);
    void pressStart();
    void waitForEnd();

    QTemporaryDir temporary;
    QString previousCurrent;
    int folders = 0;
};

void TestRun::initTestCase()
{
    QVERIFY(temporary.isValid());
    previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(temporary.path()));
    // Every run keeps backups under the user's data location: here, in the test's own folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(temporary.filePath(QStringLiteral("data"))));
    // The closing test closes the window by hand; the test itself decides when the loop ends.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestRun::cleanupTestCase()
{
    QDir::setCurrent(previousCurrent);
}

void TestRun::init()
{
    registerWordEngine();
    QVERIFY(openWindow());
}

void TestRun::cleanup()
{
    Widget::setDocSupportCheck(nullptr);
    // A test that failed half-way leaves its run going: nothing may reach its local variables.
    if (answerer) {
        answerer->onSeen = nullptr;
        answerer->reportAction = nullptr;
    }
    if (window)
        QTRY_VERIFY_WITH_TIMEOUT(!WidgetProbe(*window).running(), 120000);
    closeWindow();
}

QString TestRun::folder()
{
    const QString path = temporary.filePath(QStringLiteral("run%1").arg(++folders));
    QDir().mkpath(path);
    return path;
}

QString TestRun::makeDocument(const QString &name, const QStringList &texts)
{
    const QString path = QDir(folder()).filePath(name);
    if (!DocxFixture::write(path, {{QStringLiteral("word/document.xml"), paragraphs(texts)}}))
        return QString();
    return path;
}

void TestRun::addDocuments(QPushButton *button, const QStringList &paths)
{
    answerer->queueFileDialog(FileDialogActions::chooseFiles(paths));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(answerer->pendingFileDialogActions(), 0);
}

void TestRun::addFolder(QPushButton *button, const QString &path)
{
    answerer->queueFileDialog(FileDialogActions::chooseFolder(path));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(answerer->pendingFileDialogActions(), 0);
}

void TestRun::typePairs(const QVector<QPair<QString, QString>> &pairs)
{
    for (int row = 0; row < pairs.size(); ++row) {
        QVERIFY(typeIntoCell(ui->tableWidget_key, row, 0, pairs.at(row).first));
        QVERIFY(typeIntoCell(ui->tableWidget_key, row, 1, pairs.at(row).second));
    }
}

void TestRun::pressStart()
{
    QVERIFY(activate(window));
    QTest::mouseClick(ui->pushButton_replace, Qt::LeftButton);
}

void TestRun::waitForEnd()
{
    QTRY_VERIFY_WITH_TIMEOUT(!WidgetProbe(*window).running() && ui->pushButton_replace->isEnabled(), 120000);
}

void TestRun::modeOne_data()
{
    QTest::addColumn<bool>("textStyle");
    QTest::newRow("table-style") << false;
    QTest::newRow("text-style") << true;
}

// Three documents, two pairs whose order matters: every document changed, each progress text
// shown once, 【3/3】 never, both buttons held until the last report.
void TestRun::modeOne()
{
    QFETCH(bool, textStyle);
    const QString first = makeDocument(QStringLiteral("一.docx"), {QStringLiteral("甲方与乙方"), QStringLiteral("甲方签字")});
    const QString second = makeDocument(QStringLiteral("合同 二.docx"), {QStringLiteral("合同甲方")});
    const QString third = makeDocument(QStringLiteral("三.docx"), {QStringLiteral("无关内容")});
    addDocuments(ui->pushButton_list1_Add, {first, second});
    addDocuments(ui->pushButton_list1_Add, {third});
    const QByteArray untouched = fileBytes(third);

    if (textStyle) {
        clickTab(ui->tabWidget_2, 1);
        QCOMPARE(ui->tabWidget_2->currentIndex(), 1);
        typeLines(ui->plainTextEdit_s1, QStringLiteral("甲方\n乙方"));
        typeLines(ui->plainTextEdit_s2, QStringLiteral("乙方\n丙方"));
    } else {
        typePairs({{QStringLiteral("甲方"), QStringLiteral("乙方")}, {QStringLiteral("乙方"), QStringLiteral("丙方")}});
    }

    RunWatcher watcher(window);
    pressStart();
    waitForEnd();
    watcher.note();

    QCOMPARE(watcher.states, QStringList({runningText + QStringLiteral("|off|off"),
                                          progressText(1, 3) + QStringLiteral("|off|off"),
                                          progressText(2, 3) + QStringLiteral("|off|off"),
                                          finishedText + QStringLiteral("|on|on")}));
    // The table style is made current and carries the pairs the text style held.
    QCOMPARE(ui->tabWidget_2->currentIndex(), 0);
    QCOMPARE(ui->tableWidget_key->rowCount(), 3);
    QCOMPARE(documentText(first), QStringLiteral("丙方与丙方\r丙方签字\r"));
    QCOMPARE(documentText(second), QStringLiteral("合同丙方\r"));
    QCOMPARE(documentText(third), QStringLiteral("无关内容\r"));
    QCOMPARE(fileBytes(third), untouched);
    WidgetProbe probe(*window);
    QCOMPARE(probe.repTotal(), 3);
    QCOMPARE(probe.repFinished(), 3);
    QVERIFY(answerer->boxes().isEmpty());

    // A second press counts afresh, over the documents as the first run left them.
    RunWatcher again(window);
    pressStart();
    waitForEnd();
    again.note();
    QCOMPARE(again.states.first(), runningText + QStringLiteral("|off|off"));
    QCOMPARE(again.states.last(), finishedText + QStringLiteral("|on|on"));
    QCOMPARE(again.states.size(), 4);
    QCOMPARE(documentText(first), QStringLiteral("丙方与丙方\r丙方签字\r"));
}

// The pairs reach Word as the table holds them: in row order, an emptied keyword still a pair,
// and the last row never read, even when Remove has left a pair there.
void TestRun::pairsAsTheTableHoldsThem()
{
    const QString path = makeDocument(QStringLiteral("文档.docx"), {QStringLiteral("abc")});
    addDocuments(ui->pushButton_list1_Add, {path});
    typePairs({{QStringLiteral("a"), QStringLiteral("A")},
               {QStringLiteral("b"), QStringLiteral("B")},
               {QStringLiteral("c"), QStringLiteral("C")}});
    QVERIFY(typeIntoCell(ui->tableWidget_key, 1, 0, QString()));
    QVERIFY(clickCell(ui->tableWidget_key, 3, 0));
    QTest::mouseClick(ui->pushButton_key_Remove, Qt::LeftButton);
    QCOMPARE(ui->tableWidget_key->rowCount(), 3);

    RecordingServer server;
    pressStart();
    waitForEnd();

    QCOMPARE(server.sessions().size(), 1);
    const QString execute = QStringLiteral(
        "Application.ActiveDocument.Content.Find: Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,"
        "bool,bool,bool,bool) [QString \"%1\", bool true, bool false, bool false, bool false, bool false, bool true, "
        "int 1, bool false, QString \"%2\", int 2, bool false, bool false, bool false, bool false]");
    // The list is checked whole (Replace none) before its first pair is applied.
    const QString check = QString(execute).replace(QStringLiteral("int 1,"), QStringLiteral("int 0,"))
                              .replace(QStringLiteral("int 2,"), QStringLiteral("int 0,"));
    QCOMPARE(server.lines().filter(QStringLiteral(": Execute(")),
             QStringList({check.arg(QStringLiteral("a"), QStringLiteral("A")), check.arg(QString(), QStringLiteral("B")),
                          execute.arg(QStringLiteral("a"), QStringLiteral("A")), execute.arg(QString(), QStringLiteral("B"))}));
}

void TestRun::matchOptionsReachFind_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::newRow("mode1-defaults") << 0 << true << false;
    QTest::newRow("mode1-case-off") << 0 << false << false;
    QTest::newRow("mode1-whole-word") << 0 << true << true;
    QTest::newRow("mode2-both-changed") << 1 << false << true;
}

// 区分大小写 and 全字匹配 reach Find.Execute as MatchCase and MatchWholeWord, in both modes.
void TestRun::matchOptionsReachFind()
{
    QFETCH(int, mode);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    const QString path = makeDocument(QStringLiteral("文档.docx"), {QStringLiteral("abc")});
    auto *caseBox = window->findChild<QCheckBox *>(QStringLiteral("checkBox_matchCase"));
    auto *wordBox = window->findChild<QCheckBox *>(QStringLiteral("checkBox_matchWholeWord"));
    QVERIFY(caseBox->isChecked() && !wordBox->isChecked());
    QCOMPARE(caseBox->text(), QStringLiteral("区分大小写"));
    QCOMPARE(wordBox->text(), QStringLiteral("全字匹配"));
    if (caseBox->isChecked() != matchCase)
        QTest::mouseClick(caseBox, Qt::LeftButton);
    if (wordBox->isChecked() != wholeWord)
        QTest::mouseClick(wordBox, Qt::LeftButton);
    if (mode == 0) {
        addDocuments(ui->pushButton_list1_Add, {path});
        typePairs({{QStringLiteral("a"), QStringLiteral("A")}});
    } else {
        clickTab(ui->tabWidget, 1);
        addDocuments(ui->pushButton_list2_Add, {path});
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 0, QStringLiteral("a")));
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 1, QStringLiteral("A")));
    }

    RecordingServer server;
    pressStart();
    waitForEnd();
    const QString execute = QStringLiteral(
        "Application.ActiveDocument.Content.Find: Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,"
        "bool,bool,bool,bool) [QString \"a\", bool %1, bool %2, bool false, bool false, bool false, bool true, "
        "int 1, bool false, QString \"A\", int 2, bool false, bool false, bool false, bool false]");
    QCOMPARE(server.lines().filter(QStringLiteral(": Execute(")),
             QStringList{execute.arg(QLatin1String(matchCase ? "true" : "false"), QLatin1String(wholeWord ? "true" : "false"))});
}

// Each document gets the replacements of its own column; a cell never typed into replaces by nothing.
void TestRun::modeTwo()
{
    const QString first = makeDocument(QStringLiteral("甲.docx"), {QStringLiteral("甲方与乙方")});
    const QString second = makeDocument(QStringLiteral("乙.docx"), {QStringLiteral("甲方与乙方")});
    clickTab(ui->tabWidget, 1);
    addDocuments(ui->pushButton_list2_Add, {first, second});
    QCOMPARE(ui->tableWidget_list2->columnCount(), 3);
    QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 0, QStringLiteral("甲方")));
    QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 1, QStringLiteral("张三")));
    QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 2, QStringLiteral("李四")));
    QVERIFY(typeIntoCell(ui->tableWidget_list2, 1, 0, QStringLiteral("乙方")));
    QVERIFY(typeIntoCell(ui->tableWidget_list2, 1, 1, QStringLiteral("王五")));

    RunWatcher watcher(window);
    pressStart();
    waitForEnd();
    watcher.note();

    // Idle while the question before the run is up, running once it is answered.
    QCOMPARE(watcher.states, QStringList({idleText + QStringLiteral("|on|on"),
                                          runningText + QStringLiteral("|off|off"),
                                          progressText(1, 2) + QStringLiteral("|off|off"),
                                          finishedText + QStringLiteral("|on|on")}));
    QCOMPARE(documentText(first), QStringLiteral("张三与王五\r"));
    QCOMPARE(documentText(second), QStringLiteral("李四与\r"));
    // The cell left empty deletes its keyword from that document: asked first, answered 继续.
    QCOMPARE(answerer->boxes().size(), 1);
    QCOMPARE(answerer->boxes().first().title, QStringLiteral("请确认"));
    QVERIFY2(answerer->boxes().first().text.contains(QStringLiteral("乙.docx：“乙方”")), qPrintable(answerer->boxes().first().text));
}

// Mode 2 with only the entry row: no message, and every document is still opened, saved and
// let go, with no replacement asked for.
void TestRun::modeTwoWithoutKeywords()
{
    const QString first = makeDocument(QStringLiteral("a.docx"), {QStringLiteral("甲方")});
    const QString second = makeDocument(QStringLiteral("b.docx"), {QStringLiteral("乙方")});
    clickTab(ui->tabWidget, 1);
    addDocuments(ui->pushButton_list2_Add, {first, second});

    RecordingServer server;
    RunWatcher watcher(window);
    pressStart();
    waitForEnd();
    watcher.note();

    QCOMPARE(watcher.states.last(), finishedText + QStringLiteral("|on|on"));
    QVERIFY(answerer->boxes().isEmpty());
    QStringList opened;
    for (const auto &session : server.sessions()) {
        const QStringList lines = session->lines();
        QCOMPARE(lines.size(), 6);
        opened << lines.at(2);
        QCOMPARE(lines.at(0), QStringLiteral("Application: write Visible [bool false]"));
        QCOMPARE(lines.at(4), QStringLiteral("Application.ActiveDocument: Save"));
        QCOMPARE(lines.at(5), QStringLiteral("Application: Quit(bool) [bool true]"));
        QCOMPARE(session->liveObjects(), 0);
    }
    QStringList expected{QStringLiteral("Application.Documents: Open(QString) [QString \"%1\"]").arg(first),
                         QStringLiteral("Application.Documents: Open(QString) [QString \"%1\"]").arg(second)};
    opened.sort();
    expected.sort();
    QCOMPARE(opened, expected);
}

void TestRun::refusals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("withDocument");
    QTest::addColumn<bool>("textStyle");
    QTest::addColumn<QString>("keywordLines");
    QTest::addColumn<QString>("replacementLines");
    QTest::addColumn<QStringList>("boxes");  // "title|text" in the order they came up
    QTest::addColumn<int>("styleAfter");

    const QString emptyList = QStringLiteral("警告|word文件列表为空,请添加word文件到列表!");
    // The style page is left alone when there is nothing to run over.
    QTest::newRow("mode1-no-documents") << 0 << false << true << QStringLiteral("a") << QStringLiteral("A")
                                        << QStringList{emptyList} << 1;
    QTest::newRow("mode1-uneven-lines")
        << 0 << true << true << QStringLiteral("a\nb") << QStringLiteral("A")
        << QStringList{QStringLiteral("警告!|关键字文本与预替换内容文本数量不相同,请检查!（关键字 2 行，预替换内容 1 行）"),
                       QStringLiteral("警告!|关键字与预替换内容数量不相同,请检查!")}
        << 1;
    QTest::newRow("mode1-no-pairs") << 0 << true << false << QString() << QString()
                                    << QStringList{QStringLiteral("警告!|无替换内容，请填写!")} << 0;
    // An empty keyword text converts nothing; the table, still without pairs, decides.
    QTest::newRow("mode1-empty-text-style") << 0 << true << true << QString() << QStringLiteral("A")
                                            << QStringList{QStringLiteral("警告!|无替换内容，请填写!")} << 0;
    // Mode 1's documents do not count for mode 2.
    QTest::newRow("mode2-no-documents") << 1 << true << false << QString() << QString() << QStringList{emptyList}
                                        << 0;
}

void TestRun::refusals()
{
    QFETCH(int, mode);
    QFETCH(bool, withDocument);
    QFETCH(bool, textStyle);
    QFETCH(QString, keywordLines);
    QFETCH(QString, replacementLines);
    QFETCH(QStringList, boxes);
    QFETCH(int, styleAfter);

    const QString path = makeDocument(QStringLiteral("文档.docx"), {QStringLiteral("a")});
    const QByteArray before = fileBytes(path);
    if (withDocument)
        addDocuments(ui->pushButton_list1_Add, {path});
    if (textStyle) {
        clickTab(ui->tabWidget_2, 1);
        typeLines(ui->plainTextEdit_s1, keywordLines);
        typeLines(ui->plainTextEdit_s2, replacementLines);
    }
    if (mode == 1)
        clickTab(ui->tabWidget, 1);
    WidgetProbe probe(*window);
    const int totalBefore = probe.repTotal();
    QStringList statesAtBoxes;
    answerer->onSeen = [&](const SeenModal &) { statesAtBoxes << stateOf(ui); };

    pressStart();
    QTRY_COMPARE(answerer->boxes().size(), boxes.size());
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QStringList seen;
    for (const SeenModal &box : answerer->boxes()) {
        seen << box.title + QLatin1Char('|') + box.text;
        QCOMPARE(box.parent, window);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QCOMPARE(seen, boxes);
    // No run has begun while the warnings are up: the button never says it runs.
    for (const QString &state : qAsConst(statesAtBoxes))
        QCOMPARE(state, idleText + QStringLiteral("|on|on"));
    QCOMPARE(stateOf(ui), idleText + QStringLiteral("|on|on"));
    QCOMPARE(ui->tabWidget_2->currentIndex(), styleAfter);
    QVERIFY(!probe.running());
    QCOMPARE(probe.repTotal(), totalBefore);
    QCOMPARE(fileBytes(path), before);
}

// A document that has gone since it was listed does not stop the others; the report after the
// run names it once, with why it did not open and nothing of what followed from it.
void TestRun::missingDocument()
{
    const QString missing = makeDocument(QStringLiteral("已删除.docx"), {QStringLiteral("甲方")});
    const QString good = makeDocument(QStringLiteral("完好.docx"), {QStringLiteral("甲方")});
    addDocuments(ui->pushButton_list1_Add, {missing});
    addDocuments(ui->pushButton_list1_Add, {good});
    QVERIFY(QFile::remove(missing));
    typePairs({{QStringLiteral("甲方"), QStringLiteral("乙方")}, {QStringLiteral("乙"), QStringLiteral("丙")}});
    QList<ReportContents> reports;
    QStringList statesAtReport;
    answerer->reportAction = [&](QDialog *dialog) {
        reports << readReport(dialog);
        statesAtReport << stateOf(ui);
        closeReport(dialog);
    };

    pressStart();
    waitForEnd();
    QTRY_COMPARE(reports.size(), 1);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QCOMPARE(documentText(good), QStringLiteral("丙方\r"));
    QVERIFY(!QFile::exists(missing));
    QVERIFY(answerer->boxes().isEmpty());
    const ReportContents report = reports.first();
    QCOMPARE(report.rows.size(), 2);
    QCOMPARE(report.rows.at(0).document, QStringLiteral("已删除.docx"));
    // Once, without the path that the row already names: what opening it met, and nothing of what
    // followed from it.
    const QVector<DocumentOutcome> &outcomes = WidgetProbe(*window).runOutcomes();
    QCOMPARE(outcomes.size(), 2);
    const QStringList shapes = failureShapes(outcomes.at(0).failures);
    QCOMPARE(shapes.size(), 1);
    QVERIFY2(shapes.first().startsWith(QStringLiteral("open code FileMissing")), qPrintable(shapes.first()));
    QVERIFY2(report.rows.at(0).result.startsWith(QStringLiteral("失败：")), qPrintable(report.rows.at(0).result));
    QVERIFY2(report.rows.at(0).result.contains(QStringLiteral("找不到这个文件")), qPrintable(report.rows.at(0).result));
    QCOMPARE(report.rows.at(0).result.count(QChar(0x3002)), 1);
    QVERIFY2(!report.rows.at(0).result.contains(QStringLiteral("已删除")), qPrintable(report.rows.at(0).result));
    QVERIFY(report.rows.at(0).keywords.isEmpty());
    QCOMPARE(report.rows.at(1).document, QStringLiteral("完好.docx"));
    QCOMPARE(report.rows.at(1).result, QStringLiteral("已替换 2 处"));
    QCOMPARE(report.rows.at(1).keywords,
             QStringList({QStringLiteral("“甲方” → “乙方”|替换 1 处"), QStringLiteral("“乙” → “丙”|替换 1 处")}));
    QCOMPARE(report.summary, QStringLiteral("共处理 2 个文档：已修改 1 个，未找到关键字 0 个，失败 1 个；共替换 2 处。"));
    QCOMPARE(statesAtReport, QStringList{finishedText + QStringLiteral("|on|on")});

    // Without the missing document the next report has no failure: none is carried over.
    QVERIFY(clickCell(ui->tableWidget_list1, 0, 0));
    QTest::mouseClick(ui->pushButton_list1_Remove, Qt::LeftButton);
    QCOMPARE(WidgetProbe(*window).fileList1(), QStringList{good});
    pressStart();
    waitForEnd();
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports.last().summary, QStringLiteral("共处理 1 个文档：已修改 0 个，未找到关键字 1 个，失败 0 个；共替换 0 处。"));
    QVERIFY(answerer->boxes().isEmpty());
}

void TestRun::documentListedTwice_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("same-path") << false;
    QTest::newRow("through-link") << true;
}

// Regression: two workers of one file wrote it at once and one worker's replacements were lost.
// Doubling "x" twice shows both: "xxxx"; a lost result would leave "xx".
void TestRun::documentListedTwice()
{
    QFETCH(bool, throughLink);
    const QString twice = makeDocument(QStringLiteral("两次.docx"), {QStringLiteral("x")});
    const QString other = makeDocument(QStringLiteral("其他.docx"), {QStringLiteral("x")});
    if (throughLink) {
        // The folder scan lists the file and a link to it as two documents.
        const QString dir = QFileInfo(twice).absolutePath();
        QVERIFY(QFile::link(twice, QDir(dir).filePath(QStringLiteral("链接.docx"))));
        addFolder(ui->pushButton_list1_Adds, dir);
        addDocuments(ui->pushButton_list1_Add, {other});
    } else {
        addDocuments(ui->pushButton_list1_Add, {twice});
        addDocuments(ui->pushButton_list1_Add, {other});
        addDocuments(ui->pushButton_list1_Add, {twice});
    }
    QCOMPARE(WidgetProbe(*window).fileList1().size(), 3);
    typePairs({{QStringLiteral("x"), QStringLiteral("xx")}});

    pressStart();
    waitForEnd();

    QCOMPARE(ui->pushButton_replace->text(), finishedText);
    QCOMPARE(documentText(twice), QStringLiteral("xxxx\r"));
    QCOMPARE(documentText(other), QStringLiteral("xx\r"));
    // Asked first, naming the file listed twice, and answered 继续.
    QCOMPARE(answerer->boxes().size(), 1);
    QVERIFY2(answerer->boxes().first().text.contains(QStringLiteral("两次.docx（2 次）")), qPrintable(answerer->boxes().first().text));
}

// Several hundred documents: never more workers at once than the bound, every document done,
// every progress text shown once in order. Editing the lists meanwhile changes nothing of the run.
void TestRun::hundredsOfDocuments()
{
    const int count = 300;
    const QString dir = folder();
    for (int i = 0; i < count; ++i)
        QVERIFY(DocxFixture::write(QDir(dir).filePath(QStringLiteral("文档%1.docx").arg(i, 3, 10, QLatin1Char('0'))),
                                   {{QStringLiteral("word/document.xml"),
                                     paragraphs({QStringLiteral("第%1号甲方").arg(i)})}}));
    addFolder(ui->pushButton_list1_Adds, dir);
    QCOMPARE(WidgetProbe(*window).fileList1().size(), count);
    typePairs({{QStringLiteral("甲方"), QStringLiteral("乙方")}});

    RunWatcher watcher(window);
    pressStart();
    // What would change the run's documents or pairs is held until the run ends.
    QVERIFY(!ui->pushButton_key_Clear->isEnabled());
    QVERIFY(!ui->pushButton_list1_Clear->isEnabled());
    QVERIFY(!ui->tableWidget_key->isEnabled());
    QTest::mouseClick(ui->pushButton_list1_Clear, Qt::LeftButton);
    waitForEnd();
    watcher.note();

    const int bound = qMax(2, QThread::idealThreadCount());
    QVERIFY2(watcher.mostRunning <= bound, qPrintable(QString::number(watcher.mostRunning)));
    QVERIFY2(watcher.mostRunning >= 2, qPrintable(QString::number(watcher.mostRunning)));
    QStringList expected{runningText + QStringLiteral("|off|off")};
    for (int i = 1; i < count; ++i)
        expected << progressText(i, count) + QStringLiteral("|off|off");
    expected << finishedText + QStringLiteral("|on|on");
    QCOMPARE(watcher.states, expected);
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("文档%1.docx").arg(i, 3, 10, QLatin1Char('0')));
        QCOMPARE(documentText(path), QStringLiteral("第%1号乙方\r").arg(i));
    }
    QVERIFY(answerer->boxes().isEmpty());
}

void TestRun::closingDuringRun_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("wait-then-quit") << int(QMessageBox::Yes);
    QTest::newRow("stop-after-current") << int(QMessageBox::No);
    QTest::newRow("go-back") << int(QMessageBox::Cancel);
}

// Regression: closing the window mid-run quit at once and the documents not started yet were
// dropped without a word. Now the user is asked; whatever the answer, every listed document is
// either changed whole or reported as not processed, and the report comes before the window goes.
void TestRun::closingDuringRun()
{
    QFETCH(int, answer);
    const QString dir = folder();
    const int count = 60;
    // Documents large enough that the run is still going when the question is answered.
    QStringList texts;
    for (int p = 0; p < 400; ++p)
        texts << QStringLiteral("第%1段，甲方与乙方。").arg(p);
    const QByteArray body = paragraphs(texts);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << QDir(dir).filePath(QStringLiteral("%1.docx").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(DocxFixture::write(paths.last(), {{QStringLiteral("word/document.xml"), body}}));
    }
    const QByteArray original = fileBytes(paths.first());
    addFolder(ui->pushButton_list1_Adds, dir);
    typePairs({{QStringLiteral("甲方"), QStringLiteral("丙方")}});

    WidgetProbe probe(*window);
    answerer->boxAnswer = QMessageBox::StandardButton(answer);
    int doneAtQuestion = -1;
    answerer->onSeen = [&](const SeenModal &seen) {
        if (seen.title == QStringLiteral("替换尚未完成"))
            doneAtQuestion = probe.repFinished();
    };
    QList<ReportContents> reports;
    bool visibleAtReport = false;
    answerer->reportAction = [&](QDialog *dialog) {
        reports << readReport(dialog);
        visibleAtReport = window->isVisible();
        closeReport(dialog);
    };

    pressStart();
    QVERIFY(!window->close());
    const QList<SeenModal> boxes = answerer->boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("替换尚未完成"));
    QCOMPARE(boxes.first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(boxes.first().defaultButton, QMessageBox::Yes);
    // The counts as they were when the box was built, a moment before the answerer saw it.
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^替换尚未完成：已完成 (\\d+) 个文档，还有 (\\d+) 个文档未完成（其中 (\\d+) 个正在处理）"))
            .match(boxes.first().text);
    QVERIFY2(said.hasMatch(), qPrintable(boxes.first().text));
    QCOMPARE(said.captured(1).toInt() + said.captured(2).toInt(), count);
    QVERIFY(said.captured(1).toInt() <= doneAtQuestion);

    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 120000);
    QVERIFY(visibleAtReport);
    if (answer == int(QMessageBox::Cancel)) {
        QTest::qWait(50);
        QVERIFY(window->isVisible());
    } else {
        QTRY_VERIFY(!window->isVisible());
    }

    int changed = 0;
    QStringList untouched;
    for (const QString &path : qAsConst(paths)) {
        if (fileBytes(path) == original) {
            untouched << QFileInfo(path).fileName();
            continue;
        }
        ++changed;
        // Never cut in half: a changed document has every occurrence replaced.
        QVERIFY2(!documentText(path).contains(QStringLiteral("甲方")), qPrintable(path));
    }
    const ReportContents &report = reports.first();
    QCOMPARE(report.rows.size(), count);
    QStringList notProcessed;
    for (const ReportRow &row : report.rows) {
        if (row.result == QStringLiteral("未处理（替换已停止）"))
            notProcessed << row.document;
    }
    QCOMPARE(notProcessed, untouched);
    if (answer == int(QMessageBox::No)) {
        QVERIFY2(!untouched.isEmpty(), "the run had ended before the question was answered");
        QVERIFY2(report.summary.contains(QStringLiteral("未处理 %1 个").arg(untouched.size())), qPrintable(report.summary));
        QCOMPARE(changed + untouched.size(), count);
        // Regression: the run went on behind the question. Stopped, it changed exactly the
        // documents done or under way when the question came.
        QCOMPARE(changed, said.captured(1).toInt() + said.captured(3).toInt());
    } else {
        QCOMPARE(changed, count);
        QVERIFY(!report.summary.contains(QStringLiteral("未处理")));
    }
}

// 停止 stops after the documents under way, as the close question's stop does, with the same
// report; meanwhile the lists, pairs and options are held, and after it the button says the run
// stopped, not that it finished.
void TestRun::stopButton()
{
    const QString dir = folder();
    QStringList texts;
    for (int p = 0; p < 400; ++p)
        texts << QStringLiteral("第%1段，甲方与乙方。").arg(p);
    const QByteArray body = paragraphs(texts);
    const int count = 40;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << QDir(dir).filePath(QStringLiteral("%1.docx").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(DocxFixture::write(paths.last(), {{QStringLiteral("word/document.xml"), body}}));
    }
    const QByteArray original = fileBytes(paths.first());
    addFolder(ui->pushButton_list1_Adds, dir);
    typePairs({{QStringLiteral("甲方"), QStringLiteral("丙方")}});
    auto *stop = window->findChild<QPushButton *>(QStringLiteral("pushButton_stop"));
    QVERIFY(stop);
    QVERIFY(!stop->isVisible());
    QList<ReportContents> reports;
    answerer->reportAction = [&](QDialog *dialog) {
        reports << readReport(dialog);
        closeReport(dialog);
    };

    pressStart();
    QVERIFY(stop->isVisible() && stop->isEnabled());
    QVERIFY(!ui->pushButton_ClearAll->isVisible());
    for (const char *name : {"tab", "tab_2", "checkBox_matchCase", "checkBox_matchWholeWord", "checkBox_subfolders"})
        QVERIFY2(!window->findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(!ui->pushButton_list1_Add->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    waitForEnd();
    QTRY_COMPARE(reports.size(), 1);

    QCOMPARE(ui->pushButton_replace->text(), QStringLiteral("开始替换【已停止】"));
    QVERIFY(!stop->isVisible());
    QVERIFY(ui->pushButton_ClearAll->isVisible() && ui->pushButton_ClearAll->isEnabled());
    QVERIFY(ui->tab->isEnabled() && ui->pushButton_list1_Add->isEnabled());
    QStringList untouched;
    for (const QString &path : qAsConst(paths)) {
        if (fileBytes(path) == original)
            untouched << QFileInfo(path).fileName();
        else
            QVERIFY2(!documentText(path).contains(QStringLiteral("甲方")), qPrintable(path));
    }
    QVERIFY(!untouched.isEmpty());
    QStringList notProcessed;
    for (const ReportRow &row : reports.first().rows) {
        if (row.result == QStringLiteral("未处理（替换已停止）"))
            notProcessed << row.document;
    }
    QCOMPARE(notProcessed, untouched);
    QVERIFY2(reports.first().summary.contains(QStringLiteral("未处理 %1 个").arg(untouched.size())),
             qPrintable(reports.first().summary));
    QVERIFY(answerer->boxes().isEmpty());
}

// Regression: the run went on behind the close question, and its report opened on top of it.
// While the question is open no document starts, its counts follow the documents under way as
// they finish, and the report of a run that ends meanwhile waits for the answer (返回 here).
void TestRun::closeQuestionHoldsTheRun()
{
    const QString dir = folder();
    // Long enough (about a second each) that both are still under way when the test looks.
    QStringList texts;
    for (int p = 0; p < 60000; ++p)
        texts << QStringLiteral("第%1段，甲方与乙方。").arg(p);
    const QByteArray body = paragraphs(texts);
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        paths << QDir(dir).filePath(QStringLiteral("%1.docx").arg(i));
        QVERIFY(DocxFixture::write(paths.last(), {{QStringLiteral("word/document.xml"), body}}));
    }
    addFolder(ui->pushButton_list1_Adds, dir);
    typePairs({{QStringLiteral("甲方"), QStringLiteral("丙方")}});
    WidgetProbe probe(*window);
    QString lastText;
    bool reportOnTop = true;
    answerer->boxAnswer = QMessageBox::Cancel;
    answerer->onSeen = [&](const SeenModal &seen) {
        if (seen.title != QStringLiteral("替换尚未完成"))
            return;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The run ends while the question is up: both documents were under way.
        QTRY_VERIFY_WITH_TIMEOUT(!probe.running(), 120000);
        QTest::qWait(50);
        auto *report = window->findChild<QDialog *>(QStringLiteral("dialog_report"));
        reportOnTop = report && report->isVisible();
        lastText = box ? box->text() : QString();
    };
    pressStart();
    // Both documents taken before the question comes, so that the run can end behind it.
    QTRY_VERIFY_WITH_TIMEOUT(probe.run()->underWayCount() == 2 || !probe.running(), 60000);
    QVERIFY2(probe.running(), "the run had ended before the window was closed");
    QVERIFY(!window->close());
    QTRY_COMPARE_WITH_TIMEOUT(answerer->reports().size(), 1, 120000);
    QVERIFY(!reportOnTop);
    QVERIFY2(lastText.startsWith(QStringLiteral("替换尚未完成：已完成 2 个文档，还有 0 个文档未完成（其中 0 个正在处理）。")),
             qPrintable(lastText));
    QVERIFY(window->isVisible());
    QCOMPARE(ui->pushButton_replace->text(), finishedText);
}

void TestRun::prerunQuestion_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("mentions");  // empty: no question is asked
    QTest::addColumn<bool>("goOn");

    QTest::newRow("distinct-files") << "distinct" << QString() << true;
    QTest::newRow("listed-twice") << "twice" << QStringLiteral("一.docx（2 次）") << false;
    QTest::newRow("mode2-empty-cell") << "mode2-empty" << QStringLiteral("二.docx：“乙方”") << true;
    QTest::newRow("mode2-all-filled") << "mode2-filled" << QString() << true;
    QTest::newRow("doc-unsupported") << "doc-off" << QStringLiteral("未找到 LibreOffice") << false;
    QTest::newRow("doc-supported") << "doc-on" << QString() << true;
    QTest::newRow("docx-only-doc-unsupported") << "docx-doc-off" << QString() << true;
}

// The question before a run comes exactly when one of its conditions holds, names what holds,
// and 取消 leaves everything as it was.
void TestRun::prerunQuestion()
{
    QFETCH(QString, situation);
    QFETCH(QString, mentions);
    QFETCH(bool, goOn);

    const QString one = makeDocument(QStringLiteral("一.docx"), {QStringLiteral("甲方与乙方")});
    const QString two = makeDocument(QStringLiteral("二.docx"), {QStringLiteral("甲方与乙方")});
    const QString legacy = QDir(folder()).filePath(QStringLiteral("旧.doc"));
    {
        QFile file(legacy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    }
    const QByteArray before = fileBytes(one);
    if (situation.startsWith(QLatin1String("doc")))
        Widget::setDocSupportCheck([situation](QString *why) {
            *why = QStringLiteral("未找到 LibreOffice");
            return situation == QLatin1String("doc-on");
        });

    if (situation.startsWith(QLatin1String("mode2"))) {
        clickTab(ui->tabWidget, 1);
        addDocuments(ui->pushButton_list2_Add, {one, two});
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 0, QStringLiteral("甲方")));
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 1, QStringLiteral("丙方")));
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 2, QStringLiteral("丁方")));
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 1, 0, QStringLiteral("乙方")));
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 1, 1, QStringLiteral("戊方")));
        if (situation == QLatin1String("mode2-filled"))
            QVERIFY(typeIntoCell(ui->tableWidget_list2, 1, 2, QStringLiteral("己方")));
    } else {
        addDocuments(ui->pushButton_list1_Add, {one, two});
        if (situation == QLatin1String("twice"))
            addDocuments(ui->pushButton_list1_Add, {one});
        if (situation == QLatin1String("doc-off") || situation == QLatin1String("doc-on"))
            addDocuments(ui->pushButton_list1_Add, {legacy});
        typePairs({{QStringLiteral("甲方"), QStringLiteral("丙方")}});
    }
    answerer->boxAnswer = goOn ? QMessageBox::Ok : QMessageBox::Cancel;
    QStringList statesAtQuestion;
    answerer->onSeen = [&](const SeenModal &seen) {
        if (seen.title == QStringLiteral("请确认"))
            statesAtQuestion << stateOf(ui);
    };

    pressStart();
    if (goOn) {
        waitForEnd();
        QTRY_COMPARE(answerer->reports().size(), 1);
    }
    QTRY_VERIFY(!QApplication::activeModalWidget());

    const QList<SeenModal> boxes = answerer->boxes();
    if (mentions.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(answerer->boxTexts().join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, QStringLiteral("请确认"));
        QCOMPARE(boxes.first().parent, window);
        QCOMPARE(boxes.first().buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY2(boxes.first().text.contains(mentions), qPrintable(boxes.first().text));
        // Regression: the button said 替换中 while the question before the run was open.
        QCOMPARE(statesAtQuestion, QStringList{idleText + QStringLiteral("|on|on")});
    }
    if (goOn) {
        QCOMPARE(ui->pushButton_replace->text(), finishedText);
        QVERIFY(fileBytes(one) != before);
    } else {
        // 取消: no worker, no report, the window idle and the documents as they were.
        QCOMPARE(stateOf(ui), idleText + QStringLiteral("|on|on"));
        QVERIFY(answerer->reports().isEmpty());
        QCOMPARE(fileBytes(one), before);
    }
}

// Clear-all empties both modes' lists and tables and the text style's lines.
void TestRun::clearAll()
{
    const QString path = makeDocument(QStringLiteral("文档.docx"), {QStringLiteral("a")});
    addDocuments(ui->pushButton_list1_Add, {path});
    typePairs({{QStringLiteral("a"), QStringLiteral("b")}});
    clickTab(ui->tabWidget_2, 1);
    typeLines(ui->plainTextEdit_s1, QStringLiteral("关键字一\n关键字二"));
    typeLines(ui->plainTextEdit_s2, QStringLiteral("替换一\n"));
    clickTab(ui->tabWidget, 1);
    addDocuments(ui->pushButton_list2_Add, {path});
    QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 0, QStringLiteral("k")));
    QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 1, QStringLiteral("v")));

    QVERIFY(activate(window));
    QTest::mouseClick(ui->pushButton_ClearAll, Qt::LeftButton);

    WidgetProbe probe(*window);
    QVERIFY(probe.fileList1().isEmpty());
    QCOMPARE(ui->tableWidget_list1->rowCount(), 1);
    QCOMPARE(ui->tableWidget_list1->item(0, 0)->text(), QString());
    QCOMPARE(ui->tableWidget_key->rowCount(), 1);
    QCOMPARE(ui->tableWidget_key->item(0, 0)->text(), QString());
    QCOMPARE(ui->tableWidget_key->item(0, 1)->text(), QString());
    QVERIFY(probe.fileList2().isEmpty());
    QCOMPARE(ui->tableWidget_list2->rowCount(), 1);
    QCOMPARE(ui->tableWidget_list2->columnCount(), 1);
    QCOMPARE(ui->tableWidget_list2->item(0, 0)->text(), QString());
    QCOMPARE(ui->plainTextEdit_s1->toPlainText(), QString());
    QCOMPARE(ui->plainTextEdit_s2->toPlainText(), QString());
    QCOMPARE(ui->tabWidget_2->currentIndex(), 1);
    QVERIFY(answerer->seen.size() == 2 && answerer->boxes().isEmpty());

    // Regression: the cleared pairs came back into the table from the text style.
    clickTab(ui->tabWidget, 0);
    clickTab(ui->tabWidget_2, 0);
    QCOMPARE(ui->tabWidget_2->currentIndex(), 0);
    QCOMPARE(ui->tableWidget_key->rowCount(), 1);
    QCOMPARE(ui->tableWidget_key->item(0, 0)->text(), QString());
    QVERIFY(answerer->boxes().isEmpty());
}

// Line k of the keywords faces line k of the replacements: a line longer than the box does not
// wrap onto a second visual line.
void TestRun::textStyleLines()
{
    clickTab(ui->tabWidget_2, 1);
    const QString longLine = QStringLiteral("很长的关键字").repeated(40);
    typeLines(ui->plainTextEdit_s1, longLine + QStringLiteral("\n短"));
    typeLines(ui->plainTextEdit_s2, QStringLiteral("甲\n乙"));
    for (QPlainTextEdit *edit : {ui->plainTextEdit_s1, ui->plainTextEdit_s2}) {
        QCOMPARE(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(edit->fontMetrics().horizontalAdvance(longLine) > edit->viewport()->width());
    }
    const QTextBlock first = ui->plainTextEdit_s1->document()->firstBlock();
    QVERIFY(first.layout());
    QCOMPARE(first.layout()->lineCount(), 1);
    QCOMPARE(ui->plainTextEdit_s1->document()->lineCount(), 2);
}



QTEST_MAIN(TestRun)
#include "tst_run.moc"
