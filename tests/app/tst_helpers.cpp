// The test helpers themselves: a helper that answered wrongly would let the window's tests pass
// for the wrong reason.
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/userinput.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// Drives the dialog answerer and the cell-typing helper with real Qt widgets, then compares what
// they recorded with what the test itself did. initTestCase fills a temporary folder and makes it
// the current directory, which fileDialogs relies on when it opens "." and expects paths under
// root. Each test slot builds its own widgets and its own ModalAnswerer, so no recorded box
// carries over to the next. Every answerer exists before the dialog it has to answer, because a
// modal call does not return until something closes it.
class TestHelpers : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this static before it constructs the QApplication, so the headless settings
    // are in place when the platform plugin loads.
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void boxesInARowFromASlot();
    void boxFromAQueuedCall();
    void fileDialogs_data();
    void fileDialogs();
    void typingIntoCells();

private:
    QTemporaryDir temporary;
    QString root;
    QString previousCurrent;
};

void TestHelpers::initTestCase()
{
    QVERIFY(temporary.isValid());
    // Canonical, because the current directory is reported with symbolic links resolved; with a
    // linked temp folder the plain path would not match the dialog's absolute paths.
    root = QFileInfo(temporary.path()).canonicalFilePath();
    for (const char *name : {"a.docx", "报告 b.doc", "c.txt"}) {
        QFile file(root + QLatin1Char('/') + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(root).mkdir(QStringLiteral("子目录")));
    previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
}

void TestHelpers::cleanupTestCase()
{
    // Leaves the folder before the QTemporaryDir member is destroyed and removes it; some
    // platforms refuse to delete a current directory.
    QDir::setCurrent(previousCurrent);
}

void TestHelpers::boxesInARowFromASlot()
{
    QWidget window;
    QPushButton button(&window);
    int answered = 0;
    // Each warning() spins its own event loop inside this slot, so mouseClick() below returns only
    // after all three boxes have been answered, one after the other.
    connect(&button, &QPushButton::clicked, &window, [&] {
        for (int i = 1; i <= 3; ++i) {
            if (QMessageBox::warning(&window, QStringLiteral("警告%1").arg(i), QStringLiteral("第%1条").arg(i), QMessageBox::Ok,
                                     QMessageBox::NoButton) == QMessageBox::Ok)
                ++answered;
        }
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModalAnswerer answerer;
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(answered, 3);
    QCOMPARE(answerer.boxTexts(), (QStringList{"第1条", "第2条", "第3条"}));
    const QList<SeenModal> boxes = answerer.boxes();
    for (int i = 0; i < 3; ++i) {
        const SeenModal &box = boxes.at(i);
        QCOMPARE(box.title, QStringLiteral("警告%1").arg(i + 1));
        QCOMPARE(box.parent, &window);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The call passed NoButton as default; QMessageBox then picks the button with the accept
        // role, hence Ok.
        QCOMPARE(box.defaultButton, QMessageBox::Ok);
    }
    QCOMPARE(answerer.unexpected, 0);
}

void TestHelpers::boxFromAQueuedCall()
{
    ModalAnswerer answerer;
    bool returned = false;
    // Here the box opens from the event loop rather than from a click: the timer fires while
    // QTRY_VERIFY waits, and returned turns true only once the box has closed.
    QTimer::singleShot(0, [&] {
        QMessageBox::information(nullptr, QStringLiteral("完成"), QStringLiteral("已替换"));
        returned = true;
    });
    QTRY_VERIFY(returned);
    QCOMPARE(answerer.boxTexts(), QStringList{"已替换"});
    QCOMPARE(answerer.boxes().first().icon, QMessageBox::Information);
}

void TestHelpers::fileDialogs_data()
{
    QTest::addColumn<bool>("folder");
    // action picks the queued answer: 0 chooses two files, 1 a folder, 2 cancels. result is what
    // exec() returns, 1 for accepted and 0 for rejected.
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("two-files") << false << 0 << 1 << QStringList{"a.docx", "报告 b.doc"};
    QTest::newRow("folder") << true << 1 << 1 << QStringList{"子目录"};
    QTest::newRow("cancel-files") << false << 2 << 0 << QStringList();
    // Qt's folder dialog still names its current folder after Cancel; only the result tells.
    QTest::newRow("cancel-folder") << true << 2 << 0 << QStringList{""};
}

void TestHelpers::fileDialogs()
{
    QFETCH(bool, folder);
    QFETCH(int, action);
    QFETCH(int, result);
    QFETCH(QStringList, selected);
    QWidget window;
    ModalAnswerer answerer;
    // Queued before exec(), which blocks until the dialog is closed.
    if (action == 0)
        answerer.queueFileDialog(FileDialogActions::chooseFiles({"a.docx", "报告 b.doc"}));
    else if (action == 1)
        answerer.queueFileDialog(FileDialogActions::chooseFolder(root + QStringLiteral("/子目录")));
    else
        answerer.queueFileDialog(FileDialogActions::cancel());

    QFileDialog dialog(&window, QString(), QString(), QString());
    dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    dialog.setWindowTitle(QStringLiteral("选择"));
    // Relative on purpose: the record must hold both the path as given and the one resolved
    // against the current directory, root.
    dialog.setDirectory(QStringLiteral("."));
    if (!folder)
        dialog.setNameFilter(QStringLiteral("Word文件(*.doc *.docx)"));
    QCOMPARE(dialog.exec(), result);

    QStringList expected;
    // Selected names are relative to root, so "a.docx" becomes root/a.docx; an empty name stands
    // for root itself.
    for (const QString &name : qAsConst(selected))
        expected.append(name.isEmpty() ? root : root + QLatin1Char('/') + name);
    QCOMPARE(dialog.selectedFiles(), expected);
    QCOMPARE(answerer.seen.size(), 1);
    const SeenModal &seen = answerer.seen.first();
    QCOMPARE(seen.title, QStringLiteral("选择"));
    QCOMPARE(seen.parent, &window);
    QCOMPARE(seen.fileMode, dialog.fileMode());
    QCOMPARE(seen.directoryPath, QStringLiteral("."));
    QCOMPARE(seen.directoryAbsolute, root);
    QCOMPARE(answerer.unexpected, 0);
}

void TestHelpers::typingIntoCells()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *table = new QTableWidget(2, 2);
    auto *readOnly = new QTableWidget(1, 1);
    readOnly->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);
    layout->addWidget(readOnly);
    // Placed before the connect, so this first text does not show up in changes.
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("旧")));
    QStringList changes;
    // The "!" edit opens a box while the cell is still committing its text, so typeIntoCell() can
    // return only if the answerer closes that box.
    connect(table, &QTableWidget::itemChanged, &window, [&](QTableWidgetItem *item) {
        changes.append(item->text());
        if (item->text() == QLatin1String("!"))
            QMessageBox::warning(&window, QStringLiteral("警告"), QStringLiteral("不行"), QMessageBox::Ok, QMessageBox::NoButton);
    });
    QVERIFY(showActive(&window));
    ModalAnswerer answerer;

    QVERIFY(typeIntoCell(table, 0, 0, QStringLiteral("ab替换c")));
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("ab替换c"));
    // A cell without an item gets one from the edit, as it does for a user.
    QVERIFY(!table->item(1, 1));
    QVERIFY(typeIntoCell(table, 1, 1, QStringLiteral("新")));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("新"));
    // Empty text has to clear the cell, not count as nothing to type.
    QVERIFY(typeIntoCell(table, 0, 0, QString()));
    QCOMPARE(table->item(0, 0)->text(), QString());
    QVERIFY(typeIntoCell(table, 0, 1, QStringLiteral("!")));
    QVERIFY(typeIntoCell(table, 1, 0, QStringLiteral("后")));
    // One entry per edit, in order: none is lost, none is reported twice, and the edit after the
    // box still arrives.
    QCOMPARE(changes, (QStringList{"ab替换c", "新", "", "!", "后"}));
    QCOMPARE(answerer.boxTexts(), QStringList{"不行"});

    // Without edit triggers no editor opens, and the helper must report that as false.
    QVERIFY(!typeIntoCell(readOnly, 0, 0, QStringLiteral("x")));
}

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
