// The mode-2 matrix driven through its buttons, typed cells and real file dialogs.
#include "app/widget.h"
#include "support/debugcapture.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/tablerows.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands for a cell that has no item at all, so "a|-|-" and "a||" are different rows: the first
// has no items after the keyword, the second has items with empty text.
const QString noItem = QStringLiteral("-");
// Compared whole with each warning's text, so any change to the window's wording, punctuation
// included, has to be made here too.
const QString keywordWarning = QStringLiteral("上一条[被替换关键字]为空,请补充!");

// One typed cell, with row and column counted from zero. The order of a list of edits matters,
// because an edit can append a row that the next one types into.
struct Edit
{
    int row;
    int column;
    QString text;
};

// The labels shown; a column without a header item shows Qt's default, its number.
QStringList headersOf(const QTableWidget *table)
{
    QStringList labels;
    // Asking the model works for a column without a header item too, where horizontalHeaderItem()
    // returns null; removeOnlyColumn() depends on that difference.
    for (int column = 0; column < table->columnCount(); ++column)
        labels.append(table->model()->headerData(column, Qt::Horizontal).toString());
    return labels;
}

// Keeps order and duplicates, so a document added twice gives its name twice and the result can be
// compared entry by entry with the column labels.
QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

} // namespace

// QTest::addColumn and QFETCH carry values in a QVariant, which needs this declaration for the
// edits column. It must come after Edit and before the first use of the type.
Q_DECLARE_METATYPE(QList<Edit>)

class TestMatrix : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    // Qt Test calls initMain() before it constructs the application object, which is the last
    // moment at which platform settings can still take effect.
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so no row
    // inherits another's cells or documents.
    void init();
    void cleanup();
    void typing_data();
    void typing();
    void addFiles();
    void addFolder_data();
    void addFolder();
    void cancel_data();
    void cancel();
    void removeRow_data();
    void removeRow();
    void removeColumn_data();
    void removeColumn();
    void removeOnlyColumn();
    void clear();

private:
    void addDocuments(const QStringList &names);
    void type(const QList<Edit> &edits);
    // Column k+1 names entry k of fileList2, and there is no other column.
    void checkColumnsMatchDocuments();

    // The folder is removed when this object is destroyed, after cleanupTestCase() has run.
    QTemporaryDir temporary;
    QString root;
    QString previousCurrent;
    // Set again in init(), since each test or data row opens its own window; don't use it once
    // closeWindow() has run.
    QTableWidget *matrix = nullptr;
};

void TestMatrix::initTestCase()
{
    QVERIFY(temporary.isValid());
    // Symbolic links are resolved because expected paths are built by appending to root and
    // compared as text with the paths the window holds.
    root = QFileInfo(temporary.path()).canonicalFilePath();
    // The dialogs start here: a cancelled folder dialog taken for a choice would list these.
    for (const char *name : {"m0.docx", "m1.doc", "m2.docx"}) {
        // Opening for writing is enough to create the file; the matrix tests use names and paths,
        // so the documents can stay empty.
        QFile file(root + QLatin1Char('/') + QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The folder holds two Word files listed here out of name order, a text file and a Word file
    // one level deeper, so the result shows sorting, filtering and depth at once. The "empty"
    // folder still has a file, just not a Word one.
    for (const char *name : {"folder/b.docx", "folder/a.doc", "folder/c.txt", "folder/sub/d.docx", "empty/notes.txt"}) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    previousCurrent = QDir::currentPath();
    // The tests choose files by bare name and addFiles() expects its first dialog to start in ".",
    // so both depend on root being the current folder.
    QVERIFY(QDir::setCurrent(root));
}

void TestMatrix::cleanupTestCase()
{
    // Leaves the temporary folder before it is deleted; some systems refuse to remove a process's
    // current folder.
    QDir::setCurrent(previousCurrent);
}

void TestMatrix::init()
{
    QVERIFY(openWindow());
    matrix = ui->tableWidget_list2;
    // The matrix is on the second tab, and real clicks and key presses need it visible, which the
    // next check confirms before any test relies on it.
    clickTab(ui->tabWidget, 1);
    QVERIFY(matrix->isVisible());
}

void TestMatrix::cleanup()
{
    // Repeats the column check after removals, clearing and cancelled dialogs, which don't end in
    // addDocuments(). It has to come before closeWindow() because it reads the window. A failed
    // comparison returns from the helper alone, so the window is still closed.
    checkColumnsMatchDocuments();
    closeWindow();
}

void TestMatrix::addDocuments(const QStringList &names)
{
    // The answer is queued before the click because the dialog opens while the click is being
    // handled.
    answerer->queueFileDialog(FileDialogActions::chooseFiles(names));
    QTest::mouseClick(ui->pushButton_list2_Add, Qt::LeftButton);
    checkColumnsMatchDocuments();
}

void TestMatrix::type(const QList<Edit> &edits)
{
    // The first edit that fails ends this helper, and the message names its cell; the calling test
    // itself carries on to its own comparisons.
    for (const Edit &edit : edits)
        QVERIFY2(typeIntoCell(matrix, edit.row, edit.column, edit.text),
                 qPrintable(QStringLiteral("typing into %1,%2").arg(edit.row).arg(edit.column)));
}

void TestMatrix::checkColumnsMatchDocuments()
{
    const QStringList &files = WidgetProbe(*window).fileList2();
    // Column 0 is counted apart from the documents: with none the matrix has one column and mid(1)
    // is empty, with three it has four columns and mid(1) gives the three names to compare.
    QCOMPARE(matrix->columnCount(), files.size() + 1);
    QCOMPARE(headersOf(matrix).mid(1), fileNames(files));
}

void TestMatrix::typing_data()
{
    // The number of documents taken from the start of m0.docx, m1.doc, so 1 means m0.docx alone.
    QTest::addColumn<int>("documents");
    QTest::addColumn<QList<Edit>>("edits");
    // One string for each expected row, its cells joined by "|"; "||" is thus a row of three empty
    // cells, and the blank entry row at the end is listed too.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("warnings");
    // Rows that existed before the documents came have no items in their columns.
    QTest::newRow("keyword-in-entry-row") << 2 << QList<Edit>{{0, 0, "a"}} << QStringList{"a|-|-", "||"} << 0;
    // A value without a keyword is accepted in row 0, as there is no keyword above it to be empty,
    // and it appends a new entry row just as a keyword does.
    QTest::newRow("replacement-in-entry-row") << 2 << QList<Edit>{{0, 2, "X"}} << QStringList{"|-|X", "||"} << 0;
    QTest::newRow("no-documents") << 0 << QList<Edit>{{0, 0, "a"}, {1, 0, "b"}} << QStringList{"a", "b", ""} << 0;
    // Typing "a" into row 0 appends row 1, and "b" into row 1 appends row 2. The two values go
    // into rows that already have one below, so the table ends with three rows, not five.
    QTest::newRow("pairs-in-order") << 1 << QList<Edit>{{0, 0, "a"}, {0, 1, "甲"}, {1, 0, "b"}, {1, 1, "乙"}}
                                    << QStringList{"a|甲", "b|乙", "|"} << 0;
    // X makes row 1 while the keyword of row 0 stays empty. Then "b" in row 1 is refused: its cell
    // is emptied, one warning appears and no third row is added.
    QTest::newRow("keyword-below-empty-keyword") << 1 << QList<Edit>{{0, 1, "X"}, {1, 0, "b"}} << QStringList{"|X", "|"} << 1;
    // The keyword above counts, not the cell above, which here holds a value.
    QTest::newRow("document-cell-below-empty-keyword") << 2 << QList<Edit>{{0, 1, "X"}, {1, 1, "Y"}}
                                                       << QStringList{"|X|-", "||"} << 1;
    // By the time A is typed, row 0 is no longer the last row, so the count stays at three.
    QTest::newRow("earlier-row-adds-none") << 1 << QList<Edit>{{0, 0, "a"}, {1, 0, "b"}, {0, 1, "A"}}
                                           << QStringList{"a|A", "b|", "|"} << 0;
    // The emptied keyword cell keeps its item, hence "" and not "-" at the start of row 0, and row
    // 1 stays although the keyword above it is gone.
    QTest::newRow("emptying-adds-none") << 1 << QList<Edit>{{0, 0, "a"}, {1, 0, "b"}, {0, 0, ""}}
                                        << QStringList{"|-", "b|", "|"} << 0;
    // Row 1 has its own keyword "b", yet B is refused because the keyword of row 0 was emptied;
    // "b" itself, typed earlier, is kept.
    QTest::newRow("refused-below-emptied-keyword") << 1 << QList<Edit>{{0, 0, "a"}, {1, 0, "b"}, {0, 0, ""}, {1, 1, "B"}}
                                                   << QStringList{"|-", "b|", "|"} << 1;
}

void TestMatrix::typing()
{
    QFETCH(int, documents);
    QFETCH(QList<Edit>, edits);
    QFETCH(QStringList, rows);
    QFETCH(int, warnings);
    // Without documents no dialog is opened, so the matrix keeps its keyword column alone.
    if (documents > 0)
        addDocuments(QStringList{"m0.docx", "m1.doc"}.mid(0, documents));
    type(edits);
    QCOMPARE(tableRows(matrix, noItem), rows);
    // The file dialog answered in addDocuments() is not among the boxes, so a row with documents
    // can still expect zero.
    const QList<SeenModal> boxes = answerer->boxes();
    QCOMPARE(boxes.size(), warnings);
    for (const SeenModal &box : boxes) {
        QCOMPARE(box.title, QStringLiteral("警告"));
        QCOMPARE(box.text, keywordWarning);
        QCOMPARE(box.parent, window);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.defaultButton, QMessageBox::Ok);
    }
}

void TestMatrix::addFiles()
{
    // Typed before any document is added, so that rows 0 and 1 already exist when the new columns
    // arrive.
    type({{0, 0, "a"}});
    QCOMPARE(tableRows(matrix, noItem), (QStringList{"a", ""}));

    DebugCapture debug;
    // Chosen out of name order, to show that columns follow the order of choice. The capture
    // starts just before, and each expected line has the quotes that qDebug() puts around a
    // QString.
    addDocuments({QStringLiteral("m1.doc"), QStringLiteral("m0.docx")});
    QCOMPARE(debug.lines(), (QStringList{'"' + root + "/m1.doc\"", '"' + root + "/m0.docx\""}));
    // A document already in the list is accepted again and gets a second column of its own.
    addDocuments({QStringLiteral("m1.doc")});
    const QStringList expected{root + "/m1.doc", root + "/m0.docx", root + "/m1.doc"};
    QCOMPARE(WidgetProbe(*window).fileList2(), expected);
    QCOMPARE(headersOf(matrix), (QStringList{"关键字", "m1.doc", "m0.docx", "m1.doc"}));
    // The keyword column keeps its cells; the new columns have none in the existing rows.
    QCOMPARE(tableRows(matrix, noItem), (QStringList{"a|-|-|-", "|-|-|-"}));

    // Two entries, one for each add; the keyword typed at the start raised no box.
    const QList<SeenModal> dialogs = answerer->seen;
    QCOMPARE(dialogs.size(), 2);
    for (const SeenModal &dialog : dialogs) {
        QCOMPARE(dialog.parent, window);
        QCOMPARE(dialog.title, QStringLiteral("选择WORD文档:"));
        QCOMPARE(dialog.fileMode, QFileDialog::ExistingFiles);
        QCOMPARE(dialog.nameFilters, QStringList{"Word文件(*.doc *.docx)"});
        // Both dialogs resolve to root, so this can't tell their starting folders apart; the
        // unresolved directoryPath compared after the loop can.
        QCOMPARE(dialog.directoryAbsolute, root);
    }
    // The first dialog starts in the current folder, the second in the folder just chosen.
    QCOMPARE(dialogs.first().directoryPath, QStringLiteral("."));
    QCOMPARE(dialogs.last().directoryPath, root);
}

void TestMatrix::addFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("added");
    // c.txt is left out for its type and sub/d.docx for its depth.
    QTest::newRow("word-documents") << "folder" << QStringList{"a.doc", "b.docx"};
    QTest::newRow("no-documents") << "empty" << QStringList();
}

void TestMatrix::addFolder()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, added);
    // One document is there beforehand, so the result shows that a folder's files are appended and
    // don't replace the list. Its own debug output comes before the capture begins.
    addDocuments({QStringLiteral("m2.docx")});
    DebugCapture debug;
    answerer->queueFileDialog(FileDialogActions::chooseFolder(root + QLatin1Char('/') + folder));
    QTest::mouseClick(ui->pushButton_list2_Adds, Qt::LeftButton);
    QCOMPARE(fileNames(WidgetProbe(*window).fileList2()), QStringList{"m2.docx"} + added);
    // The chosen folder, then every path as the labels are rebuilt, whether or not any was added.
    QStringList expectedDebug{'"' + root + '/' + folder + '"', '"' + root + "/m2.docx\""};
    for (const QString &name : qAsConst(added))
        expectedDebug.append('"' + root + '/' + folder + '/' + name + '"');
    QCOMPARE(debug.lines(), expectedDebug);

    // The last dialog seen is the folder dialog, since the one that added m2.docx came first.
    const SeenModal dialog = answerer->seen.last();
    QCOMPARE(dialog.parent, window);
    QCOMPARE(dialog.title, QStringLiteral("选择WORD所在目录:"));
    QCOMPARE(dialog.fileMode, QFileDialog::Directory);
    // It opens where the files added just before were chosen.
    QCOMPARE(dialog.directoryPath, root);
}

void TestMatrix::cancel_data()
{
    QTest::addColumn<bool>("byFolder");
    QTest::newRow("files") << false;
    QTest::newRow("folder") << true;
}

void TestMatrix::cancel()
{
    QFETCH(bool, byFolder);
    addDocuments({QStringLiteral("m0.docx")});
    type({{0, 0, "a"}});
    // Taken after the typing, so the comparison at the end covers the typed keyword, the missing
    // item beside it and the entry row.
    const QStringList rows = tableRows(matrix, noItem);
    answerer->queueFileDialog(FileDialogActions::cancel());
    QTest::mouseClick(byFolder ? ui->pushButton_list2_Adds : ui->pushButton_list2_Add, Qt::LeftButton);
    // One dialog for the add and one for the cancel. Without this count the test would also pass
    // if the second button opened nothing.
    QCOMPARE(answerer->seen.size(), 2);
    QCOMPARE(fileNames(WidgetProbe(*window).fileList2()), QStringList{"m0.docx"});
    QCOMPARE(tableRows(matrix, noItem), rows);
}

void TestMatrix::removeRow_data()
{
    QTest::addColumn<int>("row"); // -1: no current cell
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("documents");
    const QStringList both{"m0.docx", "m1.doc"};
    // Row 0 existed before the documents came, so its untouched third cell has no item. Rows
    // appended later have items in each column, which is why row 1 ends in an empty cell.
    QTest::newRow("no-current-row") << -1 << QStringList{"a|A|-", "b|B|", "||"} << both;
    QTest::newRow("keyword-row") << 0 << QStringList{"b|B|", "||"} << both;
    // Removing the entry row does not bring a new one; the table is left with its two keyword
    // rows.
    QTest::newRow("entry-row") << 2 << QStringList{"a|A|-", "b|B|"} << both;
}

void TestMatrix::removeRow()
{
    QFETCH(int, row);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, documents);
    addDocuments({QStringLiteral("m0.docx"), QStringLiteral("m1.doc")});
    type({{0, 0, "a"}, {0, 1, "A"}, {1, 0, "b"}, {1, 1, "B"}});
    // Clearing the current index makes currentRow() return -1, the state in which the button must
    // change nothing.
    if (row < 0)
        matrix->selectionModel()->clearCurrentIndex();
    else
        QVERIFY(clickCell(matrix, row, 1));
    // Clicking a button leaves the table's current cell as it was, so the row clicked above is the
    // one removed.
    QTest::mouseClick(ui->pushButton_list2_RemoveRow, Qt::LeftButton);
    QCOMPARE(tableRows(matrix, noItem), rows);
    QCOMPARE(fileNames(WidgetProbe(*window).fileList2()), documents);
    if (row == 2) {
        // The last keyword row is now the entry row: a value typed there appends a new one.
        type({{1, 2, "B2"}});
        QCOMPARE(tableRows(matrix, noItem), (QStringList{"a|A|-", "b|B|B2", "||"}));
        // Still just the dialog that added the documents: B2 raised no warning, because the
        // keyword above it is "a".
        QCOMPARE(answerer->seen.size(), 1);
    }
}

void TestMatrix::removeColumn_data()
{
    QTest::addColumn<int>("column"); // -1: no current cell
    QTest::addColumn<QStringList>("documents");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QString>("firstRow");
    const QStringList all{"m0.docx", "m1.doc", "m2.docx"};
    QTest::newRow("no-current-column") << -1 << all << QStringList{"关键字", "m0.docx", "m1.doc", "m2.docx"} << "k|v0|v1|v2";
    // Column 1 stands for entry 0 of the list, so removing it drops m0.docx and its value v0
    // together.
    QTest::newRow("first-document") << 1 << QStringList{"m1.doc", "m2.docx"} << QStringList{"关键字", "m1.doc", "m2.docx"} << "k|v1|v2";
    QTest::newRow("middle-document") << 2 << QStringList{"m0.docx", "m2.docx"} << QStringList{"关键字", "m0.docx", "m2.docx"} << "k|v0|v2";
    QTest::newRow("last-document") << 3 << QStringList{"m0.docx", "m1.doc"} << QStringList{"关键字", "m0.docx", "m1.doc"} << "k|v0|v1";
    // The first document's column takes the keyword column's place, header and all.
    QTest::newRow("keyword-column") << 0 << QStringList{"m1.doc", "m2.docx"} << QStringList{"m0.docx", "m1.doc", "m2.docx"} << "v0|v1|v2";
}

void TestMatrix::removeColumn()
{
    QFETCH(int, column);
    QFETCH(QStringList, documents);
    QFETCH(QStringList, headers);
    QFETCH(QString, firstRow);
    addDocuments({QStringLiteral("m0.docx"), QStringLiteral("m1.doc"), QStringLiteral("m2.docx")});
    // Each column gets its own value, so a value that ended up under the wrong document would show
    // in the first row.
    type({{0, 0, "k"}, {0, 1, "v0"}, {0, 2, "v1"}, {0, 3, "v2"}});
    if (column < 0)
        matrix->selectionModel()->clearCurrentIndex();
    else
        QVERIFY(clickCell(matrix, 0, column));
    QTest::mouseClick(ui->pushButton_list2_RemoveColumn, Qt::LeftButton);
    // For the keyword column, m0.docx leaves the list although its column stays: that column is
    // now column 0, which stands for no document, and columns 1 and 2 still match m1.doc and
    // m2.docx.
    QCOMPARE(fileNames(WidgetProbe(*window).fileList2()), documents);
    QCOMPARE(headersOf(matrix), headers);
    QCOMPARE(tableRows(matrix, noItem).first(), firstRow);
    // Removing a column leaves the rows alone: the keyword row and the entry row.
    QCOMPARE(matrix->rowCount(), 2);
}

// Removing the last column resets the matrix, and the new column 0 has no label of its own
// until documents are added again.
void TestMatrix::removeOnlyColumn()
{
    // With no documents the keyword column is the only one, and the two keywords make three rows.
    type({{0, 0, "a"}, {1, 0, "b"}});
    QVERIFY(clickCell(matrix, 1, 0));
    QTest::mouseClick(ui->pushButton_list2_RemoveColumn, Qt::LeftButton);
    // One row with one cell remains; the two checks after it show that the cell has an item while
    // its header has none, which is why the label falls back to "1".
    QCOMPARE(tableRows(matrix, noItem), QStringList{""});
    QVERIFY(matrix->item(0, 0));
    QVERIFY(!matrix->horizontalHeaderItem(0));
    QCOMPARE(headersOf(matrix), QStringList{"1"});
    QVERIFY(WidgetProbe(*window).fileList2().isEmpty());

    addDocuments({QStringLiteral("m2.docx")});
    QCOMPARE(headersOf(matrix), (QStringList{"关键字", "m2.docx"}));
}

void TestMatrix::clear()
{
    addDocuments({QStringLiteral("m0.docx"), QStringLiteral("m1.doc")});
    type({{0, 0, "a"}, {0, 1, "A"}, {1, 0, "b"}});
    QVERIFY(clickCell(matrix, 0, 0));
    QTest::mouseClick(ui->pushButton_list2_Clear, Qt::LeftButton);
    QCOMPARE(tableRows(matrix, noItem), QStringList{""});
    QVERIFY(matrix->item(0, 0));
    // Unlike removing the only column, clearing keeps the keyword label.
    QCOMPARE(headersOf(matrix), QStringList{"关键字"});
    QVERIFY(WidgetProbe(*window).fileList2().isEmpty());

    // Removing the only row clears the same way, documents included.
    addDocuments({QStringLiteral("m2.docx")});
    type({{0, 0, "c"}});
    // The entry row goes first, which leaves the "c" row as the only one; removing that one then
    // takes the document away too.
    QVERIFY(clickCell(matrix, 1, 0));
    QTest::mouseClick(ui->pushButton_list2_RemoveRow, Qt::LeftButton);
    QVERIFY(clickCell(matrix, 0, 0));
    QTest::mouseClick(ui->pushButton_list2_RemoveRow, Qt::LeftButton);
    QCOMPARE(tableRows(matrix, noItem), QStringList{""});
    QCOMPARE(headersOf(matrix), QStringList{"关键字"});
    QVERIFY(WidgetProbe(*window).fileList2().isEmpty());
}

// Supplies main() with an application object. The include after it is needed because a class with
// Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestMatrix)
#include "tst_matrix.moc"
