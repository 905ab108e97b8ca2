// The mode-1 document list driven through its buttons, real file dialogs and real folders.
#include "app/widget.h"
#include "support/debugcapture.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Clicks the mode-1 list's buttons and compares the outcome in three places: the paths the window
// holds, read through WidgetProbe, the texts in its table, and the dialog recorded in
// answerer->seen. An answer is queued before the click that opens its dialog, because the click
// returns only when the modal dialog has closed. The window is new for each test row, while the
// files live in one temporary folder that is also the current directory, so bare names and the
// dialogs' "." lead there.
const QString noItem = QStringLiteral("<no item>");

// A cell without an item is reported as noItem, which keeps it apart from an item with empty text:
// a cleared list gives {""} and not {"<no item>"}.
QStringList columnTexts(const QTableWidget *table, int column = 0)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, column);
        texts.append(item ? item->text() : noItem);
    }
    return texts;
}

QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

} // namespace

// window, ui and answerer, used throughout, are declared in no slot here; they come from the
// WindowFixture base.
class TestDocuments : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the QApplication, so the preparation is in force
    // when the application starts.
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    // Qt Test runs these slots in the order declared. A slot ending in _data supplies the rows for
    // the test of the same name, and init and cleanup run around each row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void folderScan_data();
    void folderScan();
    void missingFolderScan();
    void addFiles();
    void addingTwiceListsTwice_data();
    void addingTwiceListsTwice();
    void cancel_data();
    void cancel();
    void addIntoCleared_data();
    void addIntoCleared();
    void remove_data();
    void remove();
    void clear();

private:
    // Entries: "name" a file, "name/" a folder, "name->target" a link, "dir/name" inside a folder.
    QString makeFolder(const QStringList &entries);
    void addFilesByDialog(const QStringList &names);
    void addFolderByDialog(const QString &folder);

    QTemporaryDir temporary;
    QString root;
    QString previousCurrent;
    // Number of folders made so far; makeFolder raises it first, giving scan1, scan2 and so on, so
    // one row's entries do not turn up in another row's scan.
    int folders = 0;
};

void TestDocuments::initTestCase()
{
    QVERIFY(temporary.isValid());
    // Canonical, so that expected paths still match if the temporary location is itself reached
    // through a link.
    root = QFileInfo(temporary.path()).canonicalFilePath();
    // Documents in the dialogs' starting folder: a cancelled folder dialog that was taken for
    // a choice would list them.
    for (const char *name : {"d0.docx", "d1.doc", "d2.docx", "报告 甲.docx"}) {
        // Opening for writing is enough to create the file; it stays empty, since these tests look
        // at names and not at contents.
        QFile file(root + QLatin1Char('/') + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Must be read before setCurrent replaces it; cleanupTestCase goes back there.
    previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
}

void TestDocuments::cleanupTestCase()
{
    QDir::setCurrent(previousCurrent);
}

void TestDocuments::init()
{
    QVERIFY(openWindow());
}

void TestDocuments::cleanup()
{
    closeWindow();
}

// Builds a fresh folder under root and returns its absolute path. Entries are made in the order
// given, and parent folders are created as needed.
QString TestDocuments::makeFolder(const QStringList &entries)
{
    const QString folder = root + QStringLiteral("/scan%1").arg(++folders);
    QDir().mkpath(folder);
    for (const QString &entry : entries) {
        // The part before "->" is the name to create: "link.docx->a.txt" gives link.docx, and an
        // entry without an arrow is taken whole.
        const QString path = folder + QLatin1Char('/') + entry.section(QStringLiteral("->"), 0, 0);
        if (entry.contains(QStringLiteral("->"))) {
            // QFile::link takes the target first and the link's name second. A target that was not
            // created, as in "broken.doc->gone.doc", leaves a dangling link.
            QFile::link(folder + QLatin1Char('/') + entry.section(QStringLiteral("->"), 1), path);
        } else if (entry.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
        } else {
            // For "sub/g.docx" the folder sub has to exist first, because opening a file does not
            // create its folders.
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
    }
    return folder;
}

// Bare names are looked up in the dialog's folder, which is root for a new window; absolute paths
// work as well.
void TestDocuments::addFilesByDialog(const QStringList &names)
{
    answerer->queueFileDialog(FileDialogActions::chooseFiles(names));
    QTest::mouseClick(ui->pushButton_list1_Add, Qt::LeftButton);
}

void TestDocuments::addFolderByDialog(const QString &folder)
{
    answerer->queueFileDialog(FileDialogActions::chooseFolder(folder));
    QTest::mouseClick(ui->pushButton_list1_Adds, Qt::LeftButton);
}

void TestDocuments::folderScan_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");
    // As the file dialog's filter and a drop take them.
    QTest::newRow("suffixes-any-case") << QStringList{"a.doc", "b.docx", "Z.DOC", "d.Docx", "e.docm", "f.doc.bak", "g.txt"}
                                       << QStringList{"a.doc", "b.docx", "d.Docx", "Z.DOC"};
    // Plain character order would put the capital B first; the expected order has it between a and
    // c.
    QTest::newRow("order-ignores-case") << QStringList{"c.doc", "B.docx", "a.doc"} << QStringList{"a.doc", "B.docx", "c.doc"};
    // g.docx lies one level down, and folder.docx is a folder despite its suffix, so neither is a
    // document of the scanned folder.
    QTest::newRow("subfolders-not-entered") << QStringList{"sub/g.docx", "h.doc", "folder.docx/"} << QStringList{"h.doc"};
    QTest::newRow("hidden-skipped") << QStringList{".x.docx", "y.docx"} << QStringList{"y.docx"};
    // A link counts by its own suffix, so link.docx is listed though it leads to a .txt; its
    // target must still be an existing file, which rules out broken.doc and dirlink.doc.
    QTest::newRow("links-by-target") << QStringList{"a.txt", "sub/", "link.docx->a.txt", "broken.doc->gone.doc", "dirlink.doc->sub"}
                                     << QStringList{"link.docx"};
    // Names beginning with "~$" are left out even with a Word suffix; the ".~lock" entry is hidden
    // and ends in "#".
    QTest::newRow("office-owner-files-skipped") << QStringList{"~$report.doc", "~$ntract.docx", "report.doc", "contract.docx", ".~lock.report.doc#"}
                                                << QStringList{"contract.docx", "report.doc"};
    QTest::newRow("nothing-found") << QStringList{"readme.txt"} << QStringList();
}

void TestDocuments::folderScan()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);
    const QString folder = makeFolder(entries);
    QStringList expectedPaths;
    for (const QString &name : qAsConst(expected))
        expectedPaths.append(folder + QLatin1Char('/') + name);

    // Has to exist before the click, or the lines written during the scan would be missed.
    DebugCapture debug;
    addFolderByDialog(folder);
    const QStringList &files = WidgetProbe(*window).fileList1();
    QCOMPARE(files, expectedPaths);
    QCOMPARE(columnTexts(ui->tableWidget_list1), expected);
    // The chosen folder, then every listed path as the table is refilled.
    QStringList expectedDebug{QLatin1Char('"') + folder + QLatin1Char('"')};
    for (const QString &path : qAsConst(expectedPaths))
        expectedDebug.append(QLatin1Char('"') + path + QLatin1Char('"'));
    // qDebug prints a QString in quotes, hence the quotes above. A folder with one document gives
    // two lines: the folder, then the path.
    QCOMPARE(debug.lines(), expectedDebug);

    QCOMPARE(answerer->seen.size(), 1);
    const SeenModal &dialog = answerer->seen.first();
    QCOMPARE(dialog.className, QStringLiteral("QFileDialog"));
    QCOMPARE(dialog.parent, window);
    QCOMPARE(dialog.title, QStringLiteral("选择WORD所在目录:"));
    QCOMPARE(dialog.fileMode, QFileDialog::Directory);
    // The path as the window passed it; the next check resolves it, which gives root only because
    // initTestCase made root the current directory.
    QCOMPARE(dialog.directoryPath, QStringLiteral("."));
    QCOMPARE(dialog.directoryAbsolute, root);
    // Compared with a newly constructed dialog: the window sets no filter of its own when asking
    // for a folder.
    QCOMPARE(dialog.nameFilters, QFileDialog().nameFilters());
}

// Calls the scan directly, without a dialog. A folder that does not exist adds nothing, and what
// the list already held stays.
void TestDocuments::missingFolderScan()
{
    QStringList list{QStringLiteral("kept.docx")};
    WidgetProbe(*window).ergodic(root + QStringLiteral("/no-such-folder"), &list);
    QCOMPARE(list, QStringList{"kept.docx"});
}

void TestDocuments::addFiles()
{
    DebugCapture debug;
    addFilesByDialog({QStringLiteral("d1.doc"), QStringLiteral("报告 甲.docx")});
    const QStringList expected{root + QStringLiteral("/d1.doc"), root + QStringLiteral("/报告 甲.docx")};
    QCOMPARE(WidgetProbe(*window).fileList1(), expected);
    QCOMPARE(columnTexts(ui->tableWidget_list1), (QStringList{"d1.doc", "报告 甲.docx"}));
    // One line per listed path; choosing files has no extra line for the choice, as choosing a
    // folder has.
    QCOMPARE(debug.lines().size(), 2);

    QCOMPARE(answerer->seen.size(), 1);
    const SeenModal &dialog = answerer->seen.first();
    QCOMPARE(dialog.parent, window);
    QCOMPARE(dialog.title, QStringLiteral("选择WORD文档:"));
    QCOMPARE(dialog.fileMode, QFileDialog::ExistingFiles);
    QCOMPARE(dialog.nameFilters, QStringList{"Word文件(*.doc *.docx)"});
    QCOMPARE(dialog.directoryPath, QStringLiteral("."));
    QCOMPARE(dialog.directoryAbsolute, root);
}

void TestDocuments::addingTwiceListsTwice_data()
{
    QTest::addColumn<bool>("byFolder");
    QTest::newRow("same-files") << false;
    QTest::newRow("same-folder") << true;
}

void TestDocuments::addingTwiceListsTwice()
{
    QFETCH(bool, byFolder);
    const QString folder = makeFolder({QStringLiteral("b.docx"), QStringLiteral("a.doc")});
    for (int i = 0; i < 2; ++i) {
        if (byFolder)
            addFolderByDialog(folder);
        else
            addFilesByDialog({folder + QStringLiteral("/b.docx"), folder + QStringLiteral("/a.doc")});
    }
    // Files keep the order in which the dialog returned them, b before a, while a folder scan
    // sorts by name.
    const QStringList once = byFolder ? QStringList{"a.doc", "b.docx"} : QStringList{"b.docx", "a.doc"};
    const QStringList &files = WidgetProbe(*window).fileList1();
    QCOMPARE(fileNames(files), once + once);
    QCOMPARE(columnTexts(ui->tableWidget_list1), once + once);
}

void TestDocuments::cancel_data()
{
    QTest::addColumn<bool>("byFolder");
    QTest::newRow("files") << false;
    QTest::newRow("folder") << true;
}

void TestDocuments::cancel()
{
    QFETCH(bool, byFolder);
    addFilesByDialog({QStringLiteral("d0.docx")});
    // A copy, so that a change to the window's list after the cancelled dialog would show as a
    // difference.
    const QStringList before = WidgetProbe(*window).fileList1();
    answerer->queueFileDialog(FileDialogActions::cancel());
    QTest::mouseClick(byFolder ? ui->pushButton_list1_Adds : ui->pushButton_list1_Add, Qt::LeftButton);
    // The dialog that added d0.docx and the cancelled one; a smaller count would mean that the
    // second button opened nothing.
    QCOMPARE(answerer->seen.size(), 2);
    QCOMPARE(WidgetProbe(*window).fileList1(), before);
    QCOMPARE(columnTexts(ui->tableWidget_list1), QStringList{"d0.docx"});
}

void TestDocuments::addIntoCleared_data()
{
    QTest::addColumn<bool>("byFolder");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two-files") << false << QStringList{"d0.docx", "d2.docx"};
    // The refill sets the row count to the list's length, which drops the empty row.
    QTest::newRow("folder-without-documents") << true << QStringList();
}

void TestDocuments::addIntoCleared()
{
    QFETCH(bool, byFolder);
    QFETCH(QStringList, expected);
    QTest::mouseClick(ui->pushButton_list1_Clear, Qt::LeftButton);
    // Clear leaves one row with an empty item. The documents added next must replace that row, not
    // follow it.
    QCOMPARE(columnTexts(ui->tableWidget_list1), QStringList{""});
    if (byFolder)
        addFolderByDialog(makeFolder({QStringLiteral("notes.txt")}));
    else
        addFilesByDialog({QStringLiteral("d0.docx"), QStringLiteral("d2.docx")});
    QCOMPARE(columnTexts(ui->tableWidget_list1), expected);
    QCOMPARE(fileNames(WidgetProbe(*window).fileList1()), expected);
}

void TestDocuments::remove_data()
{
    QTest::addColumn<int>("documents");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QList<int>>("clicks"); // rows clicked in turn, the later ones with Ctrl held
    QTest::addColumn<QStringList>("expected");
    const QStringList cleared{""};
    // A new window already shows the single blank row, so removing with no current row leaves it
    // unchanged.
    QTest::newRow("at-start") << 0 << false << QList<int>() << cleared;
    QTest::newRow("on-cleared-row") << 0 << true << QList<int>{0} << cleared;
    QTest::newRow("first") << 3 << false << QList<int>{0} << QStringList{"d1.doc", "d2.docx"};
    QTest::newRow("last") << 3 << false << QList<int>{2} << QStringList{"d0.docx", "d1.doc"};
    // After clicks on rows 2, 0 and 1 all three are selected but row 1 is current, so only d1.doc
    // goes.
    QTest::newRow("current-of-several-selected") << 3 << false << QList<int>{2, 0, 1} << QStringList{"d0.docx", "d2.docx"};
    // Removing the last document brings the blank row back; the table does not shrink to no rows.
    QTest::newRow("only-document") << 1 << false << QList<int>{0} << cleared;
}

void TestDocuments::remove()
{
    QFETCH(int, documents);
    QFETCH(bool, clearFirst);
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, expected);
    const QStringList all{"d0.docx", "d1.doc", "d2.docx"};
    if (clearFirst)
        QTest::mouseClick(ui->pushButton_list1_Clear, Qt::LeftButton);
    if (documents > 0)
        addFilesByDialog(all.mid(0, documents));
    QTableWidget *table = ui->tableWidget_list1;
    // The first click selects its row alone; Ctrl keeps the earlier rows selected while the
    // current row moves to the one clicked.
    for (int i = 0; i < clicks.size(); ++i)
        QVERIFY(clickCell(table, clicks.at(i), 0, i == 0 ? Qt::NoModifier : Qt::ControlModifier));
    // Confirms the starting state, so that the result can be put down to the current row and not
    // to a selection that failed to build up.
    if (clicks.isEmpty())
        QCOMPARE(table->currentRow(), -1);
    else
        QCOMPARE(table->selectionModel()->selectedRows().size(), clicks.size());

    QTest::mouseClick(ui->pushButton_list1_Remove, Qt::LeftButton);
    QCOMPARE(columnTexts(table), expected);
    const QStringList &files = WidgetProbe(*window).fileList1();
    // The blank row stands for no document: the table shows {""} while the list of paths is empty,
    // so the two cannot be compared directly.
    if (expected == QStringList{""})
        QVERIFY(files.isEmpty());
    else
        QCOMPARE(fileNames(files), expected);
}

void TestDocuments::clear()
{
    addFilesByDialog({QStringLiteral("d0.docx"), QStringLiteral("d1.doc")});
    QTest::mouseClick(ui->pushButton_list1_Clear, Qt::LeftButton);
    QCOMPARE(ui->tableWidget_list1->rowCount(), 1);
    // Checked on its own because the next line dereferences the item; a failed QVERIFY returns
    // from the test.
    QVERIFY(ui->tableWidget_list1->item(0, 0));
    QCOMPARE(ui->tableWidget_list1->item(0, 0)->text(), QString());
    QVERIFY(WidgetProbe(*window).fileList1().isEmpty());
}

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
