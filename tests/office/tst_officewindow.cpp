// The window's run over a folder that mixes .doc and .docx: the .doc documents go to LibreOffice,
// the .docx to the built-in engine, the refused ones stay as they were. Results are checked on disk.
#include "officefixtures.h"

#include "app/widget.h"
#include "engine/model/engine.h"
#include "engine/office/legacyformat.h"
#include "engine/office/legacysupport.h"
#include "engine/office/officepool.h"
#include "support/corpus.h"
#include "support/documenttext.h"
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
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty bytes, the same as a file with nothing in it.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test drives a real window through clicks, typing and a folder dialog, waits for the run to
// end, and then judges the documents on disk. The tests use separate subfolders of the one
// temporary directory, so neither finds the other's documents when it adds its folder.
class TestOfficeWindow : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the application object, which is the last moment
    // to settle anything the application reads as it starts.
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mixedFolder();
    void officeStartShownWhileDocxGoOn();

private:
    QTemporaryDir m_temporary;
};

void TestOfficeWindow::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation=false"));
    // Each test closes dialogs and destroys its own window; without this the last one to close
    // could ask the application to quit while tests are still to run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_temporary.isValid());
    // A skip here skips every test of the class, the .docx parts included, since both folders need
    // LibreOffice to make their .doc files.
    if (!legacyDocumentSupportAvailable())
        QSKIP("LibreOffice (Writer) is not installed");
    registerWordEngine();
}

void TestOfficeWindow::cleanupTestCase()
{
    OfficePool::global().shutdown();
    // Asked only after the shutdown, because an office still held by the pool would be listed as a
    // process of ours.
    QCOMPARE(ourOfficeProcesses(::getpid()), QList<qint64>());
}

void TestOfficeWindow::mixedFolder()
{
    const QString made = m_temporary.filePath(QStringLiteral("made"));
    const QString folder = m_temporary.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(made) && QDir().mkpath(folder));
    // Each body carries its own name, so a result written to the wrong document would show. The
    // header holds the keyword too, but the texts compared at the end are those of the body alone.
    for (const char *name : {"合同一", "合同二"}) {
        QFile odt(QDir(made).filePath(QString::fromUtf8(name) + QStringLiteral(".fodt")));
        QVERIFY(odt.open(QIODevice::WriteOnly));
        odt.write(flatOdt(QStringLiteral("<text:p>甲方：%1</text:p><text:p>甲方签字</text:p>").arg(QString::fromUtf8(name)),
                          QStringLiteral("甲方页眉")));
    }
    // The sources stay in their own directory and only the .doc files land in the chosen folder,
    // which keeps the document counts below exact.
    QVERIFY(convertWithLibreOffice({QDir(made).filePath(QStringLiteral("合同一.fodt")),
                                    QDir(made).filePath(QStringLiteral("合同二.fodt"))},
                                   QStringLiteral("doc:MS Word 97"), folder));
    const QString firstDoc = QDir(folder).filePath(QStringLiteral("合同一.doc"));
    const QString secondDoc = QDir(folder).filePath(QStringLiteral("合同二.doc"));
    const QString docx = QDir(folder).filePath(QStringLiteral("新版.docx"));
    QVERIFY(DocxFixture::write(docx, {{QStringLiteral("word/document.xml"),
                                       DocxFixture::document(DocxFixture::paragraph(QStringLiteral("甲方新版")))}}));
    // A .docx under a .doc name goes to the built-in engine all the same.
    const QString docxNamedDoc = QDir(folder).filePath(QStringLiteral("改名.doc"));
    QVERIFY(QFile::copy(docx, docxNamedDoc));
    QStringList refused;
    // The refused documents come from an optional corpus. Without it the list stays empty, the
    // expected count is 4 instead of 6, and the loops over it do nothing.
    if (!corpusDir().isEmpty()) {
        for (const char *name : {"poi-password_password_cryptoapi.doc", "poi-Word95.doc"}) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(name));
            QVERIFY(QFile::copy(QDir(corpusDir()).filePath(QString::fromLatin1(name)), path));
            refused << path;
        }
    }
    // Taken before the window exists, so that the later comparison is with bytes no run has
    // touched.
    QHash<QString, QByteArray> refusedBytes;
    for (const QString &path : refused)
        refusedBytes.insert(path, fileBytes(path));

    Widget window;
    Ui::Widget *ui = WidgetProbe(window).ui();
    QVERIFY(showActive(&window));
    ModalAnswerer answerer;
    ReportContents report;
    // The contents are copied out before the dialog closes, because the checks on them come after
    // it has gone.
    answerer.reportAction = [&report](QDialog *dialog) {
        report = readReport(dialog);
        closeReport(dialog);
    };
    // The answer has to be waiting before the click, which opens the dialog. No pending action
    // afterwards proves that the dialog was really shown and answered.
    answerer.queueFileDialog(FileDialogActions::chooseFolder(folder));
    QTest::mouseClick(ui->pushButton_list1_Adds, Qt::LeftButton);
    QCOMPARE(answerer.pendingFileDialogActions(), 0);
    QCOMPARE(WidgetProbe(window).fileList1().size(), 4 + refused.size());
    QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 0, QStringLiteral("甲方")));
    QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 1, QStringLiteral("委托方")));
    QVERIFY(activate(&window));
    QTest::mouseClick(ui->pushButton_replace, Qt::LeftButton);
    // Five minutes at most, as the run includes LibreOffice's work. Both conditions must hold: the
    // run is over and the button can be used again.
    QTRY_VERIFY_WITH_TIMEOUT(!WidgetProbe(window).running() && ui->pushButton_replace->isEnabled(), 300000);
    QCOMPARE(ui->pushButton_replace->text(), QStringLiteral("开始替换【替换完成!】"));
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // The report lists every document; the refused ones failed, and only they.
    QVERIFY(report.found);
    // File names are unique within the folder, so a document missing from the report leaves this
    // map short.
    QHash<QString, QString> results;
    for (const ReportRow &row : report.rows)
        results.insert(row.document, row.result);
    QCOMPARE(results.size(), 4 + refused.size());
    for (const QString &path : refused) {
        const QString result = results.value(QFileInfo(path).fileName());
        QVERIFY2(result.startsWith(QStringLiteral("失败")), qPrintable(result));
        QCOMPARE(fileBytes(path), refusedBytes.value(path));
    }
    for (const QString &path : {firstDoc, secondDoc, docx, docxNamedDoc}) {
        const QString result = results.value(QFileInfo(path).fileName());
        QVERIFY2(result.startsWith(QStringLiteral("已替换")), qPrintable(result));
    }

    // The replaced files must still be Word 97 binaries, not some other format saved under the
    // .doc name.
    for (const QString &path : {firstDoc, secondDoc})
        QCOMPARE(int(wordBinaryFormat(fileBytes(path)).kind), int(WordBinaryFormat::Word97));
    OfficePool::global().shutdown();  // read back through a fresh office
    QCOMPARE(documentText(firstDoc), QStringLiteral("委托方：合同一\r委托方签字\r"));
    QCOMPARE(documentText(secondDoc), QStringLiteral("委托方：合同二\r委托方签字\r"));
    QCOMPARE(documentText(docx), QStringLiteral("委托方新版\r"));
    QCOMPARE(documentText(docxNamedDoc), QStringLiteral("委托方新版\r"));
    // "PK" opens every ordinary zip package: the renamed document was saved as the .docx it is,
    // not turned into a binary .doc to suit its name.
    QVERIFY(fileBytes(docxNamedDoc).startsWith("PK"));
}

// Regression: while the office started for the first .doc the count stood still, and the .docx
// documents behind waited for it. The window now says the office is starting, and the .docx
// documents are done meanwhile.
void TestOfficeWindow::officeStartShownWhileDocxGoOn()
{
    const QString made = m_temporary.filePath(QStringLiteral("made2"));
    const QString folder = m_temporary.filePath(QStringLiteral("folder2"));
    QVERIFY(QDir().mkpath(made) && QDir().mkpath(folder));
    for (const char *name : {"a1", "a2"}) {
        QFile odt(QDir(made).filePath(QString::fromLatin1(name) + QStringLiteral(".fodt")));
        QVERIFY(odt.open(QIODevice::WriteOnly));
        odt.write(flatOdt(QStringLiteral("<text:p>甲方</text:p>")));
    }
    QVERIFY(convertWithLibreOffice({QDir(made).filePath(QStringLiteral("a1.fodt")), QDir(made).filePath(QStringLiteral("a2.fodt"))},
                                   QStringLiteral("doc:MS Word 97"), folder));
    const QStringList docx{QStringLiteral("b1.docx"), QStringLiteral("b2.docx"), QStringLiteral("b3.docx"),
                           QStringLiteral("b4.docx")};
    for (const QString &name : docx)
        QVERIFY(DocxFixture::write(QDir(folder).filePath(name),
                                   {{QStringLiteral("word/document.xml"),
                                     DocxFixture::document(DocxFixture::paragraph(QStringLiteral("甲方")))}}));
    // No office runs yet: the run's first .doc starts one.
    OfficePool::global().shutdown();

    Widget window;
    Ui::Widget *ui = WidgetProbe(window).ui();
    QVERIFY(showActive(&window));
    // The callback refers to the local window, so it is taken off again below while that window
    // still exists.
    watchOfficeStarts([&window](bool starting) { window.showOfficeStarting(starting); });
    ModalAnswerer answerer;
    answerer.queueFileDialog(FileDialogActions::chooseFolder(folder));
    QTest::mouseClick(ui->pushButton_list1_Adds, Qt::LeftButton);
    QCOMPARE(WidgetProbe(window).fileList1().size(), 6);
    QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 0, QStringLiteral("甲方")));
    QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 1, QStringLiteral("委托方")));

    const QString starting = QStringLiteral("正在启动 LibreOffice…");
    QStringList texts;
    int docxDoneWhileStarting = 0;
    QTimer poll;
    // Keeps each change of the button's text in order, and while the office is starting counts the
    // finished .docx documents. The highest count wins: readings of 0, 2 and 4 leave 4.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString text = ui->pushButton_replace->text();
        if (texts.isEmpty() || texts.last() != text)
            texts << text;
        if (text != starting)
            return;
        int done = 0;
        for (const DocumentOutcome &outcome : WidgetProbe(window).runOutcomes())
            done += outcome.path.endsWith(QLatin1String(".docx")) && outcome.state == DocumentOutcome::Done ? 1 : 0;
        docxDoneWhileStarting = qMax(docxDoneWhileStarting, done);
    });
    // With an interval of 0 it fires on every pass of the event loop. It starts before the click
    // so that a short-lived text is not missed.
    poll.start(0);
    QVERIFY(activate(&window));
    QTest::mouseClick(ui->pushButton_replace, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!WidgetProbe(window).running() && ui->pushButton_replace->isEnabled(), 300000);
    poll.stop();
    watchOfficeStarts(nullptr);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QVERIFY2(texts.contains(starting), qPrintable(texts.join(QLatin1Char('|'))));
    // All four must be done before the starting text goes away, so this relies on small documents
    // taking less time than an office start.
    QCOMPARE(docxDoneWhileStarting, docx.size());
    QCOMPARE(ui->pushButton_replace->text(), QStringLiteral("开始替换【替换完成!】"));
    // As in the other test, the .doc files are read back through a fresh office, not the one that
    // wrote them.
    OfficePool::global().shutdown();
    for (const QString &name : docx + QStringList{QStringLiteral("a1.doc"), QStringLiteral("a2.doc")})
        QCOMPARE(documentText(QDir(folder).filePath(name)), QStringLiteral("委托方\r"));
}

// Windows need a full QApplication, which the guiless variant of this macro does not create.
QTEST_MAIN(TestOfficeWindow)
#include "tst_officewindow.moc"
