// What the window keeps from one session to the next (folders, size, options, keyword lists,
// pairs), 添加目录 with subfolders, the document counts and the keyword lists' button. Each
// "restart" is a new window over the settings the last one left.
#include "app/widget.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/tablerows.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "support/windowfixture.h"
#include "ui_widget.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestRemember : public QObject, private WindowFixture
{
    Q_OBJECT

public:
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void settingsAreTheTestsOwn();
    void restoredAfterRestart();
    void recentKeywordLists();
    void subfolders_data();
    void subfolders();
    void documentCounts();

private:
    QString makeFile(const QString &relative, const QByteArray &bytes = QByteArray());
    void restart(bool forget = false);
    QCheckBox *box(const char *name) const { return window->findChild<QCheckBox *>(QLatin1String(name)); }
    QMenu *recentMenu() const;

    QTemporaryDir temporary;
    QString root;
    QString previousCurrent;
};

void TestRemember::initTestCase()
{
    QVERIFY(temporary.isValid());
    root = QFileInfo(temporary.path()).canonicalFilePath();
    for (const char *name : {"top.docx", "Top2.DOC", "notes.txt", "sub/a.docx", "sub/B.Docx", "sub/deeper/c.doc",
                             "sub/deeper/~$c.doc", "sub/deeper/x.txt", "other/o.docx"})
        makeFile(QString::fromUtf8(name));
    for (int i = 1; i <= 6; ++i)
        makeFile(QStringLiteral("lists/list%1.txt").arg(i), QStringLiteral("键%1\t值%1\n").arg(i).toUtf8());
    previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
}

void TestRemember::cleanupTestCase()
{
    QDir::setCurrent(previousCurrent);
}

void TestRemember::init()
{
    QVERIFY(openWindow());
}

void TestRemember::cleanup()
{
    closeWindow();
}

QString TestRemember::makeFile(const QString &relative, const QByteArray &bytes)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// The window ends as the program's does (it keeps its settings) and a new one starts over them,
// or with `forget`, over none.
void TestRemember::restart(bool forget)
{
    delete answerer;
    answerer = nullptr;
    delete window;
    window = nullptr;
    QVERIFY(openWindow(!forget));
}

QMenu *TestRemember::recentMenu() const
{
    auto *button = window->findChild<QPushButton *>(QStringLiteral("pushButton_keywordLists"));
    if (!button || !button->menu())
        return nullptr;
    for (QAction *action : button->menu()->actions()) {
        if (action->menu() && action->text() == QStringLiteral("最近的关键字列表"))
            return action->menu();
    }
    return nullptr;
}

// The tests never read nor write the user's own settings.
void TestRemember::settingsAreTheTestsOwn()
{
    const QString file = QSettings().fileName();
    QVERIFY2(!file.startsWith(QDir::homePath() + QStringLiteral("/.config")), qPrintable(file));
    QVERIFY2(file.contains(QStringLiteral("VelqorWORD-tests")), qPrintable(file));
}

// After a restart every dialog opens in its last folder (documents and keyword lists apart),
// and the size, the options and the pairs are back; the documents are not.
void TestRemember::restoredAfterRestart()
{
    answerer->queueFileDialog(FileDialogActions::chooseFiles({root + "/sub/a.docx"}));
    ui->pushButton_list1_Add->click();
    answerer->queueFileDialog(FileDialogActions::chooseFiles({root + "/lists/list1.txt"}));
    window->findChild<QPushButton *>(QStringLiteral("pushButton_keywordLists"))->menu()->actions().at(1)->trigger();
    QCOMPARE(tableRows(ui->tableWidget_key, QStringLiteral("-")), (QStringList{"键1|值1", "|"}));
    QVERIFY(typeIntoCell(ui->tableWidget_key, 1, 0, QStringLiteral("甲方")));
    QVERIFY(typeIntoCell(ui->tableWidget_key, 1, 1, QString()));
    QVERIFY(typeIntoCell(ui->tableWidget_key, 2, 0, QStringLiteral("Word")));
    QVERIFY(typeIntoCell(ui->tableWidget_key, 2, 1, QStringLiteral("text")));
    QTest::mouseClick(box("checkBox_matchCase"), Qt::LeftButton);
    QTest::mouseClick(box("checkBox_matchWholeWord"), Qt::LeftButton);
    QTest::mouseClick(box("checkBox_subfolders"), Qt::LeftButton);
    window->resize(820, 530);
    QCOMPARE(answerer->pendingFileDialogActions(), 0);

    restart();
    QCOMPARE(window->size(), QSize(820, 530));
    QVERIFY(!box("checkBox_matchCase")->isChecked());
    QVERIFY(box("checkBox_matchWholeWord")->isChecked());
    QVERIFY(box("checkBox_subfolders")->isChecked());
    QCOMPARE(tableRows(ui->tableWidget_key, QStringLiteral("-")), (QStringList{"键1|值1", "甲方|", "Word|text", "|"}));
    QVERIFY(WidgetProbe(*window).fileList1().isEmpty());
    answerer->queueFileDialog(FileDialogActions::cancel());
    ui->pushButton_list2_Adds->click();
    answerer->queueFileDialog(FileDialogActions::cancel());
    window->findChild<QPushButton *>(QStringLiteral("pushButton_keywordLists"))->menu()->actions().at(1)->trigger();
    QCOMPARE(answerer->seen.size(), 2);
    QCOMPARE(answerer->seen.at(0).directoryAbsolute, root + "/sub");
    QCOMPARE(answerer->seen.at(1).directoryAbsolute, root + "/lists");

    // The text style's lines are what is kept while that page is up.
    clickTab(ui->tabWidget_2, 1);
    typeLines(ui->plainTextEdit_s1, QStringLiteral("一\n二"));
    typeLines(ui->plainTextEdit_s2, QStringLiteral("1\n2"));
    restart();
    QCOMPARE(tableRows(ui->tableWidget_key, QStringLiteral("-")), (QStringList{"一|1", "二|2", "|"}));
    // Defaults where nothing was kept: match case on, whole word and subfolders off.
    restart(true);
    QVERIFY(box("checkBox_matchCase")->isChecked());
    QVERIFY(!box("checkBox_matchWholeWord")->isChecked());
    QVERIFY(!box("checkBox_subfolders")->isChecked());
    QCOMPARE(tableRows(ui->tableWidget_key, QStringLiteral("-")), QStringList{"|"});
}

// The last five keyword lists loaded or saved, newest first and each once, in 最近的关键字列表
// on the keyword lists' button and on the table's right click; choosing one loads it.
void TestRemember::recentKeywordLists()
{
    auto *button = window->findChild<QPushButton *>(QStringLiteral("pushButton_keywordLists"));
    QVERIFY(button && button->isVisible());
    QStringList entries;
    for (QAction *action : button->menu()->actions())
        entries << action->text();
    QCOMPARE(entries, (QStringList{"保存关键字列表...", "载入关键字列表...", "最近的关键字列表"}));
    QVERIFY(recentMenu());
    QVERIFY(!recentMenu()->isEnabled());
    QVERIFY(ui->tableWidget_key->actions().contains(recentMenu()->menuAction()));

    for (int i : {1, 2, 3, 2, 4, 5, 6}) {
        answerer->queueFileDialog(FileDialogActions::chooseFiles({root + QStringLiteral("/lists/list%1.txt").arg(i)}));
        button->menu()->actions().at(1)->trigger();
    }
    QCOMPARE(answerer->pendingFileDialogActions(), 0);
    restart();
    QMenu *menu = recentMenu();
    QVERIFY(menu && menu->isEnabled());
    QStringList names;
    for (QAction *action : menu->actions())
        names << action->text();
    QCOMPARE(names, (QStringList{"list6.txt", "list5.txt", "list4.txt", "list2.txt", "list3.txt"}));
    QCOMPARE(menu->actions().last()->toolTip(), root + "/lists/list3.txt");
    menu->actions().last()->trigger();
    QCOMPARE(tableRows(ui->tableWidget_key, QStringLiteral("-")), (QStringList{"键3|值3", "|"}));
    QCOMPARE(recentMenu()->actions().first()->text(), QStringLiteral("list3.txt"));
    QVERIFY(answerer->seen.isEmpty());
}

void TestRemember::subfolders_data()
{
    QTest::addColumn<bool>("withSubfolders");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");
    const QStringList top{"top.docx", "Top2.DOC"};
    const QStringList all = top + QStringList{"other/o.docx", "sub/a.docx", "sub/B.Docx", "sub/deeper/c.doc"};
    QTest::newRow("mode1-top-only") << false << "pushButton_list1_Adds" << top;
    QTest::newRow("mode1-subfolders") << true << "pushButton_list1_Adds" << all;
    QTest::newRow("mode2-subfolders") << true << "pushButton_list2_Adds" << all;
}

// 添加目录 takes .doc/.docx in any letter case; with 包含子文件夹 those of every subfolder too,
// after the folder's own, subfolders in name order. Word's owner files and other files never.
void TestRemember::subfolders()
{
    QFETCH(bool, withSubfolders);
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    box("checkBox_subfolders")->setChecked(withSubfolders);
    answerer->queueFileDialog(FileDialogActions::chooseFolder(root));
    window->findChild<QPushButton *>(button)->click();
    QCOMPARE(answerer->pendingFileDialogActions(), 0);
    QStringList relative;
    const QStringList &files = button.contains(QLatin1String("list1")) ? WidgetProbe(*window).fileList1()
                                                                       : WidgetProbe(*window).fileList2();
    for (const QString &path : files)
        relative << QDir(root).relativeFilePath(path);
    QCOMPARE(relative, expected);
}

// Each list says how many documents it holds, and each document's full path shows on hovering.
void TestRemember::documentCounts()
{
    auto *count1 = window->findChild<QLabel *>(QStringLiteral("label_list1Count"));
    auto *count2 = window->findChild<QLabel *>(QStringLiteral("label_list2Count"));
    QVERIFY(count1 && count2);
    QCOMPARE(count1->text(), QStringLiteral("共 0 个文档"));
    answerer->queueFileDialog(FileDialogActions::chooseFiles({root + "/top.docx", root + "/Top2.DOC"}));
    ui->pushButton_list1_Add->click();
    QTRY_COMPARE(count1->text(), QStringLiteral("共 2 个文档"));
    QCOMPARE(ui->tableWidget_list1->item(1, 0)->toolTip(), QDir::toNativeSeparators(root + "/Top2.DOC"));
    QVERIFY(clickCell(ui->tableWidget_list1, 0, 0));
    ui->pushButton_list1_Remove->click();
    QTRY_COMPARE(count1->text(), QStringLiteral("共 1 个文档"));
    QCOMPARE(ui->tableWidget_list1->item(0, 0)->toolTip(), QDir::toNativeSeparators(root + "/Top2.DOC"));
    ui->pushButton_list1_Clear->click();
    QTRY_COMPARE(count1->text(), QStringLiteral("共 0 个文档"));

    clickTab(ui->tabWidget, 1);
    answerer->queueFileDialog(FileDialogActions::chooseFiles({root + "/sub/a.docx", root + "/other/o.docx"}));
    ui->pushButton_list2_Add->click();
    QTRY_COMPARE(count2->text(), QStringLiteral("共 2 个文档"));
    QCOMPARE(ui->tableWidget_list2->horizontalHeaderItem(2)->toolTip(), QDir::toNativeSeparators(root + "/other/o.docx"));
    QVERIFY(clickCell(ui->tableWidget_list2, 0, 1));
    ui->pushButton_list2_RemoveColumn->click();
    QTRY_COMPARE(count2->text(), QStringLiteral("共 1 个文档"));
    QCOMPARE(ui->tableWidget_list2->horizontalHeaderItem(1)->toolTip(), QDir::toNativeSeparators(root + "/other/o.docx"));
    QCOMPARE(count1->text(), QStringLiteral("共 0 个文档"));
}

QTEST_MAIN(TestRemember)
#include "tst_remember.moc"
