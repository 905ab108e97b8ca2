// Files and folders given on the window's command line (the desktop's "open with"), added to the
// list of the mode in view as a drop there adds them.
#include "app/widget.h"
#include "support/headless.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestCommandLine : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void arguments_data();
    void arguments();

private:
    QTemporaryDir temporary;
    QString root;
    QString previousCurrent;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(temporary.isValid());
    root = QDir(temporary.path()).canonicalPath();
    // Relative arguments are read from the folder the program was started in.
    previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
    // Entries: "name" an empty file, "name/" a folder.
    const QStringList entries{"a.docx", "B.DOCX", "合同 2024.doc", "notes.txt", "folder/c.doc", "folder/d.docx",
                              "folder/~$d.docx", "folder/e.DOCX", "folder/readme.txt", "folder/sub/deep.docx",
                              "empty/"};
    for (const QString &entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestCommandLine::cleanupTestCase()
{
    QDir::setCurrent(previousCurrent);
}

void TestCommandLine::init()
{
    QVERIFY(openWindow());
}

void TestCommandLine::cleanup()
{
    closeWindow();
}

void TestCommandLine::arguments_data()
{
    // In the arguments "@" stands for the test folder's absolute path; the documents expected
    // are named relative to it, in the order listed. "refilled": whether the list's table is
    // drawn anew, as after any add (a folder without documents included), or left as it was.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("refilled");
    QTest::newRow("absolute-files") << 1 << QStringList{"@/a.docx", "@/合同 2024.doc"}
                                    << QStringList{"a.docx", "合同 2024.doc"} << true;
    // As 添加目录: directly inside only, no owner files, the extensions as the folder scan reads them.
    QTest::newRow("folder") << 1 << QStringList{"@/folder"} << QStringList{"folder/c.doc", "folder/d.docx"} << true;
    QTest::newRow("folder-with-slash") << 1 << QStringList{"@/folder/"} << QStringList{"folder/c.doc", "folder/d.docx"}
                                       << true;
    QTest::newRow("relative") << 1 << QStringList{"a.docx", "./folder/../B.DOCX", "folder"}
                              << QStringList{"a.docx", "B.DOCX", "folder/c.doc", "folder/d.docx"} << true;
    QTest::newRow("file-urls") << 1
                               << QStringList{QUrl::fromLocalFile(QStringLiteral("@/合同 2024.doc")).toString(QUrl::FullyEncoded),
                                              "file://@/folder"}
                               << QStringList{"合同 2024.doc", "folder/c.doc", "folder/d.docx"} << true;
    QTest::newRow("files-and-others") << 1
                                      << QStringList{"@/notes.txt", "@/missing.docx", "https://example.org/x.docx",
                                                     "@/a.docx"}
                                      << QStringList{"a.docx"} << true;
    QTest::newRow("nothing-usable") << 1 << QStringList{"@/notes.txt", "@/missing.docx", "https://example.org/x.docx"}
                                    << QStringList{} << false;
    QTest::newRow("folder-without-documents") << 1 << QStringList{"@/empty"} << QStringList{} << true;
    QTest::newRow("none") << 1 << QStringList{} << QStringList{} << false;
    QTest::newRow("twice-listed-twice") << 1 << QStringList{"@/a.docx", "a.docx"} << QStringList{"a.docx", "a.docx"}
                                        << true;
    QTest::newRow("mode-2") << 2 << QStringList{"@/a.docx", "@/folder"}
                            << QStringList{"a.docx", "folder/c.doc", "folder/d.docx"} << true;
}

void TestCommandLine::arguments()
{
    QFETCH(int, mode);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QFETCH(bool, refilled);
    // A path in a URL has its spaces and Chinese encoded, the "@" included.
    const QString encodedRoot = QString::fromLatin1(QUrl::toPercentEncoding(root, "/"));
    for (QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("file:")))
            argument.replace(QStringLiteral("%40"), encodedRoot).replace(QLatin1Char('@'), encodedRoot);
        else
            argument.replace(QLatin1Char('@'), root);
    }
    QStringList expectedPaths;
    QStringList expectedNames;
    for (const QString &name : qAsConst(expected)) {
        expectedPaths.append(root + QLatin1Char('/') + name);
        expectedNames.append(QFileInfo(name).fileName());
    }
    if (mode == 2)
        clickTab(ui->tabWidget, 1);
    else // the one empty row Clear leaves, which a refill would not keep
        QTest::mouseClick(ui->pushButton_list1_Clear, Qt::LeftButton);
    const auto shownDocuments = [this] {
        QStringList shown;
        for (int row = 0; row < ui->tableWidget_list1->rowCount(); ++row) {
            const QTableWidgetItem *item = ui->tableWidget_list1->item(row, 0);
            shown.append(item ? item->text() : QString());
        }
        return shown;
    };
    const QStringList shownBefore = shownDocuments();

    window->addDocumentsFromCommandLine(arguments);

    const WidgetProbe probe(*window);
    QCOMPARE(mode == 2 ? probe.fileList2() : probe.fileList1(), expectedPaths);
    QCOMPARE((mode == 2 ? probe.fileList1() : probe.fileList2()), QStringList());
    if (mode == 1) {
        // The list's table shows the file names; with nothing usable it stays as it was.
        QCOMPARE(shownDocuments(), refilled ? expectedNames : shownBefore);
    } else {
        // A column per document, headed by its file name, after the keywords' column.
        QStringList headers;
        for (int column = 1; column < ui->tableWidget_list2->columnCount(); ++column)
            headers.append(ui->tableWidget_list2->horizontalHeaderItem(column)->text());
        QCOMPARE(headers, expectedNames);
    }
    QVERIFY(answerer->seen.isEmpty());
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
