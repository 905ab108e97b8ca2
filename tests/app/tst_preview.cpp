// 预览 through the real window with the built-in engine: the same run with nothing written and no
// backup, its report titled as a preview; from it the real run starts and counts exactly as much.
#include "app/widget.h"
#include "engine/model/engine.h"
#include "support/docxfixture.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/reportreader.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each text becomes a paragraph of its own in one document body; makeDocuments() stores the result
// as word/document.xml.
QByteArray paragraphs(const QStringList &texts)
{
    QByteArray body;
    for (const QString &text : texts)
        body += DocxFixture::paragraph(text);
    return DocxFixture::document(body);
}

} // namespace

// Each test gets a fresh window, data folder and set of documents. The test queues file choices
// and types pairs, then clicks the preview button; from there the reports drive it, as answerer
// hands each report dialog to the current reportAction, which reads it and either starts the real
// run or closes it.
class TestPreview : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void previewThenRun_data();
    void previewThenRun();
    void backToEdit();

private:
    QStringList makeDocuments();
    QStringList runFolders() const;

    QTemporaryDir temporary;
    QByteArray previousData;
    // Where XDG_DATA_HOME points during the current round; runFolders() looks for backups under
    // it.
    QString dataHome;
    // Raised once in init() and used for both data and document folders, so round 2 works in data2
    // and docs2 and can't count backups left by round 1.
    int round = 0;
};

void TestPreview::initTestCase()
{
    QVERIFY(temporary.isValid());
    // Read before init() first overrides the variable, so that cleanupTestCase() can put it back.
    previousData = qgetenv("XDG_DATA_HOME");
    // Windows are closed between tests and while a test is still waiting; by default the last one
    // to close would ask the application to quit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestPreview::cleanupTestCase()
{
    qputenv("XDG_DATA_HOME", previousData);
}

void TestPreview::init()
{
    dataHome = temporary.filePath(QStringLiteral("data%1").arg(++round));
    QVERIFY(QDir().mkpath(dataHome));
    // Set before the window opens, so that what the window and its runs keep goes to this round's
    // folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    registerWordEngine();
    QVERIFY(openWindow());
}

void TestPreview::cleanup()
{
    // The action set by a test refers to that test's local variables, which are gone by now. This
    // one holds no references, so a report that appears late can still be closed.
    answerer->reportAction = [](QDialog *dialog) { closeReport(dialog); };
    // A test that failed early may leave a run going; the window is closed after that run has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(!WidgetProbe(*window).running(), 120000);
    closeWindow();
}

QStringList TestPreview::makeDocuments()
{
    const QString folder = temporary.filePath(QStringLiteral("docs%1").arg(round));
    QDir().mkpath(folder);
    // These texts give the counts expected later. The first document has 甲方 twice and 乙方 once, the
    // second has neither, and the third has 甲方 twice and 乙方 once: 3 + 0 + 3 = 6 places in two of
    // three documents.
    const QList<QPair<QString, QStringList>> documents{
        {QStringLiteral("合同.docx"), {QStringLiteral("甲方与甲方"), QStringLiteral("乙方签字")}},
        {QStringLiteral("无关.docx"), {QStringLiteral("无关内容")}},
        {QStringLiteral("信.docx"), {QStringLiteral("致甲方：乙方甲方")}},
    };
    QStringList paths;
    for (const auto &document : documents) {
        const QString path = QDir(folder).filePath(document.first);
        // A document that can't be written is left out of the list, which the size check in
        // previewThenRun() turns into a failure.
        if (DocxFixture::write(path, {{QStringLiteral("word/document.xml"), paragraphs(document.second)}}))
            paths << path;
    }
    return paths;
}

QStringList TestPreview::runFolders() const
{
    // A backups folder that doesn't exist gives an empty list, so "no backup" needs no separate
    // case.
    return QDir(dataHome + QStringLiteral("/VelqorWORD/backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

void TestPreview::previewThenRun_data()
{
    // 0 fills the pair table shared by all documents, 1 the matrix with its own values for each
    // document.
    QTest::addColumn<int>("mode");
    QTest::newRow("same-pairs") << 0;
    QTest::newRow("per-document") << 1;
}

// The preview's every row and count is the real run's, and the preview changed no byte and kept
// no backup; its 开始替换 starts that real run.
void TestPreview::previewThenRun()
{
    QFETCH(int, mode);
    const QStringList documents = makeDocuments();
    QCOMPARE(documents.size(), 3);
    if (mode == 0) {
        // One dialog for each file fixes the order of the list, which the checks by index at the
        // end depend on.
        for (const QString &path : documents) {
            answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
            QTest::mouseClick(ui->pushButton_list1_Add, Qt::LeftButton);
        }
        QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 0, QStringLiteral("甲方")));
        QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 1, QStringLiteral("委托方")));
        QVERIFY(typeIntoCell(ui->tableWidget_key, 1, 0, QStringLiteral("乙方")));
        QVERIFY(typeIntoCell(ui->tableWidget_key, 1, 1, QStringLiteral("受托方")));
        // 丙方 occurs in no document, so this pair adds nothing to the six places.
        QVERIFY(typeIntoCell(ui->tableWidget_key, 2, 0, QStringLiteral("丙方")));
        QVERIFY(typeIntoCell(ui->tableWidget_key, 2, 1, QStringLiteral("无")));
    } else {
        clickTab(ui->tabWidget, 1);
        for (const QString &path : documents) {
            answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
            QTest::mouseClick(ui->pushButton_list2_Add, Qt::LeftButton);
        }
        // Both keywords go in before any value, because a value in row 1 is refused while the
        // keyword of row 0 is empty.
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 0, QStringLiteral("甲方")));
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 1, 0, QStringLiteral("乙方")));
        // Column 1 belongs to the first document. The values differ from one document to the next
        // but the keywords don't, so this mode also expects six places.
        for (int column = 1; column <= 3; ++column) {
            QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, column, QStringLiteral("张%1").arg(column)));
            QVERIFY(typeIntoCell(ui->tableWidget_list2, 1, column, QStringLiteral("李%1").arg(column)));
        }
    }
    QHash<QString, QByteArray> before;
    for (const QString &path : documents)
        before.insert(path, fileBytes(path));

    QList<ReportContents> reports;
    QHash<QString, QByteArray> afterPreview;
    QStringList foldersAfterPreview;
    // Called once for each report. It captures local variables by reference, so it must not
    // outlive this function; cleanup() replaces it.
    answerer->reportAction = [&](QDialog *dialog) {
        reports << readReport(dialog);
        // The report was appended just above, so a size of 1 means the preview. Bytes and backup
        // folders are recorded before the start button is clicked, as the real run changes both.
        if (reports.size() == 1) {
            for (const QString &path : documents)
                afterPreview.insert(path, fileBytes(path));
            foldersAfterPreview = runFolders();
            auto *start = dialog->findChild<QPushButton *>(QStringLiteral("pushButton_startRun"));
            QVERIFY(start);
            start->click();
        } else {
            closeReport(dialog);
        }
    };
    QVERIFY(activate(window));
    QTest::mouseClick(ui->pushButton_preview, Qt::LeftButton);
    // The click returns before the work is done, so the test waits for the second report, for up
    // to two minutes.
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 120000);
    // The second report is counted before it is closed, so its closing needs a wait of its own.
    QTRY_VERIFY(!QApplication::activeModalWidget());

    const ReportContents &preview = reports.at(0);
    const ReportContents &real = reports.at(1);
    QCOMPARE(preview.title, QStringLiteral("预览：将替换 6 处"));
    QVERIFY2(preview.summary.startsWith(QStringLiteral("预览：将替换 6 处：共 3 个文档，将修改 2 个，未找到关键字 1 个")),
             qPrintable(preview.summary));
    // Compares path and content of all three documents at once.
    QCOMPARE(afterPreview, before);
    QCOMPARE(foldersAfterPreview, QStringList());
    QCOMPARE(real.title, QStringLiteral("替换结果"));
    QVERIFY2(real.summary.endsWith(QStringLiteral("共替换 6 处。")), qPrintable(real.summary));
    // Checked before the loop, which uses one index for both lists.
    QCOMPARE(real.rows.size(), preview.rows.size());
    for (int i = 0; i < real.rows.size(); ++i) {
        QCOMPARE(preview.rows.at(i).document, real.rows.at(i).document);
        QCOMPARE(preview.rows.at(i).result, real.rows.at(i).result);
        QCOMPARE(preview.rows.at(i).keywords, real.rows.at(i).keywords);
    }
    // The real run made one backup folder; the preview had left none.
    QCOMPARE(runFolders().size(), 1);
    QVERIFY(fileBytes(documents.at(0)) != before.value(documents.at(0)));
    // The document without keywords keeps its bytes even after the real run.
    QCOMPARE(fileBytes(documents.at(1)), before.value(documents.at(1)));
    QCOMPARE(ui->pushButton_replace->text(), QStringLiteral("开始替换【替换完成!】"));
}

// 返回修改 closes the preview and leaves the window as it was: nothing run, the pairs to edit.
void TestPreview::backToEdit()
{
    const QStringList documents = makeDocuments();
    answerer->queueFileDialog(FileDialogActions::chooseFiles({documents.first()}));
    QTest::mouseClick(ui->pushButton_list1_Add, Qt::LeftButton);
    QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 0, QStringLiteral("甲方")));
    QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 1, QStringLiteral("委托方")));
    const QByteArray before = fileBytes(documents.first());
    int seen = 0;
    answerer->reportAction = [&seen](QDialog *dialog) {
        ++seen;
        // One pair and one document: 甲方 occurs twice in the first document.
        QCOMPARE(readReport(dialog).title, QStringLiteral("预览：将替换 2 处"));
        closeReport(dialog);
    };
    QVERIFY(activate(window));
    QTest::mouseClick(ui->pushButton_preview, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(seen, 1, 120000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Keeps the event loop going a little longer, so that a run or second report started by
    // closing the preview would show up in the checks that follow.
    QTest::qWait(50);
    QCOMPARE(seen, 1);
    QVERIFY(!WidgetProbe(*window).running());
    QCOMPARE(fileBytes(documents.first()), before);
    // The plain label, without the completion note that a real run adds.
    QCOMPARE(ui->pushButton_replace->text(), QStringLiteral("开始替换"));
    QVERIFY(ui->pushButton_replace->isEnabled());
    QVERIFY(ui->pushButton_preview->isEnabled());
    QVERIFY(ui->pushButton_history->isEnabled());
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
