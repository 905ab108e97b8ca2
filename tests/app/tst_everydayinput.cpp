// What users reach for beside the buttons, through the real window: dropping documents, the
// Delete key, pasting spreadsheet blocks, keyword list files, dialogs that remember the folder
// and Qt's own translation.
#include "app/qttranslation.h"
#include "app/widget.h"
#include "support/dropevents.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/tablerows.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// Sends drops, key presses, pastes and menu actions to a window opened anew for each test row,
// then compares its state as text. Tables become rows such as "a|A", and snapshot gathers both
// modes' tables and path lists, so a test can show that nothing else moved. answerer records the
// modal dialogs and replies to them; an empty answerer->seen therefore proves that none appeared.
// File dialogs need their answer queued, and message boxes need boxAnswer set, before the action
// that opens them. The documents are created once and shared by the tests.
const QString noItem = QStringLiteral("-");
// The warning for a value entered below a row whose keyword is still empty; the gap-refused paste
// expects it once for each refused cell.
const QString keywordWarning = QStringLiteral("上一条[被替换关键字]为空,请补充!");

// A column without a header item yields "-", which an empty label would not.
QStringList headersOf(const QTableWidget *table)
{
    QStringList labels;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *header = table->horizontalHeaderItem(column);
        labels.append(header ? header->text() : noItem);
    }
    return labels;
}

// Puts rows of "keyword|replacement|..." into a pair table as program input, each value passing
// the item-changed slot (which grows the entry row) as a typed one does.
void fillRows(QTableWidget *table, const QStringList &rows)
{
    // From the top down, because the next row exists only after the slot has grown the table in
    // response to this one.
    for (int row = 0; row < rows.size(); ++row) {
        // Empty parts are kept: "k||v" fills three columns, the middle one with an empty text.
        const QStringList cells = rows.at(row).split(QLatin1Char('|'));
        for (int column = 0; column < cells.size(); ++column) {
            if (QTableWidgetItem *item = table->item(row, column))
                item->setText(cells.at(column));
            else
                table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        }
    }
}

// Matches the whole text, the trailing dots of a menu entry included; nullptr when the widget has
// no such action.
QAction *actionNamed(QWidget *widget, const QString &text)
{
    const QList<QAction *> actions = widget->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestEverydayInput : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    // Runs before QTEST_MAIN creates the QApplication, the point at which the choice of platform
    // takes effect.
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    // Run in this order by Qt Test, initTestCase and cleanupTestCase once, init and cleanup around
    // each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void dropDocuments_data();
    void dropDocuments();
    void droppedFilesFollowTheDialogFilter();
    void ignoredDrops_data();
    void ignoredDrops();
    void deleteKey_data();
    void deleteKey();
    void deleteOnPairCells_data();
    void deleteOnPairCells();
    void undoPairEdits();
    void clearingAsksFirst_data();
    void clearingAsksFirst();
    void deleteWhileEditingStaysInTheCell();
    void pasteBlock_data();
    void pasteBlock();
    void keywordListRoundTrip();
    void malformedKeywordList_data();
    void malformedKeywordList();
    void dialogsStartInLastFolder();
    void qtTranslation();

private:
    QString makeFile(const QString &relative, const QByteArray &bytes = QByteArray());
    QTableWidget *tableNamed(const QString &name) const;
    void setUpTable(Widget *target, const QString &name);
    // Takes the window as an argument because deleteKey compares two of them.
    QStringList snapshot(Widget *target) const;

    // Deletes the folder with everything the tests wrote into it when the test object is
    // destroyed.
    QTemporaryDir temporary;
    QString root;
    QString previousCurrent;
};

void TestEverydayInput::initTestCase()
{
    QVERIFY(temporary.isValid());
    // Resolved through links, so that paths built from root equal those the window reports after a
    // dialog.
    root = QFileInfo(temporary.path()).canonicalFilePath();
    // Some entries exist to be left out: the "~$" owner file, the .txt files and deep.docx in a
    // subfolder. UPPER.DOCX and upper/ try the suffix in capitals, and sub1 and sub2 give the
    // dialogs two folders to remember.
    for (const char *name : {"d0.docx", "d1.doc", "d2.docx", "报告 甲.docx", "notes.txt", "UPPER.DOCX",
                             "folder/b.docx", "folder/a.doc", "folder/~$a.doc", "folder/c.txt", "folder/inner/deep.docx",
                             "sub1/s.docx", "sub2/t.doc", "upper/X.DOCX", "upper/y.doc"})
        makeFile(QString::fromUtf8(name));
    // Kept for cleanupTestCase. Dialogs given "." start in root from the next line on, which
    // dialogsStartInLastFolder relies on.
    previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
}

void TestEverydayInput::cleanupTestCase()
{
    QDir::setCurrent(previousCurrent);
}

void TestEverydayInput::init()
{
    QVERIFY(openWindow());
}

void TestEverydayInput::cleanup()
{
    closeWindow();
}

// Creates or overwrites a file below root and returns its absolute path. A failure only prints a
// warning; the path is returned all the same.
QString TestEverydayInput::makeFile(const QString &relative, const QByteArray &bytes)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Truncating matters for bad.txt, which is rewritten for each malformed list: no end of a
    // longer earlier content stays behind. With no bytes given, write returns 0, which equals the
    // size.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Looks only in the fixture's window; a second window has to be searched through its own
// findChild.
QTableWidget *TestEverydayInput::tableNamed(const QString &name) const
{
    return window->findChild<QTableWidget *>(name);
}

// The tables as the Delete cases start them: three documents, three pairs, a matrix of two
// keywords over two documents.
void TestEverydayInput::setUpTable(Widget *target, const QString &name)
{
    Ui::Widget *form = WidgetProbe(*target).ui();
    if (name == QLatin1String("tableWidget_list1")) {
        dropPaths(form->tableWidget_list1->viewport(), {root + "/d0.docx", root + "/d1.doc", root + "/d2.docx"});
    } else if (name == QLatin1String("tableWidget_key")) {
        fillRows(form->tableWidget_key, {"a|A", "b|B", "c|C"});
    } else {
        // The documents come first because each adds a column. In "k|x|y", x is then the
        // replacement for d0.docx and y the one for d1.doc.
        dropPaths(form->tableWidget_list2->viewport(), {root + "/d0.docx", root + "/d1.doc"});
        fillRows(form->tableWidget_list2, {"k|x|y", "l|z|w"});
    }
}

// Each part carries a label, so a failed comparison shows which table or list differs. The status
// line, the selection and the enabled state of buttons are not included.
QStringList TestEverydayInput::snapshot(Widget *target) const
{
    Ui::Widget *form = WidgetProbe(*target).ui();
    return QStringList{"list1:" + tableRows(form->tableWidget_list1, noItem).join(QLatin1Char('/')),
                       "files1:" + WidgetProbe(*target).fileList1().join(QLatin1Char('/')),
                       "key:" + tableRows(form->tableWidget_key, noItem).join(QLatin1Char('/')),
                       "matrix:" + tableRows(form->tableWidget_list2, noItem).join(QLatin1Char('/')),
                       "headers2:" + headersOf(form->tableWidget_list2).join(QLatin1Char('/')),
                       "files2:" + WidgetProbe(*target).fileList2().join(QLatin1Char('/'))};
}

void TestEverydayInput::dropDocuments_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("onViewport");
    QTest::newRow("document-list") << "tableWidget_list1" << true;
    QTest::newRow("matrix") << "tableWidget_list2" << true;
    // Headers and frame pass a drop on to the table itself.
    QTest::newRow("document-list-header") << "tableWidget_list1" << false;
    QTest::newRow("matrix-header") << "tableWidget_list2" << false;
}

void TestEverydayInput::dropDocuments()
{
    QFETCH(QString, table);
    QFETCH(bool, onViewport);
    // Events for the cells go to the viewport; sending them to the table itself stands for a drop
    // on a header or the frame.
    QWidget *target = onViewport ? tableNamed(table)->viewport() : tableNamed(table);
    // Two files and a folder, in that order; the folder gives its Word documents directly
    // inside, by name, as 添加目录 does, and nothing from its subfolder nor Word's owner file.
    const DropOutcome outcome = dropPaths(target,
                                          {root + "/报告 甲.docx", root + "/d1.doc", root + "/folder"});
    // Checked apart from the drop, since a widget that refuses the entering drag is not offered
    // the drop in real use.
    QVERIFY(outcome.enterAccepted);
    QVERIFY(outcome.dropAccepted);
    const QStringList expected{root + "/报告 甲.docx", root + "/d1.doc", root + "/folder/a.doc", root + "/folder/b.docx"};
    const QStringList names{"报告 甲.docx", "d1.doc", "a.doc", "b.docx"};
    if (table == QLatin1String("tableWidget_list1")) {
        QCOMPARE(WidgetProbe(*window).fileList1(), expected);
        QCOMPARE(tableRows(ui->tableWidget_list1, noItem), names);
        QVERIFY(WidgetProbe(*window).fileList2().isEmpty());
    } else {
        QCOMPARE(WidgetProbe(*window).fileList2(), expected);
        // The first column holds the keywords, so the documents' headings start at column 1.
        QCOMPARE(headersOf(ui->tableWidget_list2), QStringList{"关键字"} + names);
        QVERIFY(WidgetProbe(*window).fileList1().isEmpty());
    }
    // A second drop appends, as a second 添加文件 does.
    dropPaths(target, {root + "/d0.docx"});
    // Read again after the second drop, from the list that belongs to the table dropped on.
    const QStringList &files = table == QLatin1String("tableWidget_list1") ? WidgetProbe(*window).fileList1()
                                                                           : WidgetProbe(*window).fileList2();
    QCOMPARE(files, expected + QStringList{root + "/d0.docx"});
    QVERIFY(answerer->seen.isEmpty());
}

void TestEverydayInput::droppedFilesFollowTheDialogFilter()
{
    // A dropped file passes where 添加文件's filter shows it, whatever the case of its suffix; so
    // do the documents of a dropped folder, scanned as 添加目录 scans it. What is left out is named.
    dropPaths(ui->tableWidget_list1->viewport(),
              {root + "/notes.txt", root + "/UPPER.DOCX", root + "/upper", root + "/d0.docx"});
    // The folder's documents take the folder's place in the drop: X.DOCX and y.doc stand between
    // UPPER.DOCX and d0.docx.
    QCOMPARE(WidgetProbe(*window).fileList1(),
             (QStringList{root + "/UPPER.DOCX", root + "/upper/X.DOCX", root + "/upper/y.doc", root + "/d0.docx"}));
    QVERIFY(answerer->seen.isEmpty());
    // Found by object name, and checked before its text is read.
    auto *status = window->findChild<QLabel *>(QStringLiteral("label_status"));
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("未添加“notes.txt”：不是 Word 文档（.doc、.docx）"));
    // Several left out are all named; a drop that takes everything clears the line.
    dropPaths(ui->tableWidget_list2->viewport(), {root + "/notes.txt", root + "/folder/c.txt"});
    // With two or more left out the line gives the number and the bare names; c.txt appears
    // without its folder.
    QCOMPARE(status->text(), QStringLiteral("未添加 2 个不是 Word 文档（.doc、.docx）的文件：notes.txt、c.txt"));
    dropPaths(ui->tableWidget_list2->viewport(), {root + "/d0.docx"});
    // d0.docx is taken, so the message about the earlier drop must not linger.
    QCOMPARE(status->text(), QString());
}

void TestEverydayInput::ignoredDrops_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("enterAccepted");
    QTest::newRow("plain-text") << "text" << false;
    QTest::newRow("web-address") << "web" << false;
    // A local file is accepted on entry whatever its suffix, and even when it does not exist; that
    // it is unsuitable shows only in nothing being added. Text and web addresses are refused at
    // once.
    QTest::newRow("not-a-word-file") << "txt" << true;
    QTest::newRow("missing-file") << "missing" << true;
}

void TestEverydayInput::ignoredDrops()
{
    QFETCH(QString, kind);
    QFETCH(bool, enterAccepted);
    const QStringList before = snapshot(window);
    for (QTableWidget *table : {ui->tableWidget_list1, ui->tableWidget_list2}) {
        QMimeData mime;
        // The text is the path of a real document: it has to be ignored because it comes as text
        // and not as a URL.
        if (kind == QLatin1String("text"))
            mime.setText(root + "/d0.docx");
        else if (kind == QLatin1String("web"))
            mime.setUrls({QUrl(QStringLiteral("https://example.org/d0.docx"))});
        else if (kind == QLatin1String("txt"))
            mime.setUrls({QUrl::fromLocalFile(root + "/notes.txt")});
        else
            mime.setUrls({QUrl::fromLocalFile(root + "/gone.docx")});
        // Only the answer on entry differs between the kinds; the comparison after the loop covers
        // the outcome for both tables together.
        QCOMPARE(dragAndDrop(table->viewport(), &mime).enterAccepted, enterAccepted);
    }
    QCOMPARE(snapshot(window), before);
    QVERIFY(answerer->seen.isEmpty());
}

void TestEverydayInput::deleteKey_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("buttonEnabled");
    QTest::addColumn<QStringList>("expectedRows");

    QTest::newRow("document-list") << "tableWidget_list1" << 1 << true << QStringList{"d0.docx", "d2.docx"};
    // Row -1 means no current row: neither the key nor the button may fall back on some row.
    QTest::newRow("document-list-no-current-row") << "tableWidget_list1" << -1 << true
                                                  << QStringList{"d0.docx", "d1.doc", "d2.docx"};
    // With the button disabled, the key must do nothing either, although row 0 is current.
    QTest::newRow("document-list-button-disabled") << "tableWidget_list1" << 0 << false
                                                   << QStringList{"d0.docx", "d1.doc", "d2.docx"};
    // The last row, "||", is the empty entry row with its three cells: keyword, d0.docx and
    // d1.doc.
    QTest::newRow("matrix") << "tableWidget_list2" << 0 << true << QStringList{"l|z|w", "||"};
    QTest::newRow("matrix-no-current-row") << "tableWidget_list2" << -1 << true << QStringList{"k|x|y", "l|z|w", "||"};
    QTest::newRow("matrix-button-disabled") << "tableWidget_list2" << 1 << false << QStringList{"k|x|y", "l|z|w", "||"};
}

// Delete and the table's 删除 button, each on a window of its own, leave the same state.
void TestEverydayInput::deleteKey()
{
    QFETCH(QString, table);
    QFETCH(int, row);
    QFETCH(bool, buttonEnabled);
    QFETCH(QStringList, expectedRows);

    const QMap<QString, QString> buttons{{"tableWidget_list1", "pushButton_list1_Remove"},
                                         {"tableWidget_key", "pushButton_key_Remove"},
                                         {"tableWidget_list2", "pushButton_list2_RemoveRow"}};
    // A second, independent window that gets the same setup but has its button clicked. It lives
    // on the stack and is gone when the test returns.
    Widget byButton;
    QVERIFY(showActive(&byButton));
    for (Widget *target : {window, &byButton}) {
        setUpTable(target, table);
        auto *view = target->findChild<QTableWidget *>(table);
        // Clicking makes the row current as a user would; for -1 the current cell is taken away
        // explicitly, since setting up the table may have left one.
        if (row >= 0)
            QVERIFY(clickCell(view, row, 0));
        else
            view->setCurrentCell(-1, -1);
        // Set last, after the setup and the click, so that neither can change the button's state
        // again.
        target->findChild<QPushButton *>(buttons.value(table))->setEnabled(buttonEnabled);
    }
    // The key goes to the fixture's window and the click to byButton, so each window is acted on
    // once.
    QTest::keyClick(tableNamed(table), Qt::Key_Delete);
    QTest::mouseClick(byButton.findChild<QPushButton *>(buttons.value(table)), Qt::LeftButton);

    QCOMPARE(tableRows(tableNamed(table), noItem), expectedRows);
    // The expected rows cover one table; this adds both path lists, the headings and the other
    // tables, so the two ways must also agree on the paths behind the rows.
    QCOMPARE(snapshot(window), snapshot(&byButton));
    QVERIFY(answerer->seen.isEmpty());
}

void TestEverydayInput::deleteOnPairCells_data()
{
    QTest::addColumn<QString>("select");  // cells "r,c" or whole rows "row r", joined by ';'
    QTest::addColumn<QStringList>("expectedRows");
    // Only the keyword b is emptied; its replacement B stays, and so does the row.
    QTest::newRow("one-cell") << "1,0" << QStringList{"a|A", "|B", "c|C", "|"};
    QTest::newRow("replacement-cell") << "2,1" << QStringList{"a|A", "b|B", "c|", "|"};
    QTest::newRow("two-cells") << "0,1;2,0" << QStringList{"a|", "b|B", "|C", "|"};
    QTest::newRow("whole-row") << "row 1" << QStringList{"a|A", "c|C", "|"};
    // Two rows in one key press: b|B is left, so removing row 0 must not shift the second removal
    // onto a wrong row.
    QTest::newRow("two-whole-rows") << "row 0;row 2" << QStringList{"b|B", "|"};
    // The entry row stays whatever is selected.
    QTest::newRow("entry-row") << "row 3" << QStringList{"a|A", "b|B", "c|C", "|"};
    QTest::newRow("nothing-selected") << "" << QStringList{"a|A", "b|B", "c|C", "|"};
}

// Regression: Delete on one selected cell removed its whole row, pair and all. It empties the
// selected cells; rows go only when whole rows are selected (through the row headers).
void TestEverydayInput::deleteOnPairCells()
{
    QFETCH(QString, select);
    QFETCH(QStringList, expectedRows);
    QTableWidget *table = ui->tableWidget_key;
    fillRows(table, {"a|A", "b|B", "c|C"});
    // Selection and current cell are both reset, so the key can act only on what the loop below
    // selects.
    table->clearSelection();
    table->setCurrentCell(-1, -1);
    // Without SkipEmptyParts an empty string would give one empty pick, and at(1) below would be
    // out of range.
    const QStringList picks = select.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &pick : picks) {
        if (pick.startsWith(QLatin1String("row "))) {
            // The row number follows the four characters of "row ": "row 2" gives 2.
            const int row = pick.mid(4).toInt();
            // The Rows flag widens the single index to its whole row, as a click on the row header
            // does. Select adds to what is selected, so several picks build up.
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        } else {
            // "2,1" selects row 2, column 1, and no other cell of that row.
            const QStringList at = pick.split(QLatin1Char(','));
            table->selectionModel()->select(table->model()->index(at.at(0).toInt(), at.at(1).toInt()),
                                            QItemSelectionModel::Select);
        }
    }
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(tableRows(table, noItem), expectedRows);
    QVERIFY(answerer->seen.isEmpty());
}

// Ctrl+Z takes back the pair table's edits one after another, back to where the window started,
// and no further.
void TestEverydayInput::undoPairEdits()
{
    // Five edits in all: three typed values, one Delete and one paste. The table is checked after
    // the typing, after the Delete and after the paste, so a failure further down points to the
    // undoing.
    QTableWidget *table = ui->tableWidget_key;
    // Between two edits of a user the window's loop turns at least once.
    const auto settle = [] { QCoreApplication::processEvents(); };
    QVERIFY(typeIntoCell(table, 0, 0, QStringLiteral("甲")));
    settle();
    QVERIFY(typeIntoCell(table, 0, 1, QStringLiteral("乙")));
    settle();
    QVERIFY(typeIntoCell(table, 1, 0, QStringLiteral("丙")));
    settle();
    QCOMPARE(tableRows(table, noItem), (QStringList{"甲|乙", "丙|", "|"}));
    QVERIFY(clickCell(table, 0, 1));
    QTest::keyClick(table, Qt::Key_Delete);
    settle();
    QCOMPARE(tableRows(table, noItem), (QStringList{"甲|", "丙|", "|"}));
    // Two rows of two cells pasted at row 1: the first overwrites 丙, the second fills the entry
    // row, and the table grows a new one.
    QApplication::clipboard()->setText(QStringLiteral("x\tX\ny\tY\n"));
    QVERIFY(clickCell(table, 1, 0));
    QTest::keySequence(table, QKeySequence::Paste);
    settle();
    QCOMPARE(tableRows(table, noItem), (QStringList{"甲|", "x|X", "y|Y", "|"}));

    // The state after each Ctrl+Z in turn. The first takes back the paste as a whole, though it
    // set four cells; the second restores 乙; the next three undo the typing from last to first.
    // The sixth finds nothing left, so "|" appears twice.
    const QList<QStringList> back{{"甲|", "丙|", "|"}, {"甲|乙", "丙|", "|"}, {"甲|乙", "|"}, {"甲|", "|"}, {"|"}, {"|"}};
    for (const QStringList &expected : back) {
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
        settle();
        QCOMPARE(tableRows(table, noItem), expected);
    }
    // Undone edits are themselves no edits to take back: a new one starts from here.
    QVERIFY(typeIntoCell(table, 0, 0, QStringLiteral("丁")));
    settle();
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    // One step back from 丁 gives the empty table. Had the undoing been recorded as edits, or the
    // undone states kept, an earlier content could reappear here.
    QCOMPARE(tableRows(table, noItem), QStringList{"|"});
    QVERIFY(answerer->seen.isEmpty());
}

void TestEverydayInput::clearingAsksFirst_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("question");  // empty: none asked
    // Five entries are cleared without a question and six are not: these two rows mark the
    // boundary.
    QTest::newRow("documents-few") << "pushButton_list1_Clear" << 5 << QString();
    QTest::newRow("documents-many") << "pushButton_list1_Clear" << 6 << QStringLiteral("将清空列表中的 6 个文档，是否继续？");
    QTest::newRow("pairs-few") << "pushButton_key_Clear" << 5 << QString();
    QTest::newRow("pairs-many") << "pushButton_key_Clear" << 7 << QStringLiteral("将清空表格中的 7 个关键字，是否继续？");
    // Documents and keywords count together: 3 and 3 make 6, which is above five though neither is
    // on its own.
    QTest::newRow("matrix-many") << "pushButton_list2_Clear" << 3
                                 << QStringLiteral("将清空方式2中的 3 个文档和 3 个关键字，是否继续？");
    // Mode 1 gets 6 documents and mode 2 gets 3, hence 9; each mode has 3 keywords, hence 6.
    QTest::newRow("all-many") << "pushButton_ClearAll" << 3
                              << QStringLiteral("将清空全部 9 个文档和 6 个关键字，是否继续？");
}

// 清空列表 and 全部清空 ask before they throw away more than five entries, saying how many; 取消
// keeps everything, 清空 clears as before, and 全部清空 asks once.
void TestEverydayInput::clearingAsksFirst()
{
    QFETCH(QString, button);
    QFETCH(int, entries);
    QFETCH(QString, question);
    const QStringList documents{root + "/d0.docx", root + "/d1.doc", root + "/d2.docx",
                                root + "/UPPER.DOCX", root + "/sub1/s.docx", root + "/sub2/t.doc", root + "/upper/y.doc"};
    QStringList pairs;
    // arg replaces both %1 with the same number, so the rows run k0|v0, k1|v1 and so on, with no
    // keyword repeated.
    for (int i = 0; i < entries; ++i)
        pairs << QStringLiteral("k%1|v%1").arg(i);
    // Filled only if the button clears it, so the number asked about comes from the intended
    // tables. The name with "All" in it takes 6 documents, because entries is then the number of
    // pairs.
    if (button == QLatin1String("pushButton_list1_Clear") || button == QLatin1String("pushButton_ClearAll"))
        dropPaths(ui->tableWidget_list1->viewport(), documents.mid(0, button.contains("All") ? 6 : entries));
    if (button == QLatin1String("pushButton_key_Clear") || button == QLatin1String("pushButton_ClearAll"))
        fillRows(ui->tableWidget_key, pairs);
    if (button == QLatin1String("pushButton_list2_Clear") || button == QLatin1String("pushButton_ClearAll")) {
        dropPaths(ui->tableWidget_list2->viewport(), documents.mid(0, 3));
        // Doubling the bar moves the value one column on: "k0|v0" becomes "k0||v0", an empty
        // replacement for the first document and v0 for the second. The copy is needed because
        // replaceInStrings changes the list it is called on.
        fillRows(ui->tableWidget_list2, QStringList(pairs.mid(0, 3)).replaceInStrings(QStringLiteral("|"), QStringLiteral("||")));
    }
    const QStringList before = snapshot(window);
    auto *clear = window->findChild<QPushButton *>(button);
    // Set for the few-entries rows too: if a box did appear there, it would be cancelled and the
    // table would stay full, failing the test.
    answerer->boxAnswer = QMessageBox::Cancel;
    clear->click();
    if (question.isEmpty()) {
        QVERIFY(answerer->seen.isEmpty());
        QVERIFY(snapshot(window) != before);
        return;
    }
    QCOMPARE(answerer->boxTexts(), QStringList{question});
    QCOMPARE(answerer->boxes().first().buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter without reading keeps the entries.
    QCOMPARE(answerer->boxes().first().defaultButton, QMessageBox::Cancel);
    QCOMPARE(snapshot(window), before);
    answerer->boxAnswer = QMessageBox::Ok;
    clear->click();
    // The recorded boxes add up over both clicks: exactly two texts means one question per click,
    // also for the button that clears both modes.
    QCOMPARE(answerer->boxTexts(), (QStringList{question, question}));
    QVERIFY(snapshot(window) != before);
}

void TestEverydayInput::deleteWhileEditingStaysInTheCell()
{
    fillRows(ui->tableWidget_key, {"abc|A"});
    // visualRect is in viewport coordinates, which is why the clicks below go to the viewport and
    // not to the table.
    const QPoint centre = ui->tableWidget_key->visualRect(ui->tableWidget_key->model()->index(0, 0)).center();
    QTest::mouseClick(ui->tableWidget_key->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(ui->tableWidget_key->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // While a cell is being edited, indexWidget returns its editor; null would mean that the
    // double click did not open one.
    auto *editor = qobject_cast<QLineEdit *>(ui->tableWidget_key->indexWidget(ui->tableWidget_key->model()->index(0, 0)));
    QVERIFY(editor);
    // An editor opens with its text selected, and Delete would then empty it. Moving the cursor
    // drops the selection, so only the "a" of "abc" goes.
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    // Retried, because the delegate hands over the text after Return from the event loop and not
    // within the key press.
    QTRY_COMPARE(tableRows(ui->tableWidget_key, noItem), (QStringList{"bc|A", "|"}));
}

void TestEverydayInput::pasteBlock_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("inEditor");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("expectedRows");
    QTest::addColumn<QStringList>("boxes");

    // The closing line break ends the third row and does not start a fourth, so the result has
    // three pairs and the entry row.
    const QString block = QStringLiteral("关键字一\t替换一\nb\tB\nc\tC\n");
    const QStringList pasted{"关键字一|替换一", "b|B", "c|C", "|"};
    QTest::newRow("keywords") << "tableWidget_key" << QStringList() << 0 << 0 << false << block << pasted << QStringList();
    // A block of several cells pasted into an open editor fills the table from that cell on; the
    // text typed before it is discarded.
    QTest::newRow("keywords-in-editor") << "tableWidget_key" << QStringList() << 0 << 0 << true << block << pasted
                                        << QStringList();
    // Neither the carriage return may end up in a replacement nor may the missing last line break
    // cost the third row.
    QTest::newRow("windows-line-breaks") << "tableWidget_key" << QStringList() << 0 << 0 << false
                                         << "关键字一\t替换一\r\nb\tB\r\nc\tC" << pasted << QStringList();
    // Pasting starts at the clicked row: y|Y is overwritten, x|X above it is not, and rows are
    // added for the rest of the block.
    QTest::newRow("over-existing-rows") << "tableWidget_key" << QStringList{"x|X", "y|Y"} << 1 << 0 << false << block
                                        << QStringList{"x|X", "关键字一|替换一", "b|B", "c|C", "|"} << QStringList();
    // The block's second column would fall right of the table's last column, so "dropped" is left
    // out. The second line has one cell only and sets just that one.
    QTest::newRow("into-replacement-column") << "tableWidget_key" << QStringList{"x|X", "y|Y"} << 0 << 1 << false
                                             << "P\tdropped\nQ\n" << QStringList{"x|P", "y|Q", "|"} << QStringList();
    // With one document the matrix has two columns, so the same block fits as in the pair table.
    QTest::newRow("matrix") << "tableWidget_list2" << QStringList() << 0 << 0 << false << block
                            << QStringList{"关键字一|替换一", "b|B", "c|C", "|"} << QStringList();
    // A gap in the keywords is refused cell by cell, as typing below an empty keyword is.
    // One cell copied from a spreadsheet ends in a line break; in the editor it joins the text.
    QTest::newRow("one-cell-in-editor") << "tableWidget_key" << QStringList() << 0 << 0 << true << "值\n"
                                        << QStringList{"typed值|", "|"} << QStringList();
    // On the table, without an editor, the value replaces X and the line break is not kept.
    QTest::newRow("one-cell-on-table") << "tableWidget_key" << QStringList{"x|X"} << 0 << 1 << false << "值\n"
                                       << QStringList{"x|值", "|"} << QStringList();
    // The blank second line is itself accepted, but c and C on the third then stand below an empty
    // keyword. Each is refused with a warning of its own, hence two boxes, and both cells stay
    // empty.
    QTest::newRow("gap-refused") << "tableWidget_key" << QStringList() << 0 << 0 << false << "a\tA\n\t\nc\tC\n"
                                 << QStringList{"a|A", "|", "|"} << QStringList{keywordWarning, keywordWarning};
}

void TestEverydayInput::pasteBlock()
{
    QFETCH(QString, table);
    QFETCH(QStringList, before);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, inEditor);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, expectedRows);
    QFETCH(QStringList, boxes);

    QTableWidget *view = tableNamed(table);
    // The document gives the matrix its replacement column; without it there would be nowhere to
    // paste the second column.
    if (table == QLatin1String("tableWidget_list2"))
        dropPaths(view->viewport(), {root + "/d0.docx"});
    fillRows(view, before);
    QApplication::clipboard()->setText(clipboard);
    QVERIFY(clickCell(view, row, column));
    if (inEditor) {
        // Persistent, because pasting can insert rows while the index is still needed to ask for
        // the editor.
        const QPersistentModelIndex index = view->model()->index(row, column);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
        auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(index));
        QVERIFY(editor);
        // Leaves unsaved text in the editor, which shows whether the paste joins it or takes over
        // the table.
        typeText(editor, QStringLiteral("typed"));
        QTest::keySequence(editor, QKeySequence::Paste);
        // A block can close the editor by itself, while a single cell leaves it open with the
        // joined text. Return is sent only in the second case, as the editor pointer may no longer
        // be valid in the first.
        if (view->indexWidget(index))
            QTest::keyClick(editor, Qt::Key_Return);
        // The editor goes away from the event loop, so the rows may be compared only after this
        // wait.
        QTRY_VERIFY(!view->indexWidget(index));
    } else {
        QTest::keySequence(view, QKeySequence::Paste);
    }
    QCOMPARE(tableRows(view, noItem), expectedRows);
    QCOMPARE(answerer->boxTexts(), boxes);
}

void TestEverydayInput::keywordListRoundTrip()
{
    QAction *save = actionNamed(ui->tableWidget_key, QStringLiteral("保存关键字列表..."));
    QAction *load = actionNamed(ui->tableWidget_key, QStringLiteral("载入关键字列表..."));
    QVERIFY(save && load);
    // With this policy Qt shows the table's own actions as its context menu, which is how a user
    // reaches the two entries.
    QCOMPARE(ui->tableWidget_key->contextMenuPolicy(), Qt::ActionsContextMenu);

    // Spaces at both ends, Chinese, an empty replacement and a repeated keyword all survive.
    const QStringList pairs{" 甲方 | 乙方 ", "合同编号|HT-2024-001", "删去|", "甲方|丙方"};
    fillRows(ui->tableWidget_key, pairs);
    const QString path = root + QStringLiteral("/列表 one.txt");
    // For saving, the chosen path names a file that does not exist yet.
    answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
    save->trigger();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One line per pair: keyword, tab, replacement, line feed. 删去 keeps its tab though nothing
    // follows it, since loading refuses a line without one, and the empty entry row is not
    // written.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral(" 甲方 \t 乙方 \n合同编号\tHT-2024-001\n删去\t\n甲方\t丙方\n"));

    // Four pairs are below the number that brings up the question, so the table is emptied at once
    // and no box is recorded.
    ui->pushButton_key_Clear->click();
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), QStringList{"|"});
    answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
    load->trigger();
    // Order, outer spaces and the repeated 甲方 come back as saved, and the entry row follows the
    // last pair.
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), pairs + QStringList{"|"});
    QVERIFY(answerer->boxes().isEmpty());
    // Only the save and load dialogs were shown; boxes() above covers message boxes alone.
    QCOMPARE(answerer->seen.size(), 2);
    QCOMPARE(answerer->seen.at(0).title, QStringLiteral("保存关键字列表"));
    QCOMPARE(answerer->seen.at(1).title, QStringLiteral("载入关键字列表"));
    // The loaded rows are pairs like typed ones: the text style shows them.
    clickTab(ui->tabWidget_2, 1);
    // One keyword per line and no line break after the last; the entry row adds no empty line.
    QCOMPARE(ui->plainTextEdit_s1->toPlainText(), QStringLiteral(" 甲方 \n合同编号\n删去\n甲方"));
}

void TestEverydayInput::malformedKeywordList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("box");
    QTest::newRow("no-tab") << QByteArray("a\tA\nbB\nc\tC\n") << "关键字列表第2行没有制表符分隔关键字与预替换内容,未载入任何内容!";
    // Lines are counted from 1. The two good lines before the faulty one are not loaded either.
    QTest::newRow("empty-keyword") << QByteArray("a\tA\nb\tB\n\tC\n") << "关键字列表第3行被替换关键字为空,未载入任何内容!";
    // A blank line is not skipped: it has no tab and is reported as such.
    QTest::newRow("blank-line") << QByteArray("a\tA\n\nc\tC\n") << "关键字列表第2行没有制表符分隔关键字与预替换内容,未载入任何内容!";
    QTest::newRow("three-columns") << QByteArray("a\tA\tx\n") << "关键字列表第1行有多个制表符,只能有关键字与预替换内容两列,未载入任何内容!";
    // The escaped bytes start with one that cannot begin a UTF-8 character. The first line is
    // valid, so the message has to name the second.
    QTest::newRow("not-utf8") << QByteArray("a\tA\n\xBC\xD7\xB7\xBD\t\xD2\xD2\n") << "关键字列表第2行不是UTF-8文本,未载入任何内容!";
    QTest::newRow("empty-file") << QByteArray() << "关键字列表为空,未载入任何内容!";
}

void TestEverydayInput::malformedKeywordList()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box);
    // One pair already in the table shows that a refused list replaces nothing and adds nothing.
    fillRows(ui->tableWidget_key, {"kept|K"});
    const QStringList before = snapshot(window);
    const QString path = makeFile(QStringLiteral("bad.txt"), bytes);
    answerer->queueFileDialog(FileDialogActions::chooseFiles({path}));
    actionNamed(ui->tableWidget_key, QStringLiteral("载入关键字列表..."))->trigger();
    QCOMPARE(answerer->boxTexts(), QStringList{box});
    QCOMPARE(answerer->boxes().first().title, QStringLiteral("警告"));
    QCOMPARE(answerer->boxes().first().parent, window);
    // Covers the rows before the faulty line as well: had loading begun before the whole file was
    // checked, a|A would be in the table.
    QCOMPARE(snapshot(window), before);
}

void TestEverydayInput::dialogsStartInLastFolder()
{
    // The dialog's folder is remembered from the chosen file, so sub1 is what the next dialog
    // should start in.
    answerer->queueFileDialog(FileDialogActions::chooseFiles({root + "/sub1/s.docx"}));
    ui->pushButton_list1_Add->click();
    answerer->queueFileDialog(FileDialogActions::chooseFolder(root + "/sub2"));
    ui->pushButton_list1_Adds->click();
    answerer->queueFileDialog(FileDialogActions::cancel());
    // A button of mode 2, which shows that both modes share the remembered folder: it was set by
    // the mode-1 buttons.
    ui->pushButton_list2_Add->click();
    answerer->queueFileDialog(FileDialogActions::cancel());
    // Expected in root although the document dialogs have moved to sub2, because lists and
    // documents are remembered separately.
    actionNamed(ui->tableWidget_key, QStringLiteral("载入关键字列表..."))->trigger();

    QCOMPARE(WidgetProbe(*window).fileList1(), (QStringList{root + "/sub1/s.docx", root + "/sub2/t.doc"}));
    QStringList started;
    // The absolute folders are collected, since the path passed to a dialog may be relative, as
    // "." is.
    for (const SeenModal &dialog : qAsConst(answerer->seen))
        started.append(dialog.directoryAbsolute);
    // The first where dialogs opened before, each later one in the folder last chosen; a
    // cancelled dialog changes nothing. Keyword lists have a folder of their own.
    QCOMPARE(started, (QStringList{root, root + "/sub1", root + "/sub2", root}));

    // Each window starts afresh.
    Widget other;
    answerer->queueFileDialog(FileDialogActions::cancel());
    // Reached through a probe of its own, because ui belongs to the fixture's window. Its sub2
    // must not carry over here.
    WidgetProbe(other).ui()->pushButton_list2_Adds->click();
    QCOMPARE(answerer->seen.last().directoryPath, QStringLiteral("."));
}

void TestEverydayInput::qtTranslation()
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // The file comes with Qt's translations, which may not be installed; without it the expected
    // texts cannot appear, so the test is skipped and does not fail.
    if (!QFile::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
        QSKIP("Qt's own Chinese translation (Debian's qttranslations5-l10n) is not installed");
    // Shows that no translation is active yet, so the Chinese text found later comes from the call
    // below.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QVERIFY(installQtTranslation(QCoreApplication::instance(), QLocale(QStringLiteral("zh_CN"))));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
    // The window's own texts are untouched.
    QCOMPARE(ui->pushButton_replace->text(), QStringLiteral("开始替换"));
    // The installed translators are children of the application, which is how they are found here.
    // They are removed again so that Qt's texts are as before for whatever runs next.
    const QList<QTranslator *> installed = QCoreApplication::instance()->findChildren<QTranslator *>();
    for (QTranslator *translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // A language Qt has no translation for installs nothing.
    QVERIFY(!installQtTranslation(QCoreApplication::instance(), QLocale(QLocale::Zulu)));
    // A failed installation must also leave no unused translator object behind on the application.
    QVERIFY(QCoreApplication::instance()->findChildren<QTranslator *>().isEmpty());
}

QTEST_MAIN(TestEverydayInput)
#include "tst_everydayinput.moc"
