// The main window as it comes up: its form, the tables' first state, and how it goes away.
#include "app/widget.h"
#include "run/replacementrun.h"
#include "support/headless.h"
#include "support/recordingserver.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"
#include "ui_widget.h"

#include <QAtomicInt>
#include <QHeaderView>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// findChild looks at descendants and not at the object itself, so the window's own name is
// compared first; the data rows use "Widget" for the window. The result is null when nothing has
// the name.
QObject *byName(QWidget &window, const QString &name)
{
    if (window.objectName() == name)
        return &window;
    return window.findChild<QObject *>(name);
}

// Where an object sits inside what holds it: "row,column,rowSpan,columnSpan" in a grid,
// "#index" in a box layout, a splitter or a tab widget.
QString placement(QObject *object)
{
    // At most one of the two casts succeeds, and the rest of the function branches on which. A
    // layout's holder is its QObject parent, which is the outer layout when it is nested and the
    // widget when it was set on one directly.
    auto *widget = qobject_cast<QWidget *>(object);
    auto *layout = qobject_cast<QLayout *>(object);
    QObject *holder = layout ? layout->parent() : (widget ? widget->parentWidget() : nullptr);
    if (widget) {
        // A splitter arranges its children without a QLayout, so the search through layouts below
        // would not find them.
        if (auto *splitter = qobject_cast<QSplitter *>(holder))
            return QStringLiteral("#%1").arg(splitter->indexOf(widget));
        // This is the name Qt gives the stack inside a QTabWidget. A page's parent is that stack,
        // and the stack's parent is the tab widget, which knows the page's index.
        if (holder && holder->objectName() == QLatin1String("qt_tabwidget_stackedwidget")) {
            auto *tabs = qobject_cast<QTabWidget *>(holder->parent());
            return QStringLiteral("#%1").arg(tabs->indexOf(widget));
        }
    }
    // Widgets sit in the layout of their parent widget or in one nested in it.
    QList<QLayout *> layouts;
    // findChildren descends, so the list holds the parent's own layout together with those nested
    // in it. Layouts belonging to child widgets turn up too, but they do not hold the widget and
    // are passed over.
    if (widget && widget->parentWidget() && widget->parentWidget()->layout())
        layouts = widget->parentWidget()->findChildren<QLayout *>();
    else if (layout)
        layouts.append(qobject_cast<QLayout *>(layout->parent()));
    for (QLayout *candidate : qAsConst(layouts)) {
        // The entry is null when a layout sits directly on a widget, because its parent is then no
        // layout. The loop ends without a hit and the answer is "top".
        if (!candidate)
            continue;
        // indexOf does not look into nested layouts, so the direct holder is the one that answers.
        // For label_3, gridLayout_7 and verticalLayout give -1 and horizontalLayout_3 gives 0,
        // which makes "horizontalLayout_3:#0".
        const int index = widget ? candidate->indexOf(widget) : candidate->indexOf(static_cast<QLayoutItem *>(layout));
        if (index < 0)
            continue;
        if (auto *grid = qobject_cast<QGridLayout *>(candidate)) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            // The layout's name leads the string, since one parent widget can hold several
            // layouts. pushButton_replace gives "gridLayout:1,0,1,1": row 1, column 0, one row
            // high and one column wide.
            return QStringLiteral("%1:%2,%3,%4,%5").arg(candidate->objectName()).arg(row).arg(column).arg(rowSpan).arg(columnSpan);
        }
        return QStringLiteral("%1:#%2").arg(candidate->objectName()).arg(index);
    }
    return QStringLiteral("top");
}

// A window whose tab slots only count their calls, to watch what setupUi itself triggers.
class TabRecorder : public QWidget
{
    Q_OBJECT
public:
    int outerCalls = 0;
    int innerCalls = 0;
private slots:
    // The names follow the on_object_signal pattern by which setupUi connects slots. With another
    // name a slot would not be connected and its counter would stay at zero whatever the tabs do.
    void on_tabWidget_currentChanged(int) { ++outerCalls; }
    void on_tabWidget_2_currentChanged(int) { ++innerCalls; }
};

} // namespace

// Tests that need a window build their own Widget, so they can run alone or in any order.
// WidgetProbe gives them the form and the window's inner state. In several of the data-driven
// tests the row's tag is itself the name of the object to look up, so renaming a tag changes what
// is tested.
class TestWindow : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, early enough for settings
    // that QApplication reads when it starts.
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void formTree_data();
    void formTree();
    void creationOrder();
    void layoutSpacing_data();
    void layoutSpacing();
    void properties_data();
    void properties();
    void sizePolicies_data();
    void sizePolicies();
    void texts_data();
    void texts();
    void windowAtStart();
    void secondModePage();
    void slotsByName();
    void firstTabsWithoutTabSlot();
    void initialTables();
    void editTriggers_data();
    void editTriggers();
    void headerSections_data();
    void headerSections();
    void applicationIcon();
    void destructionWaitsForWorkers();
    void closingEndsEventLoop();
};

// Member order of the form; each row is one object with the parent it ends up with and its place.
void TestWindow::formTree_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("place");
    // A page added to a QTabWidget is reparented to the stack inside it, so the tab widget itself
    // is not the expected parent. Both tab widgets have a stack of this name; the "#" index tells
    // the pages of one apart.
    const QString pages = QStringLiteral("qt_tabwidget_stackedwidget");
    QTest::newRow("gridLayout") << "QGridLayout" << "Widget" << "top";
    QTest::newRow("pushButton_ClearAll") << "QPushButton" << "Widget" << "gridLayout:1,1,1,1";
    QTest::newRow("pushButton_replace") << "QPushButton" << "Widget" << "gridLayout:1,0,1,1";
    QTest::newRow("tabWidget") << "QTabWidget" << "Widget" << "gridLayout:0,0,1,2";
    QTest::newRow("tab") << "QWidget" << pages << "#0";
    QTest::newRow("gridLayout_5") << "QGridLayout" << "tab" << "top";
    QTest::newRow("splitter") << "QSplitter" << "tab" << "gridLayout_5:0,0,1,1";
    QTest::newRow("groupBox") << "QGroupBox" << "splitter" << "#0";
    QTest::newRow("gridLayout_2") << "QGridLayout" << "groupBox" << "top";
    QTest::newRow("tableWidget_list1") << "QTableWidget" << "groupBox" << "gridLayout_2:0,0,1,1";
    // A nested layout has the outer layout as its QObject parent, while the buttons placed in it
    // belong to the group box: layouts arrange widgets but do not become their parents.
    QTest::newRow("horizontalLayout") << "QHBoxLayout" << "gridLayout_2" << "gridLayout_2:1,0,1,1";
    QTest::newRow("pushButton_list1_Adds") << "QPushButton" << "groupBox" << "horizontalLayout:#0";
    QTest::newRow("pushButton_list1_Add") << "QPushButton" << "groupBox" << "horizontalLayout:#1";
    QTest::newRow("pushButton_list1_Remove") << "QPushButton" << "groupBox" << "horizontalLayout:#2";
    QTest::newRow("pushButton_list1_Clear") << "QPushButton" << "groupBox" << "horizontalLayout:#3";
    QTest::newRow("groupBox_2") << "QGroupBox" << "splitter" << "#1";
    QTest::newRow("gridLayout_4") << "QGridLayout" << "groupBox_2" << "top";
    QTest::newRow("tabWidget_2") << "QTabWidget" << "groupBox_2" << "gridLayout_4:0,0,1,1";
    QTest::newRow("tab_3") << "QWidget" << pages << "#0";
    QTest::newRow("gridLayout_6") << "QGridLayout" << "tab_3" << "top";
    QTest::newRow("tableWidget_key") << "QTableWidget" << "tab_3" << "gridLayout_6:0,0,1,1";
    QTest::newRow("horizontalLayout_2") << "QHBoxLayout" << "gridLayout_6" << "gridLayout_6:1,0,1,1";
    QTest::newRow("pushButton_key_Remove") << "QPushButton" << "tab_3" << "horizontalLayout_2:#0";
    QTest::newRow("pushButton_key_Clear") << "QPushButton" << "tab_3" << "horizontalLayout_2:#1";
    QTest::newRow("tab_4") << "QWidget" << pages << "#1";
    QTest::newRow("gridLayout_7") << "QGridLayout" << "tab_4" << "top";
    QTest::newRow("verticalLayout") << "QVBoxLayout" << "gridLayout_7" << "gridLayout_7:0,0,1,1";
    QTest::newRow("horizontalLayout_3") << "QHBoxLayout" << "verticalLayout" << "verticalLayout:#0";
    QTest::newRow("label_3") << "QLabel" << "tab_4" << "horizontalLayout_3:#0";
    QTest::newRow("label_4") << "QLabel" << "tab_4" << "horizontalLayout_3:#1";
    QTest::newRow("horizontalLayout_4") << "QHBoxLayout" << "verticalLayout" << "verticalLayout:#1";
    QTest::newRow("plainTextEdit_s1") << "QPlainTextEdit" << "tab_4" << "horizontalLayout_4:#0";
    QTest::newRow("plainTextEdit_s2") << "QPlainTextEdit" << "tab_4" << "horizontalLayout_4:#1";
    QTest::newRow("label") << "QLabel" << "tab" << "gridLayout_5:1,0,1,1";
    QTest::newRow("tab_2") << "QWidget" << pages << "#1";
    QTest::newRow("gridLayout_3") << "QGridLayout" << "tab_2" << "top";
    QTest::newRow("pushButton_list2_RemoveRow") << "QPushButton" << "tab_2" << "gridLayout_3:1,3,1,1";
    QTest::newRow("pushButton_list2_Clear") << "QPushButton" << "tab_2" << "gridLayout_3:1,5,1,1";
    // The note and the table start at column 1 and span five columns, 1 to 5, one for each button
    // in row 1: Adds, Add, RemoveRow, RemoveColumn and Clear. Moving a button to another column
    // means changing these spans as well; secondModePage() checks the resulting edges.
    QTest::newRow("label_2") << "QLabel" << "tab_2" << "gridLayout_3:2,1,1,5";
    QTest::newRow("pushButton_list2_RemoveColumn") << "QPushButton" << "tab_2" << "gridLayout_3:1,4,1,1";
    QTest::newRow("pushButton_list2_Add") << "QPushButton" << "tab_2" << "gridLayout_3:1,2,1,1";
    QTest::newRow("pushButton_list2_Adds") << "QPushButton" << "tab_2" << "gridLayout_3:1,1,1,1";
    QTest::newRow("tableWidget_list2") << "QTableWidget" << "tab_2" << "gridLayout_3:0,1,1,5";
}

void TestWindow::formTree()
{
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QString, place);
    Widget w;
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QList<QObject *> named = w.findChildren<QObject *>(name);
    // Exactly one match is required. With two objects of one name, findChild would return
    // whichever it met first, and the other tests here could end up looking at the wrong one.
    QCOMPARE(named.size(), 1);
    QObject *object = named.first();
    // The meta-object gives the exact class, so a widget promoted to a Q_OBJECT subclass fails
    // here although a qobject_cast to the base would succeed.
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    QVERIFY(object->parent());
    QCOMPARE(object->parent()->objectName(), parent);
    QCOMPARE(placement(object), place);
}

// Children are created in the form's member order, so each parent lists them in that order.
void TestWindow::creationOrder()
{
    Widget w;
    Ui::Widget *ui = WidgetProbe(w).ui();
    const QList<QObject *> members = {
        ui->gridLayout, ui->pushButton_ClearAll, ui->pushButton_replace, ui->tabWidget, ui->tab,
        ui->gridLayout_5, ui->splitter, ui->groupBox, ui->gridLayout_2, ui->tableWidget_list1,
        ui->horizontalLayout, ui->pushButton_list1_Adds, ui->pushButton_list1_Add,
        ui->pushButton_list1_Remove, ui->pushButton_list1_Clear, ui->groupBox_2, ui->gridLayout_4,
        ui->tabWidget_2, ui->tab_3, ui->gridLayout_6, ui->tableWidget_key, ui->horizontalLayout_2,
        ui->pushButton_key_Remove, ui->pushButton_key_Clear, ui->tab_4, ui->gridLayout_7,
        ui->verticalLayout, ui->horizontalLayout_3, ui->label_3, ui->label_4, ui->horizontalLayout_4,
        ui->plainTextEdit_s1, ui->plainTextEdit_s2, ui->label, ui->tab_2, ui->gridLayout_3,
        ui->pushButton_list2_RemoveRow, ui->pushButton_list2_Clear, ui->label_2,
        ui->pushButton_list2_RemoveColumn, ui->pushButton_list2_Add, ui->pushButton_list2_Adds,
        ui->tableWidget_list2};
    // Guards the list itself: the 43 entries match the 43 rows of formTree_data(), so an object
    // added to the form has to be entered in both.
    QCOMPARE(members.size(), 43);
    for (QObject *member : members) {
        QVERIFY(member);
        // Tab widgets and splitters reorder their own children; their order is checked as tab
        // and splitter indices with the form tree.
        if (qobject_cast<QStackedWidget *>(member->parent()) || qobject_cast<QSplitter *>(member->parent()))
            continue;
        // Starting at -1 lets the member at index 0 pass. The indices found among the siblings
        // must then rise: the children of tab come as gridLayout_5, splitter and label, which are
        // 5, 6 and 33 in the list.
        int last = -1;
        for (QObject *sibling : member->parent()->children()) {
            const int index = members.indexOf(sibling);
            // Children that are not form members, such as helpers Qt creates inside a widget, have
            // no place in the list and are left out of the comparison.
            if (index < 0)
                continue;
            QVERIFY2(index > last, qPrintable(sibling->objectName()));
            last = index;
        }
    }
}

void TestWindow::layoutSpacing_data()
{
    QTest::addColumn<int>("margin");
    // The tag is the name by which layoutSpacing() finds the layout, so the one column needed is
    // the margin.
    for (const char *grid : {"gridLayout", "gridLayout_2", "gridLayout_3", "gridLayout_4", "gridLayout_5",
                             "gridLayout_6", "gridLayout_7"})
        QTest::newRow(grid) << 3;
    // Box layouts keep their default margins, which for a nested layout are none.
    for (const char *box : {"horizontalLayout", "horizontalLayout_2", "horizontalLayout_3",
                            "horizontalLayout_4", "verticalLayout"})
        QTest::newRow(box) << 0;
}

void TestWindow::layoutSpacing()
{
    QFETCH(int, margin);
    Widget w;
    auto *layout = w.findChild<QLayout *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(layout);
    // Spacing is the same for grids and boxes. A grid reports -1 when its horizontal and vertical
    // spacing differ, so a 3 here stands for both directions.
    QCOMPARE(layout->spacing(), 3);
    QCOMPARE(layout->contentsMargins(), QMargins(margin, margin, margin, margin));
}

void TestWindow::properties_data()
{
    // Properties are read by name through the meta-object, which lets one test body serve widgets
    // of different classes. Enumeration values are stored as int, and properties() relies on that
    // to choose its comparison.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("window-focus") << "Widget" << QByteArray("focusPolicy") << QVariant(int(Qt::NoFocus));
    QTest::newRow("outer-tabs-north") << "tabWidget" << QByteArray("tabPosition") << QVariant(int(QTabWidget::North));
    QTest::newRow("inner-tabs-south") << "tabWidget_2" << QByteArray("tabPosition") << QVariant(int(QTabWidget::South));
    QTest::newRow("inner-tabs-rounded") << "tabWidget_2" << QByteArray("tabShape") << QVariant(int(QTabWidget::Rounded));
    QTest::newRow("inner-tabs-elide-left") << "tabWidget_2" << QByteArray("elideMode") << QVariant(int(Qt::ElideLeft));
    QTest::newRow("splitter-horizontal") << "splitter" << QByteArray("orientation") << QVariant(int(Qt::Horizontal));
    QTest::newRow("list1-vscroll") << "tableWidget_list1" << QByteArray("verticalScrollBarPolicy") << QVariant(int(Qt::ScrollBarAsNeeded));
    QTest::newRow("key-enabled") << "tableWidget_key" << QByteArray("enabled") << QVariant(true);
    QTest::newRow("key-mouse-tracking") << "tableWidget_key" << QByteArray("mouseTracking") << QVariant(false);
    QTest::newRow("key-tablet-tracking") << "tableWidget_key" << QByteArray("tabletTracking") << QVariant(false);
    QTest::newRow("key-focus") << "tableWidget_key" << QByteArray("focusPolicy") << QVariant(int(Qt::StrongFocus));
    QTest::newRow("key-drops") << "tableWidget_key" << QByteArray("acceptDrops") << QVariant(false);
    QTest::newRow("key-vscroll") << "tableWidget_key" << QByteArray("verticalScrollBarPolicy") << QVariant(int(Qt::ScrollBarAsNeeded));
    QTest::newRow("key-drag-drop") << "tableWidget_key" << QByteArray("dragDropMode") << QVariant(int(QAbstractItemView::NoDragDrop));
    QTest::newRow("key-alternating") << "tableWidget_key" << QByteArray("alternatingRowColors") << QVariant(false);
    QTest::newRow("list2-vscroll") << "tableWidget_list2" << QByteArray("verticalScrollBarPolicy") << QVariant(int(Qt::ScrollBarAsNeeded));
    QTest::newRow("list2-hscroll") << "tableWidget_list2" << QByteArray("horizontalScrollBarPolicy") << QVariant(int(Qt::ScrollBarAsNeeded));
    QTest::newRow("list1-grid") << "tableWidget_list1" << QByteArray("showGrid") << QVariant(true);
    QTest::newRow("key-grid") << "tableWidget_key" << QByteArray("showGrid") << QVariant(true);
    QTest::newRow("list2-grid") << "tableWidget_list2" << QByteArray("showGrid") << QVariant(true);
}

void TestWindow::properties()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    Widget w;
    QObject *target = byName(w, object);
    QVERIFY(target);
    const QVariant actual = target->property(property.constData());
    // A misspelt property name yields an invalid QVariant, and toInt() would turn that into 0.
    // Since NoFocus, North, Rounded and ScrollBarAsNeeded are all 0, such a row would pass without
    // this check.
    QVERIFY(actual.isValid());
    // An enumeration property may come back as a variant of its own enum type, which need not
    // equal an int variant of the same value. Both sides are therefore reduced to int; the bool
    // rows are compared as they are.
    if (expected.userType() == QMetaType::Int)
        QCOMPARE(actual.toInt(), expected.toInt());
    else
        QCOMPARE(actual, expected);
}

void TestWindow::sizePolicies_data()
{
    QTest::addColumn<QSizePolicy>("expected");
    const QSizePolicy narrowButton(QSizePolicy::Minimum, QSizePolicy::Fixed);
    for (const char *name : {"pushButton_list1_Adds", "pushButton_list1_Add", "pushButton_list1_Remove",
                             "pushButton_key_Remove", "pushButton_list2_RemoveRow", "pushButton_list2_Add",
                             "pushButton_list2_Adds"})
        QTest::newRow(name) << narrowButton;
    // Taken from a fresh button instead of being written out, so the row says "left at Qt's
    // default" and follows the library if that default differs. The same goes for label_2 below.
    const QSizePolicy plainButton = QPushButton().sizePolicy();
    for (const char *name : {"pushButton_ClearAll", "pushButton_replace", "pushButton_list1_Clear",
                             "pushButton_key_Clear", "pushButton_list2_Clear", "pushButton_list2_RemoveColumn"})
        QTest::newRow(name) << plainButton;
    QTest::newRow("label") << QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QTest::newRow("label_2") << QLabel().sizePolicy();
}

void TestWindow::sizePolicies()
{
    QFETCH(QSizePolicy, expected);
    Widget w;
    auto *widget = w.findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    // Equality covers the whole policy, including stretch factors, and not just the two directions
    // named in the rows.
    QCOMPARE(widget->sizePolicy(), expected);
}

void TestWindow::texts_data()
{
    // The object column is separate from the tag because the rows mix windows, buttons, boxes,
    // labels and tab pages; texts() works out from the class where the text is kept.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::newRow("window-title") << "Widget" << "VelqorWORD批量替换 V3.6 by VelqorWORD Team";
    QTest::newRow("clear-all") << "pushButton_ClearAll" << "全部清空";
    QTest::newRow("replace") << "pushButton_replace" << "开始替换";
    QTest::newRow("group-1") << "groupBox" << "1、添加WORD文件列表";
    QTest::newRow("list1-adds") << "pushButton_list1_Adds" << "添加目录";
    QTest::newRow("list1-add") << "pushButton_list1_Add" << "添加文件";
    QTest::newRow("list1-remove") << "pushButton_list1_Remove" << "删除选中";
    QTest::newRow("list1-clear") << "pushButton_list1_Clear" << "清空列表";
    QTest::newRow("group-2") << "groupBox_2" << "2、添加关键字";
    QTest::newRow("key-remove") << "pushButton_key_Remove" << "删除选中行";
    QTest::newRow("key-clear") << "pushButton_key_Clear" << "清空列表";
    QTest::newRow("tab-table-style") << "tab_3" << "表格样式";
    QTest::newRow("caption-keywords") << "label_3" << "被替换关键字";
    // One wording for the replacement column in both styles, the table's.
    QTest::newRow("caption-replacements") << "label_4" << "预替换内容";
    QTest::newRow("tab-text-style") << "tab_4" << "文本样式";
    QTest::newRow("mode-1-note") << "label" << "方式一：多个文件相同文本替换成相同文本  多个WORD中的A全部替换成B 相同内容";
    QTest::newRow("tab-mode-1") << "tab" << "方式1";
    QTest::newRow("list2-remove-row") << "pushButton_list2_RemoveRow" << "删除选中行";
    QTest::newRow("list2-clear") << "pushButton_list2_Clear" << "清空列表";
    QTest::newRow("mode-2-note") << "label_2" << "方式二：多个文件相同文本分别替换成不同文本  多个WORD中的A分别替换成B、C、D... 不同内容";
    QTest::newRow("list2-remove-column") << "pushButton_list2_RemoveColumn" << "删除选中列";
    QTest::newRow("list2-add") << "pushButton_list2_Add" << "添加文件";
    QTest::newRow("list2-adds") << "pushButton_list2_Adds" << "添加目录";
    QTest::newRow("tab-mode-2") << "tab_2" << "方式2";
}

void TestWindow::texts()
{
    QFETCH(QString, object);
    QFETCH(QString, text);
    Widget w;
    auto *widget = qobject_cast<QWidget *>(byName(w, object));
    QVERIFY(widget);
    QString actual;
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        actual = button->text();
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
        actual = box->title();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        actual = label->text();
    else if (widget == &w)
        actual = w.windowTitle();
    else {
        // What is left is a tab page. Its caption is held by the tab widget, two parents up past
        // the inner stack. The window has to be dealt with in the branch before, as it has no
        // parent to go up to.
        auto *tabs = qobject_cast<QTabWidget *>(widget->parentWidget()->parentWidget());
        QVERIFY(tabs);
        actual = tabs->tabText(tabs->indexOf(widget));
    }
    QCOMPARE(actual, text);
    // Nothing else decorates the widgets.
    QVERIFY(widget->toolTip().isEmpty());
    QVERIFY(widget->statusTip().isEmpty());
    QVERIFY(widget->styleSheet().isEmpty());
}

void TestWindow::windowAtStart()
{
    Widget w;
    Ui::Widget *ui = WidgetProbe(w).ui();
    // Checked before show(), while the size is still the one the form sets; showing the window can
    // enlarge it to the layout's minimum.
    QCOMPARE(w.size(), QSize(710, 420));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The layout widens the window only where the platform's font needs more room for the
    // long notes than the fonts the size was chosen for.
    QCOMPARE(w.size(), QSize(710, 420).expandedTo(w.minimumSizeHint()));
    // QWIDGETSIZE_MAX is Qt's value for "no limit", so the window may grow freely in both
    // directions.
    QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    w.resize(900, 600);
    QCOMPARE(w.size(), QSize(900, 600));

    QCOMPARE(ui->tabWidget->currentIndex(), 0);
    QCOMPARE(ui->tabWidget_2->currentIndex(), 0);
    // Both widgets sit on pages of the inner tab widget, so visibility shows that the first page
    // is the one in front and not just that the index says so.
    QVERIFY(ui->tableWidget_key->isVisible());
    QVERIFY(!ui->plainTextEdit_s1->isVisible());

    // The group boxes stand side by side with a handle between them that can be dragged.
    const QRect left = ui->groupBox->geometry();
    const QRect right = ui->groupBox_2->geometry();
    QCOMPARE(left.top(), right.top());
    QVERIFY(left.right() < right.left());
    // QSplitter counts a handle before each widget, and the one at index 0 stays hidden. The
    // handle between the two group boxes is therefore number 1.
    QVERIFY(ui->splitter->handle(1)->isVisible());
    QSplitterHandle *handle = ui->splitter->handle(1);
    const int widthBefore = ui->groupBox->width();
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    const QPoint target = grip + QPoint(30, 0);
    // The event is built by hand to say that no button has changed but the left one is held down.
    // The splitter handle ignores moves without it. The window and screen positions are worked out
    // before sending, since the handle itself moves during the drag.
    QMouseEvent move(QEvent::MouseMove, target, handle->mapTo(handle->window(), target), handle->mapToGlobal(target),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, target);
    // The drag went 30 pixels to the right, so the left box must gain exactly that much.
    QCOMPARE(ui->groupBox->width(), widthBefore + 30);

    // Tabs of the inner widget below its pages, of the outer one above.
    const QRect innerBar = ui->tabWidget_2->tabBar()->geometry();
    // The tab bar's geometry is relative to the tab widget, so the point just below the page is
    // mapped into the same coordinates. The outer check does the same with the top of its page.
    QVERIFY(innerBar.top() >= ui->tab_3->mapTo(ui->tabWidget_2, QPoint(0, ui->tab_3->height())).y());
    const QRect outerBar = ui->tabWidget->tabBar()->geometry();
    QVERIFY(outerBar.bottom() <= ui->tab->mapTo(ui->tabWidget, QPoint(0, 0)).y());
}

void TestWindow::secondModePage()
{
    Widget w;
    Ui::Widget *ui = WidgetProbe(w).ui();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The page has to be in front before anything is measured: widgets on a hidden page are not
    // visible and may not have been laid out yet.
    ui->tabWidget->setCurrentIndex(1);
    QVERIFY(ui->tableWidget_list2->isVisible());
    // The rectangles are all expressed relative to tab_2, whatever their direct parent, so their
    // edges can be compared with each other.
    auto box = [&](QWidget *widget) { return QRect(widget->mapTo(ui->tab_2, QPoint(0, 0)), widget->size()); };
    const QRect table = box(ui->tableWidget_list2);
    const QRect label = box(ui->label_2);
    // Listed from left to right as they appear, which is not the form's member order. The checks
    // on the first and last button and the neighbour check in the loop depend on this order.
    const QList<QPushButton *> row = {ui->pushButton_list2_Adds, ui->pushButton_list2_Add, ui->pushButton_list2_RemoveRow,
                                      ui->pushButton_list2_RemoveColumn, ui->pushButton_list2_Clear};
    // The matrix spans the whole row of buttons above them, the note the same width below.
    QCOMPARE(table.left(), box(row.first()).left());
    QCOMPARE(table.right(), box(row.last()).right());
    QCOMPARE(label.left(), table.left());
    QCOMPARE(label.right(), table.right());
    for (int i = 0; i < row.size(); ++i) {
        const QRect button = box(row.at(i));
        QVERIFY(button.top() > table.bottom());
        QVERIFY(button.bottom() < label.top());
        // The first button has no left neighbour. For the others a left edge beyond the
        // neighbour's right edge proves both the order and that they do not overlap.
        if (i > 0)
            QVERIFY(button.left() > box(row.at(i - 1)).right());
    }
}

// The slots are part of the window's interface: the form reaches them by name only.
void TestWindow::slotsByName()
{
    // A message handler is a plain function pointer, so the lambda can capture nothing and has to
    // write to a static. The static keeps its content between calls, hence the clear.
    static QStringList warnings;
    warnings.clear();
    // Connecting slots by name prints a warning when a slot named like on_object_signal finds no
    // matching object or signal. Collecting messages above debug level therefore reveals a slot
    // that no longer fits the form.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg)
            warnings.append(message);
    });
    {
        // The inner scope makes the window's destruction happen while the handler is still
        // installed, so messages from it are caught too.
        Widget w;
    }
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the handler installed for the tests that follow.
    qInstallMessageHandler(previous);
    QCOMPARE(warnings, QStringList());

    // The comparison is of ordered lists, and the meta-object lists slots in the order they are
    // declared. Adding, renaming or merely moving a slot in the class calls for the same change
    // here.
    const QStringList expected = {
        "on_pushButton_list1_Add_clicked()", "on_pushButton_list1_Adds_clicked()",
        "on_pushButton_list1_Remove_clicked()", "on_pushButton_list1_Clear_clicked()",
        "on_tableWidget_key_itemChanged(QTableWidgetItem*)", "on_pushButton_key_Clear_clicked()",
        "on_pushButton_key_Remove_clicked()", "on_tableWidget_list2_itemChanged(QTableWidgetItem*)",
        "on_pushButton_list2_Add_clicked()", "on_pushButton_list2_Adds_clicked()",
        "on_pushButton_list2_RemoveRow_clicked()", "on_pushButton_list2_RemoveColumn_clicked()",
        "on_pushButton_list2_Clear_clicked()", "on_pushButton_ClearAll_clicked()",
        "on_pushButton_replace_clicked()", "on_tabWidget_2_currentChanged(int)",
        "ergodic(QString,QStringList*)"};
    const QMetaObject &meta = Widget::staticMetaObject;
    QCOMPARE(QString::fromLatin1(meta.className()), QStringLiteral("Widget"));
    QStringList declared;
    // Starting at methodOffset() leaves out what is inherited from QWidget and QObject.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Private);
        declared.append(QString::fromLatin1(method.methodSignature()));
    }
    QCOMPARE(declared, expected);
    // The count includes inherited properties while the offset is the number of those alone, so
    // equality means that the class declares none of its own.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
}

// Selecting the first tabs during set-up must not reach a tab slot: set up after connecting,
// it would convert the rules before the window exists.
void TestWindow::firstTabsWithoutTabSlot()
{
    // The form is set up on the recorder instead of a Widget, so the slots reached are the two
    // counters and none of the window's own handling runs.
    TabRecorder recorder;
    Ui::Widget form;
    form.setupUi(&recorder);
    QCOMPARE(form.tabWidget->currentIndex(), 0);
    QCOMPARE(form.tabWidget_2->currentIndex(), 0);
    QCOMPARE(recorder.outerCalls, 0);
    QCOMPARE(recorder.innerCalls, 0);
    // The slots are connected all the same: a later change reaches them.
    form.tabWidget_2->setCurrentIndex(1);
    form.tabWidget->setCurrentIndex(1);
    QCOMPARE(recorder.innerCalls, 1);
    QCOMPARE(recorder.outerCalls, 1);

    Widget w;
    QVERIFY(WidgetProbe(w).handleTabChange());
}

void TestWindow::initialTables()
{
    Widget w;
    WidgetProbe probe(w);
    Ui::Widget *ui = probe.ui();
    // A column without a header item gives an empty string, so the comparison fails with readable
    // lists where a null pointer would have crashed the test.
    auto headers = [](QTableWidget *table) {
        QStringList labels;
        for (int c = 0; c < table->columnCount(); ++c)
            labels.append(table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QString());
        return labels;
    };

    QCOMPARE(ui->tableWidget_list1->rowCount(), 0);
    QCOMPARE(headers(ui->tableWidget_list1), QStringList{"文件名"});

    QCOMPARE(ui->tableWidget_key->rowCount(), 1);
    QCOMPARE(headers(ui->tableWidget_key), (QStringList{"被替换关键字", "预替换内容"}));
    for (int c = 0; c < 2; ++c) {
        // item() returns null for a cell that was never given an item, even though the cell shows
        // as empty. The starting cells must hold real items, so presence is checked before the
        // text is read.
        QVERIFY(ui->tableWidget_key->item(0, c));
        QCOMPARE(ui->tableWidget_key->item(0, c)->text(), QString());
    }

    QCOMPARE(ui->tableWidget_list2->rowCount(), 1);
    // The keyword column is all there is at first. Columns for documents come with the files
    // added, which is why the list of headers has a single entry here.
    QCOMPARE(headers(ui->tableWidget_list2), QStringList{"关键字"});
    QVERIFY(ui->tableWidget_list2->item(0, 0));
    QCOMPARE(ui->tableWidget_list2->item(0, 0)->text(), QString());

    for (QTableWidget *table : {ui->tableWidget_list1, ui->tableWidget_key, ui->tableWidget_list2}) {
        // isHidden() tells whether a widget was hidden on purpose. isVisible() would be false
        // throughout this test, since the window is not shown.
        QVERIFY(!table->verticalHeader()->isHidden());
        QVERIFY(!table->horizontalHeader()->isHidden());
    }
    QVERIFY(probe.fileList1().isEmpty());
    QVERIFY(probe.fileList2().isEmpty());
    QVERIFY(!probe.running());
}

void TestWindow::editTriggers_data()
{
    // Seven rows: three ways to start editing that must fail on the document table, and two that
    // must work on each of the two rule tables.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("editable");
    for (const char *trigger : {"double-click", "edit-key", "any-key"})
        QTest::newRow(qPrintable(QStringLiteral("list1-%1").arg(trigger))) << "tableWidget_list1" << trigger << false;
    for (const char *trigger : {"double-click", "edit-key"}) {
        QTest::newRow(qPrintable(QStringLiteral("key-%1").arg(trigger))) << "tableWidget_key" << trigger << true;
        QTest::newRow(qPrintable(QStringLiteral("list2-%1").arg(trigger))) << "tableWidget_list2" << trigger << true;
    }
}

void TestWindow::editTriggers()
{
    QFETCH(QString, table);
    QFETCH(QString, trigger);
    QFETCH(bool, editable);
    Widget w;
    Ui::Widget *ui = WidgetProbe(w).ui();
    auto *view = w.findChild<QTableWidget *>(table);
    QVERIFY(view);
    if (view == ui->tableWidget_list2)
        ui->tabWidget->setCurrentIndex(1);
    if (view->rowCount() == 0) {
        // The document table starts without rows; give it one as an added document would.
        view->setRowCount(1);
        view->setItem(0, 0, new QTableWidgetItem(QStringLiteral("a.docx")));
    }
    // Both sides are truth values, so one line covers both cases: a table has no triggers at all
    // exactly when its row says it is not editable.
    QCOMPARE(view->editTriggers() == QAbstractItemView::NoEditTriggers, !editable);
    if (editable)
        QCOMPARE(view->editTriggers(), QTableWidget().editTriggers());

    QVERIFY(showActive(&w));
    // The cell's position is taken after the window has been shown, when the table has its final
    // layout; computed earlier, the clicks could miss the cell.
    const QModelIndex index = view->model()->index(0, 0);
    const QPoint centre = view->visualRect(index).center();
    view->setFocus();
    if (trigger == QLatin1String("double-click")) {
        // A real double click begins with a single one, so the cell is pressed and made current
        // before the double click arrives.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    } else {
        // The keys act on the current cell, so one has to be set first. F2 is Qt's edit key
        // outside macOS; X stands for ordinary typing.
        view->setCurrentCell(0, 0);
        QTest::keyClick(view, trigger == QLatin1String("edit-key") ? Qt::Key_F2 : Qt::Key_X);
    }
    // While a cell is being edited, indexWidget() returns its editor, and otherwise null. This
    // checks what really happens, where the trigger flags above show just the setting.
    QCOMPARE(view->indexWidget(index) != nullptr, editable);
}

void TestWindow::headerSections_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("list1") << "tableWidget_list1";
    QTest::newRow("key") << "tableWidget_key";
    QTest::newRow("list2") << "tableWidget_list2";
}

void TestWindow::headerSections()
{
    QFETCH(QString, table);
    Widget w;
    Ui::Widget *ui = WidgetProbe(w).ui();
    auto *view = w.findChild<QTableWidget *>(table);
    QVERIFY(view);
    if (view == ui->tableWidget_list2)
        ui->tabWidget->setCurrentIndex(1);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QHeaderView *header = view->horizontalHeader();
    // ResizeToContents lets the header size its columns by their content and refuses the user's
    // drags, which the gesture below confirms in practice.
    for (int section = 0; section < header->count(); ++section)
        QCOMPARE(header->sectionResizeMode(section), QHeaderView::ResizeToContents);

    // Drag the right edge of the first section; an interactive header beside it shows that
    // the same gesture does resize where resizing is allowed.
    auto dragEdge = [](QHeaderView *h) {
        // The last pixel of the first section, within the strip where a header takes hold of an
        // edge. With a position of 0 and a size of 80 this is 79.
        const int edge = h->sectionViewportPosition(0) + h->sectionSize(0) - 1;
        const int y = h->height() / 2;
        QTest::mousePress(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
        // As with the splitter, the move has to report the left button as held, or the header
        // would not take it for a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(edge + 40, y), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &move);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 40, y));
    };
    const int before = header->sectionSize(0);
    dragEdge(header);
    QCOMPARE(header->sectionSize(0), before);

    // A new table's header can be resized by default. Without this counterpart, a gesture that
    // missed the edge would leave the first size unchanged and look like success.
    QTableWidget control(1, 1);
    control.setHorizontalHeaderLabels({QStringLiteral("文件名")});
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    const int controlBefore = control.horizontalHeader()->sectionSize(0);
    dragEdge(control.horizontalHeader());
    // Growth is enough here; how many of the 40 pixels arrive is left open.
    QVERIFY(control.horizontalHeader()->sectionSize(0) > controlBefore);
}

void TestWindow::applicationIcon()
{
    // Resources linked in from a static library are not registered by themselves, and the image
    // path would then not resolve. Calling this for resources that are already registered does no
    // harm.
    Q_INIT_RESOURCE(resources);
    const QImage icon(QStringLiteral(":/velqorword.png"));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.size(), QSize(32, 32));
}

void TestWindow::destructionWaitsForWorkers()
{
    // Sessions that are still opening their documents when the window goes away.
    RecordingServer server;
    // Atomic because the script may run on threads other than the one that reads the counters
    // here.
    QAtomicInt opened;
    QAtomicInt quit;
    server.setScript([&](const RecordedCall &call, RecordedAnswer &) {
        if (call.member == "Open") {
            opened.ref();
            // The pause keeps each session busy opening for a while, so the window is deleted
            // while work is still going on.
            QThread::msleep(150);
        } else if (call.member == "Quit") {
            quit.ref();
        }
        return false;
    });
    QTemporaryDir backups;
    QVERIFY(backups.isValid());
    QVector<DocumentTask> tasks;
    // Three documents with one rule each, 甲 to 乙. The paths need not exist, as the recording
    // server answers the calls.
    for (int i = 0; i < 3; ++i)
        tasks.append(DocumentTask{QStringLiteral("/文档/%1.docx").arg(i), {{QStringLiteral("甲"), QStringLiteral("乙")}}});
    auto *w = new Widget;
    // Ownership of the run moves to the window, so that deleting the window has to take care of
    // the run as well.
    WidgetProbe(*w).setRun(std::make_unique<ReplacementRun>(tasks, backups.path()));
    // A QPointer turns null when its object is destroyed. It gives access to the run now and shows
    // at the end that the run went away with the window.
    QPointer<ReplacementRun> run = WidgetProbe(*w).run();
    run->start();
    // At least one session must have begun; otherwise the deletion would have nothing to wait for
    // and the counts below would agree at zero.
    QTRY_VERIFY(opened.loadAcquire() > 0);
    // Deleting a thread that still runs aborts the process, so getting past this line at all
    // shows the wait; every session begun has also ended whole.
    delete w;
    // How many of the three documents were opened depends on timing, so the counts are compared
    // with each other: if two were opened, two must have been quit.
    QCOMPARE(quit.loadAcquire(), opened.loadAcquire());
    QVERIFY(run.isNull());
}

void TestWindow::closingEndsEventLoop()
{
    Widget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A zero timer fires once the event loop runs, so the window closes inside exec(). Closed
    // beforehand, it could no longer end a loop that had not started.
    QTimer::singleShot(0, &w, &QWidget::close);
    // The loop returns because the last visible window has closed; if the window kept the
    // application alive, the test would hang here.
    QCOMPARE(QApplication::exec(), 0);
    // The window lives on the stack, so closing must hide it and not delete it.
    QVERIFY(w.isHidden());
}

// The moc output is included below because classes with Q_OBJECT, TabRecorder among them, are
// declared in this source file and not in a header.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
