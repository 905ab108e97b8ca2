// 预览 over a folder mixing .doc and .docx: the .doc documents counted through LibreOffice with
// nothing saved, the counts exactly those of the real run that follows.
#include "officefixtures.h"

#include "app/widget.h"
#include "engine/model/engine.h"
#include "engine/office/legacysupport.h"
#include "engine/office/officepool.h"
#include "support/docxfixture.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/reportreader.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "ui_widget.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestOfficePreview : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain() before it creates the application object, so the headless setup
    // is in place when the GUI platform is chosen.
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void previewCountsTheRun();

private:
    // Holds the sources ("made"), the documents under test ("folder") and the program's data
    // ("data"), and is removed with the test object.
    QTemporaryDir m_temporary;
    QByteArray m_previousData;
};

void TestOfficePreview::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation=false"));
    // Otherwise closing the last visible window could ask the application to quit while the test
    // still runs.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_temporary.isValid());
    if (!legacyDocumentSupportAvailable())
        QSKIP("LibreOffice (Writer) is not installed");
    m_previousData = qgetenv("XDG_DATA_HOME");
    // Set before any Widget exists, so that the program's data, backups included, goes to the
    // temporary folder, where the test looks for it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_temporary.filePath(QStringLiteral("data"))));
    registerWordEngine();
}

void TestOfficePreview::cleanupTestCase()
{
    qputenv("XDG_DATA_HOME", m_previousData);
    OfficePool::global().shutdown();
    // Checked after the shutdown, so an office process of this test that outlives the pool fails
    // the run.
    QCOMPARE(ourOfficeProcesses(::getpid()), QList<qint64>());
}

// Two .doc (one where a pair is found twice in a paragraph, one where nothing is found) and two
// .docx, three pairs: the preview writes nothing and keeps no backup, and every row and count of
// it is the real run's.
void TestOfficePreview::previewCountsTheRun()
{
    // The .fodt sources stay outside "folder", so that it holds just the four documents that the
    // window is to list.
    const QString made = m_temporary.filePath(QStringLiteral("made"));
    const QString folder = m_temporary.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(made) && QDir().mkpath(folder));
    const QList<QPair<QString, QString>> docs{
        {QStringLiteral("合同一"), QStringLiteral("<text:p>甲方：甲方与乙方</text:p><text:p>甲方签字</text:p>")},
        {QStringLiteral("无关"), QStringLiteral("<text:p>无关内容</text:p>")},
    };
    QStringList sources;
    for (const auto &doc : docs) {
        QFile odt(QDir(made).filePath(doc.first + QStringLiteral(".fodt")));
        QVERIFY(odt.open(QIODevice::WriteOnly));
        // The second argument is the page header, given to both documents. 无关 thus has a keyword
        // in its header and none in its body, which makes it the document that must keep its
        // bytes.
        odt.write(flatOdt(doc.second, QStringLiteral("甲方页眉")));
        // The file object ends with each turn of the loop, which closes it and writes out its
        // buffer before LibreOffice reads it below.
        sources << odt.fileName();
    }
    QVERIFY(convertWithLibreOffice(sources, QStringLiteral("doc:MS Word 97"), folder));
    QVERIFY(DocxFixture::write(QDir(folder).filePath(QStringLiteral("新版.docx")),
                               {{QStringLiteral("word/document.xml"),
                                 DocxFixture::document(DocxFixture::paragraph(QStringLiteral("甲方新版，乙方乙方")))}}));
    QVERIFY(DocxFixture::write(QDir(folder).filePath(QStringLiteral("丙.docx")),
                               {{QStringLiteral("word/document.xml"),
                                 DocxFixture::document(DocxFixture::paragraph(QStringLiteral("丙方")))}}));
    // The state before the preview, by file name; both the preview and the real run are judged
    // against it.
    QHash<QString, QByteArray> before;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        before.insert(name, fileBytes(QDir(folder).filePath(name)));
    QCOMPARE(before.size(), 4);

    Widget window;
    Ui::Widget *ui = WidgetProbe(window).ui();
    QVERIFY(showActive(&window));
    ModalAnswerer answerer;
    QList<ReportContents> reports;
    QHash<QString, QByteArray> afterPreview;
    QStringList backupsAfterPreview;
    const QString backups = m_temporary.filePath(QStringLiteral("data/VelqorWORD/backups"));
    // Called once for the preview's report and once for the real run's. The files and backups must
    // be captured before the click on pushButton_startRun, since that click starts the run that
    // changes them.
    answerer.reportAction = [&](QDialog *dialog) {
        reports << readReport(dialog);
        if (reports.size() == 1) {
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                afterPreview.insert(name, fileBytes(QDir(folder).filePath(name)));
            // A backups folder that doesn't exist lists as empty too, so the check below holds in
            // both cases.
            backupsAfterPreview = QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            dialog->findChild<QPushButton *>(QStringLiteral("pushButton_startRun"))->click();
        } else {
            closeReport(dialog);
        }
    };
    // Queued before the click, because the click opens the dialog that this answers.
    answerer.queueFileDialog(FileDialogActions::chooseFolder(folder));
    QTest::mouseClick(ui->pushButton_list1_Adds, Qt::LeftButton);
    QCOMPARE(WidgetProbe(window).fileList1().size(), 4);
    // No replacement contains a keyword of another pair (委托方 holds neither 乙方 nor 丙方), so the
    // counts don't depend on text written by an earlier pair.
    const QList<QPair<QString, QString>> pairs{{QStringLiteral("甲方"), QStringLiteral("委托方")},
                                               {QStringLiteral("乙方"), QStringLiteral("受托方")},
                                               {QStringLiteral("丙方"), QStringLiteral("第三方")}};
    for (int row = 0; row < pairs.size(); ++row) {
        QVERIFY(typeIntoCell(ui->tableWidget_key, row, 0, pairs.at(row).first));
        QVERIFY(typeIntoCell(ui->tableWidget_key, row, 1, pairs.at(row).second));
    }
    QVERIFY(activate(&window));
    QTest::mouseClick(ui->pushButton_preview, Qt::LeftButton);
    // Waits up to five minutes, as both the preview and the real run go through LibreOffice. The
    // second report appears only because the first one's handler starts the run.
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 300000);
    // The second report is recorded before its dialog is closed, so its arrival alone doesn't mean
    // that the run and its windows are finished.
    QTRY_VERIFY(!WidgetProbe(window).running() && !QApplication::activeModalWidget());
    QCOMPARE(answerer.unexpected, 0);

    const ReportContents &preview = reports.at(0);
    const ReportContents &real = reports.at(1);
    // 合同一.doc: 甲方 3, 乙方 1; 新版.docx: 甲方 1, 乙方 2; 丙.docx: 丙方 1.
    QCOMPARE(preview.title, QStringLiteral("预览：将替换 8 处"));
    // Compares names as well as bytes, so a file added to or missing from the folder fails here
    // too.
    QCOMPARE(afterPreview, before);
    QCOMPARE(backupsAfterPreview, QStringList());
    // The two .doc documents' headers (甲方页眉) are counted, not replaced.
    QVERIFY2(real.summary.contains(QStringLiteral("共替换 8 处。另有 2 处在页眉页脚等处，未替换")), qPrintable(real.summary));
    QCOMPARE(real.rows.size(), 4);
    for (int i = 0; i < real.rows.size(); ++i) {
        // Rows are paired by position: the preview must list the documents in the same order as
        // the real run, not just with equal counts.
        QCOMPARE(preview.rows.at(i).document, real.rows.at(i).document);
        QCOMPARE(preview.rows.at(i).result, real.rows.at(i).result);
        QCOMPARE(preview.rows.at(i).keywords, real.rows.at(i).keywords);
    }
    QCOMPARE(fileBytes(QDir(folder).filePath(QStringLiteral("无关.doc"))), before.value(QStringLiteral("无关.doc")));
    // Shows that the run really wrote to a .doc; equal reports alone would not prove it.
    QVERIFY(fileBytes(QDir(folder).filePath(QStringLiteral("合同一.doc"))) != before.value(QStringLiteral("合同一.doc")));
}

QTEST_MAIN(TestOfficePreview)
#include "tst_officepreview.moc"
