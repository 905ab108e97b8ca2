// The result report after a run, through the real window with the built-in engine: the counts
// per keyword, what it says of failures, how it fits the screen, and undoing the run from it with
// the backups kept under the user's data location.
#include "app/reasontext.h"
#include "app/widget.h"
#include "engine/model/engine.h"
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

namespace {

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

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestReport : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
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

    QTemporaryDir temporary;
    QString previousCurrent;
    QByteArray previousData;
    QString dataHome;
    int folders = 0;
    QList<ReportContents> reports;
};

void TestReport::initTestCase()
{
    QVERIFY(temporary.isValid());
    previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(temporary.path()));
    previousData = qgetenv("XDG_DATA_HOME");
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestReport::cleanupTestCase()
{
    QDir::setCurrent(previousCurrent);
    qputenv("XDG_DATA_HOME", previousData);
}

void TestReport::init()
{
    // Every test keeps its backups apart, so that it can count them.
    dataHome = temporary.filePath(QStringLiteral("data%1").arg(++folders));
    QVERIFY(QDir().mkpath(dataHome));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    registerWordEngine();
    QVERIFY(openWindow());
    reports.clear();
}

void TestReport::cleanup()
{
    // A test that failed half-way leaves its run going: nothing may reach its local variables.
    answerer->onSeen = nullptr;
    answerer->reportAction = [](QDialog *dialog) { closeReport(dialog); };
    QTRY_VERIFY_WITH_TIMEOUT(WidgetProbe(*window).repList().isEmpty(), 120000);
    closeWindow();
}

QString TestReport::folder()
{
    const QString path = temporary.filePath(QStringLiteral("docs%1").arg(++folders));
    QDir().mkpath(path);
    return path;
}

QString TestReport::makeDocument(const QString &name, const QByteArray &mainPart)
{
    const QString path = QDir(folder()).filePath(name);
    return DocxFixture::write(path, {{QStringLiteral("word/document.xml"), mainPart}}) ? path : QString();
}

void TestReport::addDocuments(const QStringList &paths)
{
    for (const QString &path : paths) {
        answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
        QTest::mouseClick(ui->pushButton_list1_Add, Qt::LeftButton);
    }
    QCOMPARE(answerer->pendingFileDialogActions(), 0);
}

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
    answerer->reportAction = [this, action](QDialog *dialog) {
        if (action)
            action(dialog);
        reports << readReport(dialog);
        closeReport(dialog);
    };
    QVERIFY(activate(window));
    QTest::mouseClick(ui->pushButton_replace, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), before + 1, 120000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

QStringList TestReport::runFolders() const
{
    return QDir(dataHome + QStringLiteral("/VelqorWORD/backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Every keyword's own count, exactly, also where a keyword spans two formatting runs; a document
// where no keyword was found stands out, and the list keeps the order of the document list.
void TestReport::keywordCounts()
{
    QStringList texts{QStringLiteral("甲方与甲方"), QStringLiteral("甲方甲方甲方，乙方")};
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
    QVERIFY(report.undoEnabled);
}

// A server that only says whether it found a keyword gets found / not found, never a number.
void TestReport::foundOnlyServer()
{
    const QString path = makeDocument(QStringLiteral("文档.docx"), paragraphs({QStringLiteral("甲方")}));
    addDocuments({path});
    typePairs({{QStringLiteral("甲方"), QStringLiteral("乙方")}, {QStringLiteral("丁方"), QStringLiteral("戊方")}});
    RecordingServer server;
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
        const QString sample = QDir(folder()).filePath(QStringLiteral("sample.docx"));
        QVERIFY(DocxFixture::write(sample, {{QStringLiteral("word/document.xml"), paragraphs({QStringLiteral("甲方")})}}));
        docx = fileBytes(sample);
    }
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        names << QStringLiteral("坏%1.docx").arg(i, 2, 10, QLatin1Char('0'));
        QByteArray bytes;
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
    QVERIFY2(QRect(0, 0, 800, 600).contains(report.frame), qPrintable(QStringLiteral("%1x%2").arg(report.frame.width()).arg(report.frame.height())));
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
        const QStringList parts = row.result.mid(3).split(QStringLiteral("；"));
        QCOMPARE(parts.size(), QSet<QString>(parts.begin(), parts.end()).size());
    }
    QVERIFY(!report.undoEnabled);
}

void TestReport::reasons_data()
{
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QString>("reason");

    // What a read-only file gave: one reason twice, the second time for quitting a Word program.
    QTest::newRow("read-only-save") << QStringList{QStringLiteral("保存文档失败：无法保存“/文档/合同.docx”：文件是只读的。"),
                                                   QStringLiteral("退出 Word 程序失败：无法保存“/文档/合同.docx”：文件是只读的。")}
                                    << QStringLiteral("保存文档失败：文件是只读的。");
    // The engine's sentence names the file and the step: the row names the file, the step the action.
    QTest::newRow("damaged-part")
        << QStringList{QStringLiteral("打开文档失败：无法打开“/文档/合同.docx”：文件已损坏，其中的“word/document.xml”不是格式正确的 XML"
                                      "（第 1 行第 17963 列：结束标签 </w:p> 与开始标签 <w:r> 不匹配）。")}
        << QStringLiteral("打开文档失败：文件已损坏，其中的“word/document.xml”不是格式正确的 XML"
                          "（第 1 行第 17963 列：结束标签 </w:p> 与开始标签 <w:r> 不匹配）。");
    QTest::newRow("quitting-only") << QStringList{QStringLiteral("退出 Word 程序失败：磁盘已满。")}
                                   << QStringLiteral("处理文档失败：磁盘已满。");
    QTest::newRow("english-only") << QStringList{QStringLiteral("打开文档失败：Not a zip archive")}
                                  << QStringLiteral("打开文档失败：文件不是有效的 Word 文档（内容不是压缩包）");
    QTest::newRow("english-remark") << QStringList{QStringLiteral("打开文档失败：文件“合同.docx”已损坏（Read error: short read）。")}
                                    << QStringLiteral("打开文档失败：文件已损坏。");
    QTest::newRow("chinese-remark-kept") << QStringList{QStringLiteral("打开文档失败：文件“/文档/合同.docx”是空的（0 字节），不是 Word 文档。")}
                                         << QStringLiteral("打开文档失败：文件是空的（0 字节），不是 Word 文档。");
    QTest::newRow("no-engine") << QStringList{QStringLiteral("无法启动 Word.Application")}
                               << QStringLiteral("无法启动文档处理引擎");
    QTest::newRow("unknown-english") << QStringList{QStringLiteral("保存文档失败：Something odd happened")}
                                     << QStringLiteral("保存文档失败：文件无法处理，可能已损坏");
}

// Each reason once, in Chinese, without the document's path and without a Word program.
void TestReport::reasons()
{
    QFETCH(QStringList, failures);
    QFETCH(QString, reason);
    QCOMPARE(plainReason(failures, QStringLiteral("/文档/合同.docx")), reason);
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
    const QByteArray editedByUser = fileBytes(untouched) + QByteArray("edited");

    QByteArray changedAfterRun;
    QStringList backupFiles;
    QList<QFile::Permissions> backupPermissions;
    bool undoDisabledAfter = false;
    answerer->boxAnswer = QMessageBox::Ok;  // 继续, when the file listed twice is asked about
    runAndReport([&](QDialog *dialog) {
        changedAfterRun = fileBytes(changed);
        const QStringList runs = runFolders();
        if (runs.size() == 1) {
            const QString root = dataHome + QStringLiteral("/VelqorWORD/backups");
            const QString run = root + QLatin1Char('/') + runs.first();
            backupFiles = QDir(run).entryList(QDir::Files, QDir::Name);
            for (const QString &path : {root, run, run + QStringLiteral("/manifest.jsonl"),
                                        run + QLatin1Char('/') + backupFiles.value(0)})
                backupPermissions << QFile::permissions(path);
        }
        QVERIFY(writeBytes(edited, editedByUser));
        QVERIFY(clickUndo(dialog));
        undoDisabledAfter = !readReport(dialog).undoEnabled;
    });

    QVERIFY(changedAfterRun != changedBefore);
    QStringList expectedBackups{QStringLiteral("0001-%1").arg(QFileInfo(listed).fileName()),
                                QStringLiteral("0002-之后编辑.docx")};
    if (listedTwice)
        expectedBackups << QStringLiteral("0004-改.docx");
    expectedBackups << QStringLiteral("manifest.jsonl");
    QCOMPARE(backupFiles, expectedBackups);
    // The copies show the documents' whole content and the manifest their paths: nobody else's to read.
    QCOMPARE(backupPermissions.size(), 4);
    for (const QFile::Permissions permissions : backupPermissions)
        QCOMPARE(int(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther)), 0);
    QCOMPARE(fileBytes(changed), changedBefore);
    QCOMPARE(QFileInfo(listed).isSymLink(), throughLink);
    QCOMPARE(fileBytes(edited), editedByUser);
    QCOMPARE(fileBytes(untouched), untouchedBefore);
    QVERIFY(undoDisabledAfter);

    const ReportContents &report = reports.first();
    QVERIFY2(report.rows.at(0).result.endsWith(QStringLiteral("（已撤销）")), qPrintable(report.rows.at(0).result));
    QVERIFY2(report.rows.at(1).result.endsWith(QStringLiteral("（未撤销：替换之后文件又被修改过）")),
             qPrintable(report.rows.at(1).result));
    QVERIFY2(report.backupNote.startsWith(QStringLiteral("已撤销 1 个文档")), qPrintable(report.backupNote));
    QVERIFY2(report.backupNote.contains(QStringLiteral("之后编辑.docx")), qPrintable(report.backupNote));
}

// One folder per run that changed something, the newest five kept.
void TestReport::lastFiveRunsKept()
{
    const QString path = makeDocument(QStringLiteral("文档.docx"), paragraphs({QStringLiteral("x")}));
    addDocuments({path});
    typePairs({{QStringLiteral("x"), QStringLiteral("xy")}});
    QStringList seen;
    for (int run = 0; run < 7; ++run) {
        runAndReport();
        const QStringList now = runFolders();
        QCOMPARE(now.size(), qMin(run + 1, 5));
        QVERIFY(!seen.contains(now.last()));
        seen << now.last();
    }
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
    QVERIFY2(report.rows.at(0).result.endsWith(QStringLiteral("为免丢失原文档，未作任何修改")), qPrintable(report.rows.at(0).result));
    QVERIFY2(report.backupNote.startsWith(QStringLiteral("未能备份原文档")), qPrintable(report.backupNote));
    QVERIFY(!report.undoEnabled);
    QCOMPARE(ui->pushButton_replace->text(), QStringLiteral("开始替换【替换完成!】"));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
