// The mode-1 keyword table and its two styles, driven by typing, clicking tabs and buttons.
#include "app/widget.h"
#include "support/debugcapture.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/tablerows.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QTest>

namespace {

// Stands for a cell that holds no QTableWidgetItem, as opposed to one whose item has empty text.
// Expected rows read "keyword|replacement", so "|" is a row of two empty items, while noItem + "|"
// + noItem is a row whose cells were never given items.
const QString noItem = QStringLiteral("<no item>");
const QString keywordWarning = QStringLiteral("上一条[被替换关键字]为空,请补充!");
// Only the beginning of the box's text: refusedTextToTable() appends the two line counts before
// comparing. The table's sentence below is compared as it stands.
const QString textCountWarning = QStringLiteral("关键字文本与预替换内容文本数量不相同,请检查!");
const QString tableCountWarning = QStringLiteral("关键字与预替换内容数量不相同,请检查!");

// One edit typed into the keyword table.
struct Edit
{
    // Zero-based. Column 0 is the keyword and column 1 its replacement, so {1, 0, "b"} types the
    // keyword of the second row. An empty text empties the cell.
    int row;
    int column;
    QString text;
};

// With times 0 the list is empty, which makes checkBoxes() demand that no box came up at all.
QStringList repeated(const QString &text, int times)
{
    QStringList list;
    for (int i = 0; i < times; ++i)
        list.append(text);
    return list;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry the edits as a column type. The macro has to stand at
// global scope after Edit is complete, hence its place outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<Edit>)

class TestRules : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the application object, so settings that must
    // precede that object can be made here. It is not a slot, so it is not run as a test.
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void init();
    void cleanup();
    void typing_data();
    void typing();
    void refusalEmptiesAfterTheBox();
    void remove_data();
    void remove();
    void clear();
    void tableToText_data();
    void tableToText();
    void textToTable_data();
    void textToTable();
    void refusedTextToTable();
    void refusedTableToText();
    void roundTrip();

private:
    void type(const QList<Edit> &edits);
    void checkBoxes(const QStringList &texts, const QString &title);

};

void TestRules::init()
{
    // Qt Test calls init() and cleanup() around each data row too, not just around each test
    // function, so no row sees the table or text of another.
    QVERIFY(openWindow());
}

void TestRules::cleanup()
{
    // Whatever happened, no refusal leaves the one-shot guard disarmed.
    const bool guardArmed = WidgetProbe(*window).handleTabChange();
    // The guard is read before this call, while the window still exists, and verified after it: a
    // failing QVERIFY returns at once and would otherwise skip the closing.
    closeWindow();
    QVERIFY(guardArmed);
}

void TestRules::type(const QList<Edit> &edits)
{
    // Edits go in strictly in the given order, since whether a value is accepted depends on the
    // keyword in the row above at that moment. A failing QVERIFY2 leaves only this helper: the
    // test is marked as failed, but its remaining statements still run.
    for (const Edit &edit : edits)
        QVERIFY2(typeIntoCell(ui->tableWidget_key, edit.row, edit.column, edit.text),
                 qPrintable(QStringLiteral("typing into %1,%2").arg(edit.row).arg(edit.column)));
}

void TestRules::checkBoxes(const QStringList &texts, const QString &title)
{
    const QList<SeenModal> boxes = answerer->boxes();
    // Compares every box since the window opened, in order, so a caller passes the full list and
    // not just the newest text.
    QCOMPARE(answerer->boxTexts(), texts);
    for (const SeenModal &box : boxes) {
        QCOMPARE(box.title, title);
        QCOMPARE(box.parent, window);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Passing NoButton as the default leaves Qt to make Ok the default.
        QCOMPARE(box.defaultButton, QMessageBox::Ok);
    }
}

void TestRules::typing_data()
{
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("warnings");
    // Text in the last row, in either column, makes the table append a new entry row, so one edit
    // gives two rows.
    QTest::newRow("keyword-grows") << QList<Edit>{{0, 0, "a"}} << QStringList{"a|", "|"} << 0;
    QTest::newRow("replacement-only-grows") << QList<Edit>{{0, 1, "A"}} << QStringList{"|A", "|"} << 0;
    // Row 0 has a replacement but no keyword, so "b" in row 1 is refused: one warning, the cell
    // empty again and no third row added.
    QTest::newRow("keyword-below-empty-keyword") << QList<Edit>{{0, 1, "A"}, {1, 0, "b"}} << QStringList{"|A", "|"} << 1;
    QTest::newRow("replacement-below-empty-keyword") << QList<Edit>{{0, 1, "A"}, {1, 1, "B"}} << QStringList{"|A", "|"} << 1;
    QTest::newRow("pairs-in-order") << QList<Edit>{{0, 0, "a"}, {0, 1, "甲"}, {1, 0, "b"}, {1, 1, "乙"}}
                                    << QStringList{"a|甲", "b|乙", "|"} << 0;
    // The third edit goes to row 0 while row 2 is the entry row. Only text in the last row makes
    // the table grow, so three rows remain.
    QTest::newRow("earlier-row-adds-none") << QList<Edit>{{0, 0, "a"}, {1, 0, "b"}, {0, 1, "A"}}
                                           << QStringList{"a|A", "b|", "|"} << 0;
    QTest::newRow("emptying-never-refused") << QList<Edit>{{0, 0, "a"}, {1, 0, "b"}, {2, 0, "c"}, {1, 0, ""}}
                                            << QStringList{"a|", "|", "c|", "|"} << 0;
    // Emptying row 1 is accepted and leaves "c" below it. A later edit in row 2 is checked again,
    // finds no keyword above and loses "C", while the "c" typed earlier stays.
    QTest::newRow("refused-below-emptied-keyword") << QList<Edit>{{0, 0, "a"}, {1, 0, "b"}, {2, 0, "c"}, {1, 0, ""}, {2, 1, "C"}}
                                                   << QStringList{"a|", "|", "c|", "|"} << 1;
}

void TestRules::typing()
{
    QFETCH(QList<Edit>, edits);
    QFETCH(QStringList, rows);
    QFETCH(int, warnings);
    type(edits);
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), rows);
    checkBoxes(repeated(keywordWarning, warnings), QStringLiteral("警告"));
}

// The refused value stays in its cell while the box is up and is gone once it has closed.
void TestRules::refusalEmptiesAfterTheBox()
{
    QString whileShown;
    // Runs while the box is up, so it sees the cell before the refusal empties it. Reading after
    // type() returns would show only the end state.
    answerer->onSeen = [&](const SeenModal &) { whileShown = ui->tableWidget_key->item(1, 1)->text(); };
    type({{0, 1, "A"}, {1, 1, "B"}});
    QCOMPARE(whileShown, QStringLiteral("B"));
    QCOMPARE(ui->tableWidget_key->item(1, 1)->text(), QString());
}

void TestRules::remove_data()
{
    // Two typed pairs make three rows: the pairs at 0 and 1 and the entry row at 2.
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QList<int>>("clicks"); // rows clicked in turn, the later ones with Ctrl held
    QTest::addColumn<QStringList>("rows");
    const QList<Edit> twoPairs{{0, 0, "a"}, {0, 1, "A"}, {1, 0, "b"}, {1, 1, "B"}};
    QTest::newRow("no-current-row") << QList<Edit>() << QList<int>() << QStringList{"|"};
    QTest::newRow("only-row") << QList<Edit>() << QList<int>{0} << QStringList{"|"};
    // The entry row can be removed like any other, which leaves "b|B" as the last row.
    // tableToText() uses this to get a pair into the row that the conversion does not read.
    QTest::newRow("entry-row") << twoPairs << QList<int>{2} << QStringList{"a|A", "b|B"};
    // Clicking 2, then 0 and 1 with Ctrl, selects all three rows but makes row 1 current. Only row
    // 1 goes.
    QTest::newRow("current-of-several-selected") << twoPairs << QList<int>{2, 0, 1} << QStringList{"a|A", "|"};
    QTest::newRow("first-pair") << twoPairs << QList<int>{0} << QStringList{"b|B", "|"};
}

void TestRules::remove()
{
    QFETCH(QList<Edit>, edits);
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, rows);
    QTableWidget *table = ui->tableWidget_key;
    type(edits);
    // Typing can leave a current cell behind, so the case without a current row has to clear it
    // explicitly.
    if (clicks.isEmpty())
        table->selectionModel()->clearCurrentIndex();
    for (int i = 0; i < clicks.size(); ++i)
        QVERIFY(clickCell(table, clicks.at(i), 0, i == 0 ? Qt::NoModifier : Qt::ControlModifier));
    // Checks the starting point: Remove is judged by the current row, which is the last one
    // clicked, or -1 if none was.
    QCOMPARE(table->currentRow(), clicks.isEmpty() ? -1 : clicks.last());
    QTest::mouseClick(ui->pushButton_key_Remove, Qt::LeftButton);
    QCOMPARE(tableRows(table, noItem), rows);
    QCOMPARE(answerer->seen.size(), 0);
}

void TestRules::clear()
{
    type({{0, 0, "a"}, {0, 1, "A"}, {1, 0, "b"}, {2, 0, "c"}});
    ui->plainTextEdit_s1->setPlainText(QStringLiteral("x"));
    ui->plainTextEdit_s2->setPlainText(QStringLiteral("X"));
    QTest::mouseClick(ui->pushButton_key_Clear, Qt::LeftButton);
    // One row with two empty items is left, not a table without rows, so there is still a place to
    // type. The text style's boxes keep their content.
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), QStringList{"|"});
    QCOMPARE(ui->plainTextEdit_s1->toPlainText(), QStringLiteral("x"));
    QCOMPARE(ui->plainTextEdit_s2->toPlainText(), QStringLiteral("X"));
}

void TestRules::tableToText_data()
{
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<bool>("removeLastRow");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("replacements");
    // A table with nothing but the entry row converts nothing, so the text set beforehand survives
    // the switch.
    QTest::newRow("initial-table-keeps-text") << QList<Edit>() << false << "old" << "旧";
    QTest::newRow("two-pairs") << QList<Edit>{{0, 0, "a"}, {0, 1, "A"}, {1, 0, "b"}, {1, 1, "B"}} << false << "a\nb" << "A\nB";
    // Removing the entry row makes "b|B" the last row. The conversion leaves the last row out, so
    // only "a" and "A" arrive.
    QTest::newRow("pair-in-last-row-left-out") << QList<Edit>{{0, 0, "a"}, {0, 1, "A"}, {1, 0, "b"}, {1, 1, "B"}} << true << "a" << "A";
    // The rows end as "a|", "|B" and "c|C". Each empty cell becomes an empty line, which keeps
    // line k of both texts on the same pair; dropping it would put "c" opposite "B".
    QTest::newRow("earlier-empty-cells-become-empty-lines")
        << QList<Edit>{{0, 0, "a"}, {1, 0, "b"}, {1, 1, "B"}, {2, 0, "c"}, {2, 1, "C"}, {1, 0, ""}} << false << "a\n\nc" << "\nB\nC";
    QTest::newRow("spaces-kept") << QList<Edit>{{0, 0, " a b "}, {0, 1, "  A"}} << false << " a b " << "  A";
}

void TestRules::tableToText()
{
    QFETCH(QList<Edit>, edits);
    QFETCH(bool, removeLastRow);
    QFETCH(QString, keywords);
    QFETCH(QString, replacements);
    ui->plainTextEdit_s1->setPlainText(QStringLiteral("old"));
    ui->plainTextEdit_s2->setPlainText(QStringLiteral("旧"));
    type(edits);
    if (removeLastRow) {
        QVERIFY(clickCell(ui->tableWidget_key, ui->tableWidget_key->rowCount() - 1, 0));
        QTest::mouseClick(ui->pushButton_key_Remove, Qt::LeftButton);
    }
    // Switching to text style must only read the table, so its rows are compared before and after.
    const QStringList rowsBefore = tableRows(ui->tableWidget_key, noItem);
    clickTab(ui->tabWidget_2, 1);
    QCOMPARE(ui->tabWidget_2->currentIndex(), 1);
    QCOMPARE(ui->plainTextEdit_s1->toPlainText(), keywords);
    QCOMPARE(ui->plainTextEdit_s2->toPlainText(), replacements);
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), rowsBefore);
    QCOMPARE(answerer->seen.size(), 0);
}

void TestRules::textToTable_data()
{
    QTest::addColumn<QList<Edit>>("edits"); // typed into the table before switching to text style
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("replacements");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("warnings");
    const QList<Edit> none;
    // Without any keyword text there is no conversion: the "A" is ignored and the table keeps its
    // original row, items included.
    QTest::newRow("empty-keywords-change-nothing") << none << "" << "A" << QStringList{"|"} << 0;
    QTest::newRow("two-pairs") << none << "a\nb" << "A\nB" << QStringList{"a|A", "b|B", noItem + "|" + noItem} << 0;
    // The line break at the end counts as a second, empty line on both sides, so an empty pair row
    // appears before the entry row.
    QTest::newRow("trailing-line-break") << none << "a\n" << "A\n" << QStringList{"a|A", "|", noItem + "|" + noItem} << 0;
    // An empty replacement text counts as one empty line, matching the single keyword, so this is
    // not refused as uneven.
    QTest::newRow("empty-replacement-text") << none << "a" << "" << QStringList{"a|", noItem + "|" + noItem} << 0;
    QTest::newRow("spaces-kept") << none << " a b " << "  甲 " << QStringList{" a b |  甲 ", noItem + "|" + noItem} << 0;
    // The old second row stays as the entry row, which readers ignore.
    QTest::newRow("into-larger-table") << QList<Edit>{{0, 0, "a"}, {0, 1, "A"}, {1, 0, "b"}, {1, 1, "B"}, {2, 0, "c"}, {3, 0, "d"}}
                                       << "x" << "X" << QStringList{"x|X", "b|B"} << 0;
    // Two pairs and an entry row already exist, so the three rows are reused and the last keeps
    // its empty items. In "two-pairs" the added entry row has none.
    QTest::newRow("entry-row-kept") << QList<Edit>{{0, 0, "a"}, {0, 1, "A"}, {1, 0, "b"}, {1, 1, "B"}}
                                    << "x\ny" << "X\nY" << QStringList{"x|X", "y|Y", "|"} << 0;
    // Filled through the item-changed slot: each value below the empty keyword is refused.
    QTest::newRow("empty-keyword-line-refuses-four") << none << "a\n\nb\nd" << "A\n\nB\nD"
                                                     << QStringList{"a|A", "|", "|", "|", noItem + "|" + noItem} << 4;
}

void TestRules::textToTable()
{
    QFETCH(QList<Edit>, edits);
    QFETCH(QString, keywords);
    QFETCH(QString, replacements);
    QFETCH(QStringList, rows);
    QFETCH(int, warnings);
    type(edits);
    clickTab(ui->tabWidget_2, 1);
    QVERIFY(ui->plainTextEdit_s1->isVisible());
    typeLines(ui->plainTextEdit_s1, keywords);
    typeLines(ui->plainTextEdit_s2, replacements);
    // Switching with typed pairs has already filled the boxes from the table, so this confirms
    // that typing replaced that text and did not add to it.
    QCOMPARE(ui->plainTextEdit_s1->toPlainText(), keywords);
    QCOMPARE(ui->plainTextEdit_s2->toPlainText(), replacements);

    // Starts only now, so the lines checked below come from the switch back to the table and not
    // from the typing before it.
    DebugCapture debug;
    clickTab(ui->tabWidget_2, 0);
    QCOMPARE(ui->tabWidget_2->currentIndex(), 0);
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), rows);
    // For "a", "", "b", "d" the count is four: row 1 has no keyword, so "b" and "B" in row 2 are
    // refused. That leaves row 2 without a keyword, and "d" and "D" in row 3 are refused as well.
    // The empty replacement in row 1 brings no box.
    checkBoxes(repeated(keywordWarning, warnings), QStringLiteral("警告"));
    QCOMPARE(ui->plainTextEdit_s1->toPlainText(), keywords);
    QCOMPARE(ui->plainTextEdit_s2->toPlainText(), replacements);
    // currentDataTag() returns a char pointer; wrapping it in QByteArray makes == compare the
    // characters and not the addresses.
    if (QByteArray(QTest::currentDataTag()) == "two-pairs")
        QCOMPARE(debug.lines(), (QStringList{"2 2", "\"a\" \"A\"", "\"b\" \"B\""}));
}

void TestRules::refusedTextToTable()
{
    QList<int> pagesAtBox;
    // Notes the current page at the moment each box appears, which tells a switch back before the
    // box from one made after it was closed.
    answerer->onSeen = [&](const SeenModal &) { pagesAtBox.append(ui->tabWidget_2->currentIndex()); };
    type({{0, 0, "k"}, {0, 1, "K"}});
    clickTab(ui->tabWidget_2, 1);
    typeLines(ui->plainTextEdit_s1, QStringLiteral("a\nb"));
    typeLines(ui->plainTextEdit_s2, QStringLiteral("A"));

    clickTab(ui->tabWidget_2, 0);
    // The fixed sentence stays as it was; how many lines each side holds follows it.
    checkBoxes({textCountWarning + QStringLiteral("（关键字 2 行，预替换内容 1 行）")}, QStringLiteral("警告!"));
    // Back on the text page before the box came up, and nothing converted.
    QCOMPARE(pagesAtBox, QList<int>{1});
    QCOMPARE(ui->tabWidget_2->currentIndex(), 1);
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), (QStringList{"k|K", "|"}));
    QCOMPARE(ui->plainTextEdit_s1->toPlainText(), QStringLiteral("a\nb"));
    QCOMPARE(ui->plainTextEdit_s2->toPlainText(), QStringLiteral("A"));

    // The guard is armed again: the next click converts.
    typeLines(ui->plainTextEdit_s2, QStringLiteral("A\nB"));
    clickTab(ui->tabWidget_2, 0);
    QCOMPARE(ui->tabWidget_2->currentIndex(), 0);
    // The table had two rows, "k|K" and the entry row. Both are overwritten by the pairs, and the
    // third row is new, hence without items.
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), (QStringList{"a|A", "b|B", noItem + "|" + noItem}));
    QCOMPARE(answerer->boxes().size(), 1);
}

void TestRules::refusedTableToText()
{
    QList<int> pagesAtBox;
    answerer->onSeen = [&](const SeenModal &) { pagesAtBox.append(ui->tabWidget_2->currentIndex()); };
    ui->plainTextEdit_s1->setPlainText(QStringLiteral("old"));
    ui->plainTextEdit_s2->setPlainText(QStringLiteral("旧"));
    // Row 1 carries only a replacement, so the last pair row has an empty keyword.
    type({{0, 0, "a"}, {0, 1, "A"}, {1, 1, "B"}});
    // "B" was accepted because row 0 has a keyword, and it made the entry row grow. The empty
    // keyword is thus in the last pair row, which is refused, whereas tableToText() shows that one
    // between filled rows passes.
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), (QStringList{"a|A", "|B", "|"}));

    clickTab(ui->tabWidget_2, 1);
    checkBoxes({tableCountWarning}, QStringLiteral("警告!"));
    // The table page was current again before the box came up, the mirror image of
    // refusedTextToTable().
    QCOMPARE(pagesAtBox, QList<int>{0});
    QCOMPARE(ui->tabWidget_2->currentIndex(), 0);
    QCOMPARE(ui->plainTextEdit_s1->toPlainText(), QStringLiteral("old"));
    QCOMPARE(ui->plainTextEdit_s2->toPlainText(), QStringLiteral("旧"));
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), (QStringList{"a|A", "|B", "|"}));

    // Filling in the keyword makes the next click convert.
    type({{1, 0, "b"}});
    clickTab(ui->tabWidget_2, 1);
    QCOMPARE(ui->tabWidget_2->currentIndex(), 1);
    QCOMPARE(ui->plainTextEdit_s1->toPlainText(), QStringLiteral("a\nb"));
    // Still the one box from the refused attempt: the list is not reset between clicks, so a
    // second refusal would show here.
    QCOMPARE(answerer->boxes().size(), 1);
}

// Switching to text style and back without touching the text gives the same pairs in the same
// rows, and leaves the entry row as it was.
void TestRules::roundTrip()
{
    // Covers what a conversion could lose: a leading space, a trailing space and an empty
    // replacement between filled ones, which must return as the empty middle line of the
    // replacements.
    type({{0, 0, "a"}, {0, 1, "A"}, {1, 0, " b"}, {1, 1, ""}, {2, 0, "c"}, {2, 1, "C "}});
    const QStringList before = tableRows(ui->tableWidget_key, noItem);
    QCOMPARE(before, (QStringList{"a|A", " b|", "c|C ", "|"}));
    clickTab(ui->tabWidget_2, 1);
    clickTab(ui->tabWidget_2, 0);
    QCOMPARE(ui->tabWidget_2->currentIndex(), 0);
    // The three pairs fit the four existing rows, so the entry row must still be "|" and not a row
    // without items.
    QCOMPARE(tableRows(ui->tableWidget_key, noItem), before);
    QCOMPARE(answerer->seen.size(), 0);
}

QTEST_MAIN(TestRules)
#include "tst_rules.moc"
