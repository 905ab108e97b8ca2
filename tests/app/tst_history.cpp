// 替换记录 through the real window with the built-in engine: six runs, five kept and listed, each
// report shown again from its folder, and the undo of an older run that leaves alone what a newer
// run changed again.
#include "app/historydialog.h"
#include "app/widget.h"
#include "engine/model/engine.h"
#include "support/documenttext.h"
#include "support/docxfixture.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/reportreader.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Makes the XML of a document body with one paragraph per text, in list order, ready to be stored
// as word/document.xml.
QByteArray paragraphs(const QStringList &texts)
{
    QByteArray body;
    for (const QString &text : texts)
        body += DocxFixture::paragraph(text);
    return DocxFixture::document(body);
}

} // namespace

// Each test starts with a fresh window from WindowFixture, which also supplies ui and answerer.
// runWith() carries out one replacement from typing to closed report, openHistory() brings up the
// list of past runs, and the test compares the two along with the files on disk.
class TestHistory : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void sixRunsFiveKept();

private:
    // Types the one pair, presses 开始替换 and waits for the report, which is read and closed.
    ReportContents runWith(const QString &keyword, const QString &replacement);
    HistoryDialog *openHistory();

    QTemporaryDir temporary;
    QByteArray previousData;
    QString dataHome;
};

void TestHistory::initTestCase()
{
    QVERIFY(temporary.isValid());
    previousData = qgetenv("XDG_DATA_HOME");
    // Otherwise closing the last visible window would ask the application to quit and could end
    // event loops that the test still needs.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestHistory::cleanupTestCase()
{
    qputenv("XDG_DATA_HOME", previousData);
}

void TestHistory::init()
{
    dataHome = temporary.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(dataHome));
    // Set before the window opens, so that the backups go under the temporary folder and not into
    // the user's own data; the test later looks for this path in the history dialog.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    registerWordEngine();
    QVERIFY(openWindow());
    // The test works the history dialog itself, so the answerer must leave it open.
    answerer->leftToTest << QStringLiteral("dialog_history");
}

void TestHistory::cleanup()
{
    // A test that failed halfway may have left a run going, and the action it installed refers to
    // a local that no longer exists. This one replaces it first, so a late report is closed
    // without touching that local, and the window is closed only when the run has ended.
    answerer->reportAction = [](QDialog *dialog) { closeReport(dialog); };
    QTRY_VERIFY_WITH_TIMEOUT(!WidgetProbe(*window).running(), 120000);
    closeWindow();
}

ReportContents TestHistory::runWith(const QString &keyword, const QString &replacement)
{
    ReportContents report;
    // QVERIFY and QTRY_VERIFY leave with a bare return, which a function returning a value cannot
    // hold. In this void lambda a failure skips the remaining steps, and the report is returned as
    // far as it was filled.
    [&] {
        // Row 0 is overwritten on each call, so a run has just the one pair.
        QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 0, keyword));
        QVERIFY(typeIntoCell(ui->tableWidget_key, 0, 1, replacement));
        answerer->reportAction = [&report](QDialog *dialog) {
            report = readReport(dialog);
            closeReport(dialog);
        };
        QVERIFY(activate(window));
        QTest::mouseClick(ui->pushButton_replace, Qt::LeftButton);
        // The action fills report from the event loop that this wait keeps turning, up to two
        // minutes.
        QTRY_VERIFY_WITH_TIMEOUT(report.found, 120000);
        // found is set before the report closes; typing the next pair while it is still up would
        // be blocked by the modal dialog.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }();
    return report;
}

HistoryDialog *TestHistory::openHistory()
{
    QTest::mouseClick(ui->pushButton_history, Qt::LeftButton);
    // Looked up straight after the click, so the dialog must already be open and must not hold the
    // click until it closes. The result is null if it did not open, which the caller checks.
    return window->findChild<HistoryDialog *>(QStringLiteral("dialog_history"));
}

// Documents a, b, c; six runs, one pair each. The fourth changes all three, the fifth changes a
// and b again, the sixth a once more. Five runs are listed, newest first, each with its report as
// it was shown; undoing the fourth (third in the list) asks once, puts c back and names a and b,
// whose files keep the newer runs' work.
void TestHistory::sixRunsFiveKept()
{
    const QString folder = temporary.filePath(QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(folder));
    const QString a = QDir(folder).filePath(QStringLiteral("甲.docx"));
    const QString b = QDir(folder).filePath(QStringLiteral("乙.docx"));
    const QString c = QDir(folder).filePath(QStringLiteral("丙.docx"));
    // The letters decide which run changes which file: p and r occur in all three, s in a and b,
    // and q, u and t in a alone.
    QVERIFY(DocxFixture::write(a, {{QStringLiteral("word/document.xml"), paragraphs({QStringLiteral("p q r s t u")})}}));
    QVERIFY(DocxFixture::write(b, {{QStringLiteral("word/document.xml"), paragraphs({QStringLiteral("p r s")})}}));
    QVERIFY(DocxFixture::write(c, {{QStringLiteral("word/document.xml"), paragraphs({QStringLiteral("p r")})}}));
    for (const QString &path : {a, b, c}) {
        // One file per dialog, with the answer queued before the click that opens it.
        answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
        QTest::mouseClick(ui->pushButton_list1_Add, Qt::LeftButton);
    }

    const QList<QPair<QString, QString>> pairs{{"p", "P"}, {"q", "Q"}, {"u", "U"}, {"r", "R"}, {"s", "S"}, {"t", "T"}};
    QList<ReportContents> shown;
    for (const auto &pair : pairs)
        shown << runWith(pair.first, pair.second);
    QCOMPARE(documentText(a), QStringLiteral("P Q R S T U\r"));
    QCOMPARE(documentText(b), QStringLiteral("P R S\r"));
    QCOMPARE(documentText(c), QStringLiteral("P R\r"));

    HistoryDialog *history = openHistory();
    QVERIFY(history);
    QVERIFY(history->isModal());
    auto *list = history->findChild<QTreeWidget *>(QStringLiteral("treeWidget_history"));
    QCOMPARE(list->topLevelItemCount(), 5);
    // By run, the changed files number 3, 1, 1, 3, 2, 1. Newest first and without the dropped
    // first run, that gives 1, 2, 3, 1, 1.
    const QStringList changedCounts{"1", "2", "3", "1", "1"};
    for (int row = 0; row < 5; ++row) {
        const QTreeWidgetItem *item = list->topLevelItem(row);
        // Row 0 is pairs[5], t→T, and row 4 is pairs[1], q→Q; pairs[0] belongs to the run no
        // longer kept.
        const auto &pair = pairs.at(5 - row);
        QCOMPARE(item->text(1), QStringLiteral("方式1"));
        QCOMPARE(item->text(2), changedCounts.at(row));
        QCOMPARE(item->text(3), QStringLiteral("%1→%2").arg(pair.first, pair.second));
        QVERIFY(QDateTime::fromString(item->text(0), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    }
    const QString folderNote = history->findChild<QLabel *>(QStringLiteral("label_historyFolder"))->text();
    QVERIFY2(folderNote.contains(QDir::toNativeSeparators(dataHome + QStringLiteral("/VelqorWORD/backups"))),
             qPrintable(folderNote));
    QVERIFY2(folderNote.contains(QStringLiteral("5 次替换")) && folderNote.contains(QStringLiteral("共占用")),
             qPrintable(folderNote));

    // Each report again, as it was shown after its run (but for the title, which names the time).
    auto *reportButton = history->findChild<QPushButton *>(QStringLiteral("pushButton_historyReport"));
    for (int row = 0; row < 5; ++row) {
        ReportContents again;
        answerer->reportAction = [&again](QDialog *dialog) {
            again = readReport(dialog);
            closeReport(dialog);
        };
        list->setCurrentItem(list->topLevelItem(row));
        reportButton->click();
        QTRY_VERIFY(again.found);
        // Waits until the report is gone and the history dialog is the active modal again before
        // the next row is chosen.
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(history));
        // The same mapping as for pairs: shown was filled oldest first, while the list runs newest
        // first.
        const ReportContents &then = shown.at(5 - row);
        QCOMPARE(again.summary, then.summary);
        QCOMPARE(again.rows.size(), then.rows.size());
        for (int i = 0; i < then.rows.size(); ++i) {
            QCOMPARE(again.rows.at(i).document, then.rows.at(i).document);
            QCOMPARE(again.rows.at(i).result, then.rows.at(i).result);
            QCOMPARE(again.rows.at(i).keywords, then.rows.at(i).keywords);
        }
        QVERIFY(again.title.startsWith(QStringLiteral("替换结果（")));
        QVERIFY(again.undoEnabled);
    }

    // Undo the fourth run, third in the list.
    QList<QPair<int, int>> asked;
    // Stands in for the question box: it records the two counts and answers yes, so no box has to
    // be answered here.
    history->setUndoQuestion([&asked](int restore, int leaveAlone) {
        asked << qMakePair(restore, leaveAlone);
        return true;
    });
    // The replaced question never shows its wording, so the text is checked separately, with the
    // same counts.
    QCOMPARE(HistoryDialog::undoQuestionText(1, 2),
             QStringLiteral("将恢复 1 个文档到替换前的内容；另有 2 个文档之后又被修改过或已撤销，将保持现状。"));
    list->setCurrentItem(list->topLevelItem(2));
    history->findChild<QPushButton *>(QStringLiteral("pushButton_historyUndo"))->click();
    // The fourth run, r→R, changed all three files. Later runs changed a and b again, so only c
    // can be restored and two are left alone.
    QCOMPARE(asked, (QList<QPair<int, int>>{{1, 2}}));
    QCOMPARE(documentText(a), QStringLiteral("P Q R S T U\r"));
    QCOMPARE(documentText(b), QStringLiteral("P R S\r"));
    // Only the r comes back; the P from the first run stays, because the undo returns c to its
    // content just before the fourth run.
    QCOMPARE(documentText(c), QStringLiteral("P r\r"));
    const QString result = history->findChild<QLabel *>(QStringLiteral("label_historyResult"))->text();
    QVERIFY2(result.startsWith(QStringLiteral("已撤销 1 个文档")), qPrintable(result));
    QVERIFY2(result.contains(QStringLiteral("甲.docx（之后的替换")) && result.contains(QStringLiteral("乙.docx（之后的替换")),
             qPrintable(result));
    // The undone run keeps its place in the list and notes the outcome in its last column.
    QCOMPARE(list->topLevelItem(2)->text(4), QStringLiteral("已撤销 1 个"));

    // Declining the question writes nothing.
    history->setUndoQuestion([](int, int) { return false; });
    // The newest run, t→T in a, has no later change that would hold back an undo, so the T still
    // in the file shows that the refusal stopped it.
    list->setCurrentItem(list->topLevelItem(0));
    history->findChild<QPushButton *>(QStringLiteral("pushButton_historyUndo"))->click();
    QCOMPARE(documentText(a), QStringLiteral("P Q R S T U\r"));
    history->close();
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
