// The check box that takes headers, footers, notes, comments and text boxes into a run: what the
// run changes with it off and on, what the report says of the places left, and that the choice
// is remembered.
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

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray headerNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The text goes in unescaped, so it must hold no ampersands or angle brackets.
QByteArray paragraph(const char *text)
{
    return QByteArray("<w:p><w:r><w:t>") + text + "</w:t></w:r></w:p>";
}

// "甲方" once in the body, in the header twice and in the footer once.
bool writeLetterhead(const QString &path)
{
    // One hit in the body, two in the header and one in the footer make the 1, 3 and 4 that run()
    // expects.
    return DocxFixture::write(
        path, {{QStringLiteral("word/document.xml"),
                DocxFixture::document(paragraph("甲方签字") + "<w:sectPr><w:headerReference w:type=\"default\" "
                                                              "r:id=\"rId_header1\"/><w:footerReference "
                                                              "w:type=\"default\" r:id=\"rId_footer1\"/></w:sectPr>")},
               {QStringLiteral("word/header1.xml"),
                "<w:hdr " + headerNs + '>' + paragraph("甲方公司") + paragraph("联系甲方") + "</w:hdr>"},
               {QStringLiteral("word/footer1.xml"), "<w:ftr " + headerNs + '>' + paragraph("甲方地址") + "</w:ftr>"}});
}

QSettings programSettings()
{
    // QSettings cannot be copied; returning it by value works because the object is built directly
    // in the caller. A temporary one writes its pending changes when it is destroyed, at the end
    // of the calling statement.
    return QSettings(QStringLiteral("VelqorWORD"), QStringLiteral("VelqorWORD"));
}

} // namespace

// init() opens a fresh window and cleanup() closes it around each test function, and around each
// data row of run(). The settings file and the temporary directory carry over from one to the
// next.
class TestStoryScope : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checkBox();
    void run_data();
    void run();

private:
    QTemporaryDir temporary;
};

void TestStoryScope::initTestCase()
{
    QVERIFY(temporary.isValid());
    // Both variables must be set before the first window or QSettings object, since QSettings
    // settles its user directory on Unix at first use. This keeps the tests away from the user's
    // own settings.
    qputenv("XDG_DATA_HOME", QFile::encodeName(temporary.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temporary.filePath(QStringLiteral("config"))));
    registerWordEngine();
}

void TestStoryScope::init()
{
    QVERIFY(openWindow());
}

void TestStoryScope::cleanup()
{
    // The action holds references to locals of run(), which are gone by now. It is dropped before
    // the wait below, because that wait processes events and a late report would call it.
    if (answerer)
        answerer->reportAction = nullptr;
    // A run left going by a failed check gets up to two minutes to end before the window is
    // closed.
    if (window)
        QTRY_VERIFY_WITH_TIMEOUT(!WidgetProbe(*window).running(), 120000);
    closeWindow();
}

// Off the first time; a window opened later shows what the user chose last.
void TestStoryScope::checkBox()
{
    QCheckBox *box = ui->checkBox_allStories;
    QCOMPARE(box->text(), QStringLiteral("同时替换页眉页脚、脚注尾注、批注和文本框"));
    // init() has already opened a window, so the stored choice is removed and the window opened
    // anew to show the default.
    programSettings().remove(QStringLiteral("search/allStories"));
    closeWindow();
    QVERIFY(openWindow());
    QVERIFY(!ui->checkBox_allStories->isChecked());
    // A check box takes clicks on its indicator and text alone, so the point lies near the left
    // edge; the middle could fall beside the text in a stretched box.
    QTest::mouseClick(ui->checkBox_allStories, Qt::LeftButton, {}, QPoint(8, ui->checkBox_allStories->height() / 2));
    QVERIFY(ui->checkBox_allStories->isChecked());
    // Read while the window is still open: the choice is stored at the click, not at closing.
    QCOMPARE(programSettings().value(QStringLiteral("search/allStories")).toBool(), true);
    closeWindow();
    QVERIFY(openWindow());
    QVERIFY(ui->checkBox_allStories->isChecked());
    QTest::mouseClick(ui->checkBox_allStories, Qt::LeftButton, {}, QPoint(8, ui->checkBox_allStories->height() / 2));
    closeWindow();
    QVERIFY(openWindow());
    QVERIFY(!ui->checkBox_allStories->isChecked());
}

void TestStoryScope::run_data()
{
    QTest::addColumn<bool>("allStories");
    QTest::addColumn<int>("mode");
    QTest::newRow("off-mode-1") << false << 1;
    QTest::newRow("on-mode-1") << true << 1;
    QTest::newRow("off-mode-2") << false << 2;
    QTest::newRow("on-mode-2") << true << 2;
}

void TestStoryScope::run()
{
    QFETCH(bool, allStories);
    QFETCH(int, mode);
    // The tag names the folder, so a document changed by one row is not the input of the next.
    QDir folder(temporary.filePath(QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString path = folder.filePath(QStringLiteral("信头.docx"));
    QVERIFY(writeLetterhead(path));
    ui->checkBox_allStories->setChecked(allStories);

    if (mode == 1) {
        answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
        QTest::mouseClick(ui->pushButton_list1_Add, Qt::LeftButton);
        QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 0, QStringLiteral("甲方")));
        QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 1, QStringLiteral("乙方")));
    } else {
        clickTab(ui->tabWidget, 1);
        answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
        QTest::mouseClick(ui->pushButton_list2_Add, Qt::LeftButton);
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 0, QStringLiteral("甲方")));
        // Column 1 belongs to the added document: this table starts with its keyword column alone,
        // so the file must be added before a replacement can be typed.
        QVERIFY(typeIntoCell(ui->tableWidget_list2, 0, 1, QStringLiteral("乙方")));
    }
    QList<ReportContents> reports;
    answerer->reportAction = [&](QDialog *dialog) {
        reports << readReport(dialog);
        closeReport(dialog);
    };
    QVERIFY(activate(window));
    QTest::mouseClick(ui->pushButton_replace, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!WidgetProbe(*window).running() && ui->pushButton_replace->isEnabled(), 120000);
    QTRY_COMPARE(reports.size(), 1);

    const ReportContents report = reports.first();
    QCOMPARE(report.rows.size(), 1);
    const QVector<DocumentOutcome> &outcomes = WidgetProbe(*window).runOutcomes();
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.first().keywords.size(), 1);
    const KeywordResult k = outcomes.first().keywords.first();
    if (allStories) {
        QCOMPARE(k.count, 4);
        QCOMPARE(k.elsewhere, 0);
        QCOMPARE(report.rows.first().result, QStringLiteral("已替换 4 处"));
        QVERIFY2(report.rows.first().keywords.first().contains(QStringLiteral("（正文 1 处，页眉页脚 3 处）")),
                 qPrintable(report.rows.first().keywords.first()));
        QVERIFY(report.summary.contains(QStringLiteral("共替换 4 处")));
        QVERIFY(!report.summary.contains(QStringLiteral("另有")));
    } else {
        // The 3 places outside the body are counted but left as they are, and the summary also
        // names the box to tick.
        QCOMPARE(k.count, 1);
        QCOMPARE(k.elsewhere, 3);
        QCOMPARE(report.rows.first().result, QStringLiteral("已替换 1 处；另有 3 处在页眉页脚等处，未替换"));
        QVERIFY2(report.summary.contains(QStringLiteral("另有 3 处在页眉页脚等处，未替换（勾选“同时替换页眉页脚、脚注尾注、批注和文本框”")),
                 qPrintable(report.summary));
    }
}

QTEST_MAIN(TestStoryScope)
#include "tst_storyscope.moc"
