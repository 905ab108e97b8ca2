// The result report after a run, through the real window with the built-in engine: the counts
// per keyword, what it says of failures, how it fits the screen, and undoing the run from it with
// the backups kept under the user's data location.
#include "report/failurewords.h"
#include "app/widget.h"
#include "engine/model/engine.h"
#include "engine/model/statusdetail.h"
#include "support/docxfixture.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/recordingserver.h"
#include "support/reportreader.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {

// The result is only the main document part, not a whole .docx; makeDocument() or
// DocxFixture::write() still has to pack it into a file.
QByteArray paragraphs(const QStringList &texts)
{
    QByteArray body;
    for (const QString &text : texts)
        body += DocxFixture::paragraph(text);
    return DocxFixture::document(body);
}

// A file that cannot be opened reads as an empty array, the same as an empty file. Tests that
// compare two results therefore need a non-empty side to prove anything.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. Comparing the written count with the size turns a short write
// into false, and writing an empty array still succeeds (0 == 0), which sixtyFailures() uses to
// make empty files.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What a failure the engine raised carries to the report: its status as the seam's detail,
// beside the sentence a COM client reads.
DocumentFailure raisedByEngine(const EngineStatus &status, WordFailure::Step step = WordFailure::Step::Open)
{
    WordFailure failure;
    failure.documentPath = status.file;
    failure.step = step;
    failure.code = AutomationCode::ServerException;
    failure.description = status.message();
    failure.detail = statusDetail(status);
    return DocumentFailure::fromSession(failure);
}

// A failure without an engine status or a document path. The description is the same English text
// for every code, so a row passes reasons() only if its words come from the code and the detail.
DocumentFailure reportedBySeam(int code, const QVariantMap &detail = QVariantMap())
{
    WordFailure failure;
    failure.step = WordFailure::Step::Open;
    failure.code = code;
    failure.description = QStringLiteral("Member not found");
    failure.detail = detail;
    return DocumentFailure::fromSession(failure);
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a DocumentFailure in a data table. The macro has to stand
// at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(DocumentFailure)

class TestReport : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, the last moment at which
    // settings that the application reads while starting can still take effect.
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    // Qt Test runs initTestCase() and cleanupTestCase() once, but init() and cleanup() around
    // every test function and every row of a data table. Each row of undo() thus gets a new window
    // and a new data folder.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void keywordCounts();
    void foundOnlyServer();
    void sixtyFailures();
    void reasons_data();
    void reasons();
    void undo_data();
    void undo();
    void lastFiveRunsKept();
    void backupCannotBeWritten();

private:
    QString folder();
    QString makeDocument(const QString &name, const QByteArray &mainPart);
    void addDocuments(const QStringList &paths);
    void typePairs(const QVector<QPair<QString, QString>> &pairs);
    // Presses start and waits for the report, which `action` reads and closes.
    void runAndReport(std::function<void(QDialog *)> action = {});
    QStringList runFolders() const;

    // Holds every document and data folder of the tests and deletes them all when the test object
    // is destroyed.
    QTemporaryDir temporary;
    QString previousCurrent;
    QByteArray previousData;
    QString dataHome;
    // One counter for both the data folders and the document folders, never reset, so no path is
    // used twice in the whole program. The first init() makes data1, and the first folder() after
    // it docs2.
    int folders = 0;
    // What each report showed, in the order of the runs of the current test. Its growing size also
    // tells runAndReport() that a report has come.
    QList<ReportContents> reports;
};

void TestReport::initTestCase()
{
    QVERIFY(temporary.isValid());
    previousCurrent = QDir::currentPath();
    // Anything written through a relative path now lands in the temporary folder instead of
    // wherever the tests were started.
    QVERIFY(QDir::setCurrent(temporary.path()));
    previousData = qgetenv("XDG_DATA_HOME");
    // Each test closes its window in cleanup(). With the default setting, closing the last window
    // would ask the application to quit while later tests still need its event loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestReport::cleanupTestCase()
{
    // Leaves the temporary folder before it is deleted along with the test object, so the process
    // does not stay in a directory that is gone.
    QDir::setCurrent(previousCurrent);
    qputenv("XDG_DATA_HOME", previousData);
}

void TestReport::init()
{
    // Every test keeps its backups apart, so that it can count them.
    dataHome = temporary.filePath(QStringLiteral("data%1").arg(++folders));
    QVERIFY(QDir().mkpath(dataHome));
    // Set before the window opens, so nothing done while opening it can see the data folder of the
    // test before.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    registerWordEngine();
    QVERIFY(openWindow());
    reports.clear();
}

void TestReport::cleanup()
{
    // A test that failed half-way leaves its run going: nothing may reach its local variables.
    answerer->onSeen = nullptr;
    // The action left by runAndReport() may hold references to variables of a test that has
    // already returned. This one touches nothing but the dialog, yet still closes a late report.
    answerer->reportAction = [](QDialog *dialog) { closeReport(dialog); };
    // Keeps the event loop turning for up to two minutes until the run has ended; the window is
    // closed only after that.
    QTRY_VERIFY_WITH_TIMEOUT(!WidgetProbe(*window).running(), 120000);
    closeWindow();
}

// A new folder for each call, so documents of the same name never collide.
QString TestReport::folder()
{
    const QString path = temporary.filePath(QStringLiteral("docs%1").arg(++folders));
    QDir().mkpath(path);
    return path;
}

// Gives the document a folder of its own and returns its path, or an empty string when the file
// could not be written.
QString TestReport::makeDocument(const QString &name, const QByteArray &mainPart)
{
    const QString path = QDir(folder()).filePath(name);
    return DocxFixture::write(path, {{QStringLiteral("word/document.xml"), mainPart}}) ? path : QString();
}

void TestReport::addDocuments(const QStringList &paths)
{
    for (const QString &path : paths) {
        // The answer is queued before the click, because the click opens the dialog that uses it.
        // One file per dialog makes the order of the document list follow the order of the paths.
        answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
        QTest::mouseClick(ui->pushButton_list1_Add, Qt::LeftButton);
    }
    // Nothing left over shows that every click really opened a dialog. As in the other helpers, a
    // failed check returns only from the helper: the test is marked as failed but goes on.
    QCOMPARE(answerer->pendingFileDialogActions(), 0);
}

// Pair n goes to table row n, the keyword in column 0 and its replacement in column 1. Rows count
// from 0 in every call, so a second call writes over the pairs of the first.
void TestReport::typePairs(const QVector<QPair<QString, QString>> &pairs)
{
    for (int row = 0; row < pairs.size(); ++row) {
        QVERIFY(typeIntoCell(ui->tableWidget_key, row, 0, pairs.at(row).first));
        QVERIFY(typeIntoCell(ui->tableWidget_key, row, 1, pairs.at(row).second));
    }
}

void TestReport::runAndReport(std::function<void(QDialog *)> action)
{
    const int before = reports.size();
    // The action is captured by value because this lambda stays with the answerer after
    // runAndReport() returns, for instance when the wait below times out.
    answerer->reportAction = [this, action](QDialog *dialog) {
        // Runs before the report is read, so the stored contents include what the action did to
        // the dialog. undo() relies on this to find the undone marks in the rows.
        if (action)
            action(dialog);
        reports << readReport(dialog);
        closeReport(dialog);
    };
    QVERIFY(activate(window));
    QTest::mouseClick(ui->pushButton_replace, Qt::LeftButton);
    // The count, not the click, marks the end of the run. It is compared with the number before,
    // so one test can run several times, as lastFiveRunsKept() does.
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), before + 1, 120000);
    // The report is added to the list before its dialog is closed, so the count alone can be
    // reached while the dialog is still up. A next run must not start until it has gone.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// Sorted by name, which lastFiveRunsKept() also takes as the order of the runs. If no backup
// folder exists, the list is empty.
QStringList TestReport::runFolders() const
{
    return QDir(dataHome + QStringLiteral("/VelqorWORD/backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Every keyword's own count, exactly, also where a keyword spans two formatting runs; a document
// where no keyword was found stands out, and the list keeps the order of the document list.
void TestReport::keywordCounts()
{
    // Expected counts: “甲方” 2 here, 3 in the second text and 1 in the paragraph with split
    // formatting, 6 in all; “乙方” 1 in the second text and 1 in the split paragraph, 2 in all.
    // Together that is the 8 of the summary. No replacement contains a keyword, so one pair cannot
    // add to the count of another.
    QStringList texts{QStringLiteral("甲方与甲方"), QStringLiteral("甲方甲方甲方，乙方")};
    // Three hundred paragraphs without a keyword lie between the first hits and the last, so the
    // counts are right only if the whole document is searched.
    for (int i = 0; i < 300; ++i)
        texts << QStringLiteral("第%1段无关内容").arg(i);
    QByteArray body;
    for (const QString &text : texts)
        body += DocxFixture::paragraph(text);
    // Bold "甲", plain "方", then "乙方" again.
    body += QByteArrayLiteral("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>甲</w:t></w:r><w:r><w:t>方与乙方</w:t></w:r></w:p>");
    const QString counted = makeDocument(QStringLiteral("计数.docx"), DocxFixture::document(body));
    const QString nothing = makeDocument(QStringLiteral("无关.docx"), paragraphs({QStringLiteral("无关内容")}));
    addDocuments({counted, nothing});
    typePairs({{QStringLiteral("甲方"), QStringLiteral("丙方")},
               {QStringLiteral("乙方"), QStringLiteral("戊方")},
               {QStringLiteral("丁方"), QStringLiteral("己方")}});

    runAndReport();

    const ReportContents &report = reports.first();
    QCOMPARE(report.title, QStringLiteral("替换结果"));
    QCOMPARE(report.summary, QStringLiteral("共处理 2 个文档：已修改 1 个，未找到关键字 1 个，失败 0 个；共替换 8 处。"));
    QCOMPARE(report.rows.size(), 2);
    QCOMPARE(report.rows.at(0).document, QStringLiteral("计数.docx"));
    QCOMPARE(report.rows.at(0).result, QStringLiteral("已替换 8 处"));
    QVERIFY(!report.rows.at(0).standsOut);
    QCOMPARE(report.rows.at(0).keywords, QStringList({QStringLiteral("“甲方” → “丙方”|替换 6 处"),
                                                      QStringLiteral("“乙方” → “戊方”|替换 2 处"),
                                                      QStringLiteral("“丁方” → “己方”|未找到")}));
    QCOMPARE(report.rows.at(1).document, QStringLiteral("无关.docx"));
    QCOMPARE(report.rows.at(1).result, QStringLiteral("未找到任何关键字，文档未修改"));
    QVERIFY(report.rows.at(1).standsOut);
    QCOMPARE(report.rows.at(1).keywords, QStringList({QStringLiteral("“甲方” → “丙方”|未找到"),
                                                      QStringLiteral("“乙方” → “戊方”|未找到"),
                                                      QStringLiteral("“丁方” → “己方”|未找到")}));
    // One changed document is enough for undo to be offered, though the other was left alone.
    QVERIFY(report.undoEnabled);
}

// A server that only says whether it found a keyword gets found / not found, never a number.
void TestReport::foundOnlyServer()
{
    const QString path = makeDocument(QStringLiteral("文档.docx"), paragraphs({QStringLiteral("甲方")}));
    addDocuments({path});
    typePairs({{QStringLiteral("甲方"), QStringLiteral("乙方")}, {QStringLiteral("丁方"), QStringLiteral("戊方")}});
    RecordingServer server;
    // Answers only Execute, and only with true or false: true when the first argument is “甲方”,
    // false for “丁方”. Returning false from the script itself means that it did not answer the
    // call.
    server.setScript([](const RecordedCall &call, RecordedAnswer &answer) {
        if (call.member != "Execute")
            return false;
        answer = RecordedAnswer::value(call.args.value(0).toString() == QStringLiteral("甲方"));
        return true;
    });

    runAndReport();

    const ReportContents &report = reports.first();
    QCOMPARE(report.rows.size(), 1);
    QCOMPARE(report.rows.at(0).result, QStringLiteral("已替换"));
    QCOMPARE(report.rows.at(0).keywords, QStringList({QStringLiteral("“甲方” → “乙方”|找到并替换"),
                                                      QStringLiteral("“丁方” → “戊方”|未找到")}));
    // The document counts as modified because one keyword was found, but with no number to add up
    // the summary says the count is unknown instead of giving 0.
    QCOMPARE(report.summary,
             QStringLiteral("共处理 1 个文档：已修改 1 个，未找到关键字 0 个，失败 0 个；替换次数未知（只知道各关键字是否找到）。"));
    // The server changed nothing on disk: nothing to undo, no backup kept.
    QVERIFY(!report.undoEnabled);
    QVERIFY(runFolders().isEmpty());
}

// Regression: 60 failures made a box 2237 px high, off a 900 px screen, with no scrolling, in
// finishing order, repeating reasons, speaking of a Word program and ending in English.
void TestReport::sixtyFailures()
{
    const QString dir = folder();
    QByteArray docx;
    {
        // The sample lies in a folder of its own. In the chosen folder it would be picked up as
        // document 61 and break the count below.
        const QString sample = QDir(folder()).filePath(QStringLiteral("sample.docx"));
        QVERIFY(DocxFixture::write(sample, {{QStringLiteral("word/document.xml"), paragraphs({QStringLiteral("甲方")})}}));
        docx = fileBytes(sample);
    }
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        // Two digits with a leading zero, 坏00 to 坏59, make sorting by name the same as counting.
        // Without it 坏10 would come before 坏2, and the rows could not be compared by index.
        names << QStringLiteral("坏%1.docx").arg(i, 2, 10, QLatin1Char('0'));
        QByteArray bytes;
        // Three kinds of broken file in turn, twenty of each: a .docx cut in half, plain text, and
        // for the remaining numbers a file of zero bytes.
        if (i % 3 == 0)
            bytes = docx.left(docx.size() / 2);  // cut short: the zip's directory is gone
        else if (i % 3 == 1)
            bytes = QByteArray("Not a document at all, just text.\n").repeated(20);
        QVERIFY(writeBytes(QDir(dir).filePath(names.last()), bytes));
    }
    answerer->queueFileDialog(FileDialogActions::chooseFolder(dir));
    QTest::mouseClick(ui->pushButton_list1_Adds, Qt::LeftButton);
    QCOMPARE(WidgetProbe(*window).fileList1().size(), 60);
    typePairs({{QStringLiteral("甲方"), QStringLiteral("乙方")}});

    runAndReport();

    const ReportContents &report = reports.first();
    // Position counts as well as size: the whole frame has to lie within 800 by 600 starting at
    // the top left corner.
    QVERIFY2(QRect(0, 0, 800, 600).contains(report.frame), qPrintable(QStringLiteral("%1x%2").arg(report.frame.width()).arg(report.frame.height())));
    // A range above 0 proves that the rows do not all fit and can be scrolled to, instead of
    // making the dialog taller.
    QVERIFY(report.scrollMaximum > 0);
    QCOMPARE(report.summary, QStringLiteral("共处理 60 个文档：已修改 0 个，未找到关键字 0 个，失败 60 个；共替换 0 处。"));
    QCOMPARE(report.rows.size(), 60);
    const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    for (int i = 0; i < 60; ++i) {
        const ReportRow &row = report.rows.at(i);
        QCOMPARE(row.document, names.at(i));
        QVERIFY2(row.result.startsWith(QStringLiteral("失败：")), qPrintable(row.result));
        // The row names the file; the reason does not name it again.
        QVERIFY2(!row.result.contains(names.at(i)) && !row.result.contains(QDir::toNativeSeparators(dir)),
                 qPrintable(row.result));
        QVERIFY2(!row.result.contains(QStringLiteral("Word 程序")) && !row.result.contains(QStringLiteral("Word.Application")),
                 qPrintable(row.result));
        // English words only as the format's name.
        QString rest = row.result;
        rest.remove(QStringLiteral("Word")).remove(QStringLiteral("docx"));
        QVERIFY2(!rest.contains(english), qPrintable(row.result));
        // Drops the three characters of “失败：” and splits the rest at “；”. A set keeps one copy of
        // equal parts, so “a；b；a” would give 3 parts against a set of 2 and fail.
        const QStringList parts = row.result.mid(3).split(QStringLiteral("；"));
        QCOMPARE(parts.size(), QSet<QString>(parts.begin(), parts.end()).size());
    }
    QVERIFY(!report.undoEnabled);
}

void TestReport::reasons_data()
{
    QTest::addColumn<DocumentFailure>("failure");
    QTest::addColumn<QString>("cause");  // what the words must say

    const QString file = QStringLiteral("/文档/合同.docx");
    // A library's English beside each engine failure: kept for a log, never shown.
    const QString english = QStringLiteral("Input/output error while reading archive entry");
    // Builds one failure per code, with the file name and the English reason that the words must
    // leave out. The step stays Open even when the action is Edit or Save, so the words for
    // SaveFailed have to come from the status and not from the step.
    auto engine = [&](EngineStatus::Code code, EngineStatus::Action action = EngineStatus::Action::Open) {
        EngineStatus status = EngineStatus::error(code).during(action).inFile(file).because(english);
        return raisedByEngine(status);
    };
    QTest::newRow("FileMissing") << engine(EngineStatus::FileMissing) << QStringLiteral("找不到这个文件");
    QTest::newRow("FileUnreadable") << engine(EngineStatus::FileUnreadable) << QStringLiteral("无法读取");
    QTest::newRow("EmptyFile") << engine(EngineStatus::EmptyFile) << QStringLiteral("空的");
    QTest::newRow("NotZip") << engine(EngineStatus::NotZip) << QStringLiteral("不是 Word 文档");
    QTest::newRow("CorruptZip") << engine(EngineStatus::CorruptZip) << QStringLiteral("已损坏");
    QTest::newRow("Encrypted") << engine(EngineStatus::Encrypted) << QStringLiteral("密码");
    QTest::newRow("LegacyFormat") << engine(EngineStatus::LegacyFormat) << QStringLiteral("不是 Word 文档");
    QTest::newRow("NoMainDocument") << engine(EngineStatus::NoMainDocument) << QStringLiteral("不是 Word 文档");
    {
        EngineStatus status = EngineStatus::error(EngineStatus::MalformedXml, QStringLiteral("结束标签与开始标签不匹配"))
                                  .during(EngineStatus::Action::Open).inFile(file).inPart(QStringLiteral("word/document.xml"))
                                  .because(QStringLiteral("Start-end tags mismatch"));
        // The expected words join three values: the line, the column and the Chinese sentence
        // given to error(). The parser's own “Start-end tags mismatch” must not show.
        status.xmlError = XmlError::TagMismatch;
        status.line = 1;
        status.column = 17963;
        QTest::newRow("MalformedXml") << raisedByEngine(status) << QStringLiteral("第 1 行第 17963 列：结束标签与开始标签不匹配");
    }
    QTest::newRow("ProtectedDocument") << engine(EngineStatus::ProtectedDocument) << QStringLiteral("编辑限制");
    QTest::newRow("SignedDocument") << engine(EngineStatus::SignedDocument) << QStringLiteral("数字签名");
    QTest::newRow("InvalidArgument") << engine(EngineStatus::InvalidArgument, EngineStatus::Action::Edit)
                                     << QStringLiteral("参数无效");
    QTest::newRow("Unsupported") << engine(EngineStatus::Unsupported, EngineStatus::Action::Edit)
                                 << QStringLiteral("暂不支持");
    QTest::newRow("SaveFailed") << engine(EngineStatus::SaveFailed, EngineStatus::Action::Save)
                                << QStringLiteral("无法保存文档：写入失败");
    QTest::newRow("InUse") << engine(EngineStatus::InUse) << QStringLiteral("其他程序打开");
    QTest::newRow("ChangedOnDisk") << engine(EngineStatus::ChangedOnDisk, EngineStatus::Action::Save)
                                   << QStringLiteral("其他程序在此期间保存");
    QTest::newRow("TooLarge") << engine(EngineStatus::TooLarge) << QStringLiteral("过大");
    QTest::newRow("OfficeMissing") << engine(EngineStatus::OfficeMissing) << QStringLiteral("没有安装");
    QTest::newRow("OfficeFailed") << engine(EngineStatus::OfficeFailed) << QStringLiteral("无法完成处理");
    QTest::newRow("OfficeTimedOut") << engine(EngineStatus::OfficeTimedOut) << QStringLiteral("超时");
    QTest::newRow("OfficeCrashed") << engine(EngineStatus::OfficeCrashed) << QStringLiteral("意外退出");
    // An office failure as the office layer words it, with the bridge's English kept apart.
    {
        EngineStatus status = EngineStatus::error(EngineStatus::OfficeFailed, QStringLiteral("与 LibreOffice 的连接中断"))
                                  .during(EngineStatus::Action::Edit).inFile(file).leavingFileUnchanged()
                                  .because(QStringLiteral("Binary URP bridge disposed during call"));
        QTest::newRow("office-connection-lost") << raisedByEngine(status, WordFailure::Step::Replace)
                                                << QStringLiteral("连接中断");
    }
    // Failures of the seam itself, which carry no engine status.
    QTest::newRow("missing-member") << reportedBySeam(AutomationCode::MemberNotFound) << QStringLiteral("不支持这项操作");
    QTest::newRow("wrong-arguments") << reportedBySeam(AutomationCode::TypeMismatch) << QStringLiteral("参数");
    // This row and the next share the code ServerException; only the seam fault in the detail
    // tells running out of memory from any other exception.
    QTest::newRow("out-of-memory")
        << reportedBySeam(AutomationCode::ServerException, {{AutomationDetail::seamFault(), AutomationDetail::outOfMemory()}})
        << QStringLiteral("内存不足");
    QTest::newRow("exception")
        << reportedBySeam(AutomationCode::ServerException, {{AutomationDetail::seamFault(), AutomationDetail::exception()},
                                                             {AutomationDetail::libraryReason(), QStringLiteral("vector::_M_range_check")}})
        << QStringLiteral("内部出错");
    {
        // These two failures carry neither code nor description, so the origin has to decide the
        // words. The struct can be reused because fromSession() has already built the first row's
        // value when the fields change.
        WordFailure failure;
        failure.origin = WordFailure::Origin::NotStarted;
        failure.step = WordFailure::Step::StartWord;
        QTest::newRow("no-engine") << DocumentFailure::fromSession(failure) << QStringLiteral("无法启动文档处理引擎");
        failure.origin = WordFailure::Origin::NothingGiven;
        failure.step = WordFailure::Step::Open;
        failure.member = QStringLiteral("Documents");
        QTest::newRow("nothing-given") << DocumentFailure::fromSession(failure) << QStringLiteral("没有得到文档");
    }
    // The run's own failures.
    DocumentFailure backup = DocumentFailure::because(DocumentFailure::BackupNotMade);
    backup.fileError = QFileDevice::CopyError;
    // The system error is what narrows a general copy error down to a full disk.
    backup.systemError = ENOSPC;
    backup.libraryReason = QStringLiteral("Cannot create /备份/0001-合同.docx for output: No space left on device");
    QTest::newRow("backup-disk-full") << backup << QStringLiteral("无法备份原文档（磁盘空间不足）");
    // The row above has already taken its copy, so the variable can be changed for the next. The
    // library's text still speaks of a full disk, and with the system error at 0 the words must
    // follow the file error and say that permission is missing.
    backup.fileError = QFileDevice::PermissionsError;
    backup.systemError = 0;
    QTest::newRow("backup-no-permission") << backup << QStringLiteral("无法备份原文档（没有权限）");
    DocumentFailure folder = DocumentFailure::because(DocumentFailure::BackupFolderNotMade);
    folder.path = QStringLiteral("/备份");
    QTest::newRow("backup-folder") << folder << QStringLiteral("无法创建备份文件夹");
    QTest::newRow("no-document") << DocumentFailure::because(DocumentFailure::NoDocument) << QStringLiteral("没有得到文档");
    QTest::newRow("no-thread") << DocumentFailure::because(DocumentFailure::ThreadRefused) << QStringLiteral("处理线程");
    DocumentFailure copy = DocumentFailure::because(DocumentFailure::CopyNotWritten);
    // The path is that of the document, but the expected words name only its folder, “/输出”, since
    // reasons() rejects the file name.
    copy.path = QStringLiteral("/输出/合同.docx");
    copy.fileError = QFileDevice::WriteError;
    copy.systemError = ENOSPC;
    QTest::newRow("copy-disk-full") << copy << QStringLiteral("无法写入输出文件夹“/输出”（磁盘空间不足）");
    DocumentFailure unexpected = DocumentFailure::because(DocumentFailure::Unexpected);
    unexpected.libraryReason = QStringLiteral("std::bad_function_call");
    QTest::newRow("unexpected") << unexpected << QStringLiteral("意外错误");
}

// Every kind of failure, worded from its values: the cause said in Chinese, no library's English,
// not the document's name (its row names it), no Word program.
void TestReport::reasons()
{
    QFETCH(DocumentFailure, failure);
    QFETCH(QString, cause);

    const QString words = failureWords(failure);
    QVERIFY2(words.contains(cause), qPrintable(words));
    QVERIFY2(!words.contains(QStringLiteral("合同.docx")), qPrintable(words));
    QVERIFY2(!words.contains(QStringLiteral("Word 程序")) && !words.contains(QStringLiteral("Word.Application")),
             qPrintable(words));
    // Latin letters only in the names of formats and programs the user knows.
    QString rest = words;
    // Longer names go first. Removing “doc” before “word/document.xml” would leave
    // “word/ument.xml”, which no longer matches and would fail the check for Latin letters.
    for (const char *name : {"word/document.xml", "LibreOffice", "Word", "docx", "doc", "XML"})
        rest.remove(QLatin1String(name));
    // Stricter than the check in sixtyFailures(): two Latin letters in a row are already too many,
    // while a single one is let through.
    QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))), qPrintable(words));
    // A failure met twice is said once.
    QCOMPARE(failuresWords({failure, failure}), words);
}

void TestReport::undo_data()
{
    QTest::addColumn<bool>("listedTwice");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("each-once") << false << false;
    QTest::newRow("listed-twice") << true << false;
    QTest::newRow("through-link") << false << true;
}

// Undo gives back the original bytes of what the run changed, leaves alone a document edited
// since, and never took a backup of a document the run did not change.
void TestReport::undo()
{
    QFETCH(bool, listedTwice);
    QFETCH(bool, throughLink);
    // The replacement “xx” contains the keyword “x”, so a document listed twice is changed twice:
    // “x 与 x”, then “xx 与 xx”, then “xxxx 与 xxxx”. Its second backup holds the middle state, and
    // undo has to go back to the first.
    const QString changed = makeDocument(QStringLiteral("改.docx"), paragraphs({QStringLiteral("x 与 x")}));
    // Listed through a link, the document is still the file the link points at.
    const QString listed = throughLink ? QFileInfo(changed).absolutePath() + QStringLiteral("/链接.docx") : changed;
    if (throughLink)
        QVERIFY(QFile::link(changed, listed));
    const QString edited = makeDocument(QStringLiteral("之后编辑.docx"), paragraphs({QStringLiteral("x")}));
    const QString untouched = makeDocument(QStringLiteral("无关.docx"), paragraphs({QStringLiteral("无关")}));
    const QByteArray changedBefore = fileBytes(changed);
    const QByteArray untouchedBefore = fileBytes(untouched);
    addDocuments({listed, edited, untouched});
    if (listedTwice)
        addDocuments({listed});
    typePairs({{QStringLiteral("x"), QStringLiteral("xx")}});
    // Stands for a later edit by the user. The content does not matter as long as it differs from
    // what the run wrote.
    const QByteArray editedByUser = fileBytes(untouched) + QByteArray("edited");

    QByteArray changedAfterRun;
    QStringList backupFiles;
    QList<QFile::Permissions> backupPermissions;
    bool undoDisabledAfter = false;
    answerer->boxAnswer = QMessageBox::Ok;  // 继续, when the file listed twice is asked about
    runAndReport([&](QDialog *dialog) {
        // Read while the report is open and before undo is pressed, the only moment when the
        // result of the run is on disk.
        changedAfterRun = fileBytes(changed);
        const QStringList runs = runFolders();
        // A plain condition instead of a check: with any other number of folders the lists stay
        // empty, the dialog is still dealt with, and the comparisons after the run fail.
        if (runs.size() == 1) {
            const QString root = dataHome + QStringLiteral("/VelqorWORD/backups");
            const QString run = root + QLatin1Char('/') + runs.first();
            backupFiles = QDir(run).entryList(QDir::Files, QDir::Name);
            // The backups folder, the folder of this run, the manifest and the first copy;
            // value(0) gives an empty name instead of failing when there are no files.
            for (const QString &path : {root, run, run + QStringLiteral("/manifest.jsonl"),
                                        run + QLatin1Char('/') + backupFiles.value(0)})
                backupPermissions << QFile::permissions(path);
        }
        // Has to come after the run and before undo, so that undo meets a file that is no longer
        // as the run left it. A failed check here returns only from this lambda, and
        // runAndReport() still closes the dialog.
        QVERIFY(writeBytes(edited, editedByUser));
        QVERIFY(clickUndo(dialog));
        undoDisabledAfter = !readReport(dialog).undoEnabled;
    });

    // Without this, the later comparison with the original bytes would also pass if the run had
    // changed nothing.
    QVERIFY(changedAfterRun != changedBefore);
    // The number is the place in the document list. 0003 is absent because the third document has
    // no keyword, and the second listing of the first document becomes 0004.
    QStringList expectedBackups{QStringLiteral("0001-%1").arg(QFileInfo(listed).fileName()),
                                QStringLiteral("0002-之后编辑.docx")};
    if (listedTwice)
        expectedBackups << QStringLiteral("0004-改.docx");
    // The run's record beside them, for the history (替换记录).
    expectedBackups << QStringLiteral("manifest.jsonl") << QStringLiteral("run.json");
    QCOMPARE(backupFiles, expectedBackups);
    // The copies show the documents' whole content and the manifest their paths: nobody else's to read.
    QCOMPARE(backupPermissions.size(), 4);
    // On a folder the execute bit lets others reach a file inside by its name, so it has to be off
    // as well as the read bit.
    for (const QFile::Permissions permissions : backupPermissions)
        QCOMPARE(int(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther)), 0);
    QCOMPARE(fileBytes(changed), changedBefore);
    // Undo has to write to the file behind the link. Putting a regular file in place of the link
    // would fail here even with the right bytes.
    QCOMPARE(QFileInfo(listed).isSymLink(), throughLink);
    QCOMPARE(fileBytes(edited), editedByUser);
    QCOMPARE(fileBytes(untouched), untouchedBefore);
    QVERIFY(undoDisabledAfter);

    const ReportContents &report = reports.first();
    QVERIFY2(report.rows.at(0).result.endsWith(QStringLiteral("（已撤销）")), qPrintable(report.rows.at(0).result));
    QVERIFY2(report.rows.at(1).result.endsWith(QStringLiteral("（未撤销：替换之后文件又被修改过）")),
             qPrintable(report.rows.at(1).result));
    // One document even when it was listed twice, and the edited one is named as left alone.
    QVERIFY2(report.backupNote.startsWith(QStringLiteral("已撤销 1 个文档")), qPrintable(report.backupNote));
    QVERIFY2(report.backupNote.contains(QStringLiteral("之后编辑.docx")), qPrintable(report.backupNote));
}

// One folder per run that changed something, the newest five kept.
void TestReport::lastFiveRunsKept()
{
    const QString path = makeDocument(QStringLiteral("文档.docx"), paragraphs({QStringLiteral("x")}));
    addDocuments({path});
    // The replacement keeps the keyword, so every run finds it again: “x”, “xy”, “xyy” and so on.
    // Each of the seven runs therefore changes the document and needs a backup.
    typePairs({{QStringLiteral("x"), QStringLiteral("xy")}});
    QStringList seen;
    for (int run = 0; run < 7; ++run) {
        runAndReport();
        const QStringList now = runFolders();
        // The sizes go 1, 2, 3, 4, 5, 5, 5: from the sixth run on, a new folder pushes out an old
        // one.
        QCOMPARE(now.size(), qMin(run + 1, 5));
        QVERIFY(!seen.contains(now.last()));
        seen << now.last();
    }
    // Seven folders were seen; without the first two, the five newest remain, in order.
    QCOMPARE(runFolders(), seen.mid(2));
    // A run that changes nothing leaves no folder behind.
    QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 0, QStringLiteral("不存在的词")));
    runAndReport();
    QCOMPARE(runFolders(), seen.mid(2));
    QCOMPARE(reports.last().summary, QStringLiteral("共处理 1 个文档：已修改 0 个，未找到关键字 1 个，失败 0 个；共替换 0 处。"));
}

// No place for the originals: nothing is changed, and the report says why.
void TestReport::backupCannotBeWritten()
{
    // A plain file at this path makes it impossible to create a folder below it, whatever rights
    // the user running the test has.
    QVERIFY(writeBytes(dataHome + QStringLiteral("/VelqorWORD"), "a file where the folder should be"));
    const QString path = makeDocument(QStringLiteral("文档.docx"), paragraphs({QStringLiteral("甲方")}));
    const QByteArray before = fileBytes(path);
    addDocuments({path});
    typePairs({{QStringLiteral("甲方"), QStringLiteral("乙方")}});

    runAndReport();

    QCOMPARE(fileBytes(path), before);
    const ReportContents &report = reports.first();
    QCOMPARE(report.rows.size(), 1);
    QVERIFY2(report.rows.at(0).result.startsWith(QStringLiteral("失败：无法备份原文档（无法创建备份文件夹")),
             qPrintable(report.rows.at(0).result));
    QVERIFY2(report.rows.at(0).result.endsWith(QStringLiteral("为免丢失原文档，未作任何修改。")), qPrintable(report.rows.at(0).result));
    QVERIFY2(report.backupNote.startsWith(QStringLiteral("未能备份原文档")), qPrintable(report.backupNote));
    QVERIFY(!report.undoEnabled);
    // The run itself counts as complete even though its only document failed; the failure is told
    // in the report, not on the button.
    QCOMPARE(ui->pushButton_replace->text(), QStringLiteral("开始替换【替换完成!】"));
}

// The test class is declared in this .cpp file, so the output of moc has to be included here,
// after the class.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
