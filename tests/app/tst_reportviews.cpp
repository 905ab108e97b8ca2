// The result report's ways through a large run: the per-pair view with the pairs found nowhere
// first, the filters and the search, copying rows, the CSV export, and tooltips that show a long
// keyword whole on a small screen. Made from outcomes directly: what a run gives the report.
#include "app/reportdialog.h"
#include "app/reportexport.h"
#include "support/headless.h"
#include "support/modalanswerer.h"
#include "support/reportreader.h"
#include "support/userinput.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QItemSelectionModel>
#include <QTreeView>

namespace {

KeywordResult counted(const QString &keyword, const QString &replacement, int count)
{
    KeywordResult k;
    k.keyword = keyword;
    k.replacement = replacement;
    k.outcome = count > 0 ? KeywordResult::Counted : KeywordResult::NotFound;
    k.count = count;
    return k;
}

DocumentOutcome document(const QString &path, const QVector<KeywordResult> &keywords)
{
    DocumentOutcome o;
    o.path = path;
    o.state = DocumentOutcome::Done;
    o.keywords = keywords;
    return o;
}

DocumentOutcome failedDocument(const QString &path)
{
    DocumentOutcome o = document(path, {});
    DocumentFailure failure = DocumentFailure::because(DocumentFailure::CopyNotWritten);
    failure.path = path;
    failure.fileError = QFileDevice::WriteError;
    o.failures = {failure};
    return o;
}

// Three documents changed or not, one failed, one not processed; the pair "乙方, 公司" is found
// nowhere and sits second in the list.
QVector<DocumentOutcome> mixedOutcomes()
{
    const QString typo = QStringLiteral("乙方, 公司");
    DocumentOutcome later;
    later.path = QStringLiteral("/data/later.docx");
    later.state = DocumentOutcome::NotProcessed;
    return {
        document(QStringLiteral("/data/合同一.docx"), {counted(QStringLiteral("甲方"), QStringLiteral("丙方"), 3),
                                                       counted(typo, QStringLiteral("戊方"), 0),
                                                       counted(QStringLiteral("2024"), QStringLiteral("2025"), 1)}),
        document(QStringLiteral("/data/合同二.docx"), {counted(QStringLiteral("甲方"), QStringLiteral("丙方"), 2),
                                                       counted(typo, QStringLiteral("戊方"), 0),
                                                       counted(QStringLiteral("2024"), QStringLiteral("2025"), 0)}),
        document(QStringLiteral("/data/无关.docx"), {counted(QStringLiteral("甲方"), QStringLiteral("丙方"), 0),
                                                     counted(typo, QStringLiteral("戊方"), 0),
                                                     counted(QStringLiteral("2024"), QStringLiteral("2025"), 0)}),
        failedDocument(QStringLiteral("/data/坏的.docx")),
        later,
    };
}

QStringList shownDocuments(QTreeView *tree)
{
    QStringList names;
    for (int i = 0; i < tree->model()->rowCount(); ++i)
        names << tree->model()->index(i, 0).data().toString();
    return names;
}

QString cell(const QAbstractItemModel *model, int row, int column, int role = Qt::DisplayRole)
{
    return model->index(row, column).data(role).toString();
}

} // namespace

class TestReportViews : public QObject
{
    Q_OBJECT

public:
    static void initMain() { prepareHeadlessWidgets(); }

private slots:
    void pairsFoundNowhereFirst();
    void filters_data();
    void filters();
    void copyRows();
    void csv();
    void exportButton();
    void longKeywordTooltip();
    void previewKind();
};

// A typo shows as a pair found in no document: it comes first and is marked, the others follow in
// the order of the pair list with their totals over all documents.
void TestReportViews::pairsFoundNowhereFirst()
{
    ReportDialog dialog(mixedOutcomes(), nullptr, QString(), nullptr);
    auto *view = dialog.findChild<QTableView *>(QStringLiteral("tableView_pairs"));
    QVERIFY(view);
    const QAbstractItemModel *model = view->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(cell(model, 0, 0), QStringLiteral("乙方, 公司"));
    QCOMPARE(cell(model, 0, 2), QStringLiteral("0"));
    QCOMPARE(cell(model, 0, 3), QStringLiteral("0 / 3"));
    QCOMPARE(cell(model, 0, 4), QStringLiteral("未在任何文档中找到"));
    QVERIFY(model->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(cell(model, 1, 0), QStringLiteral("甲方"));
    QCOMPARE(cell(model, 1, 1), QStringLiteral("丙方"));
    QCOMPARE(cell(model, 1, 2), QStringLiteral("5"));
    QCOMPARE(cell(model, 1, 3), QStringLiteral("2 / 3"));
    QCOMPARE(cell(model, 1, 4), QString());
    QVERIFY(!model->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(cell(model, 2, 0), QStringLiteral("2024"));
    QCOMPARE(cell(model, 2, 3), QStringLiteral("1 / 3"));
    QCOMPARE(view->textElideMode(), Qt::ElideMiddle);

    // Sorting by a column is the user's choice; the totals sort as numbers.
    view->sortByColumn(2, Qt::DescendingOrder);
    QCOMPARE(cell(model, 0, 0), QStringLiteral("甲方"));
    QCOMPARE(cell(model, 1, 0), QStringLiteral("2024"));
}

void TestReportViews::filters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{QStringLiteral("合同一.docx"), QStringLiteral("合同二.docx"), QStringLiteral("无关.docx"),
                          QStringLiteral("坏的.docx"), QStringLiteral("later.docx")};
    QTest::newRow("all") << int(ReportDialog::AllDocuments) << QString() << all;
    QTest::newRow("failed") << int(ReportDialog::FailedDocuments) << QString() << QStringList{all.at(3)};
    QTest::newRow("nothing-found") << int(ReportDialog::NoMatchDocuments) << QString() << QStringList{all.at(2)};
    QTest::newRow("changed") << int(ReportDialog::ChangedDocuments) << QString() << QStringList(all.mid(0, 2));
    QTest::newRow("search") << int(ReportDialog::AllDocuments) << QStringLiteral("合同") << QStringList(all.mid(0, 2));
    QTest::newRow("search-any-case") << int(ReportDialog::AllDocuments) << QStringLiteral("LATER") << QStringList{all.at(4)};
    QTest::newRow("search-and-filter") << int(ReportDialog::ChangedDocuments) << QStringLiteral("二")
                                       << QStringList{all.at(1)};
    QTest::newRow("search-nothing") << int(ReportDialog::AllDocuments) << QStringLiteral("不存在") << QStringList();
}

// The filter and the search box together decide which documents the list shows.
void TestReportViews::filters()
{
    QFETCH(int, filter);
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    ReportDialog dialog(mixedOutcomes(), nullptr, QString(), nullptr);
    QVERIFY(showActive(&dialog));
    auto *box = dialog.findChild<QComboBox *>(QStringLiteral("comboBox_filter"));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_search"));
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeWidget_report"));
    QVERIFY(box && edit && tree);
    box->setCurrentIndex(filter);
    typeText(edit, search);
    QCOMPARE(shownDocuments(tree), shown);
}

// Ctrl+C copies the selected rows, each with its result or its reason, as tab-separated lines.
void TestReportViews::copyRows()
{
    ReportDialog dialog(mixedOutcomes(), nullptr, QString(), nullptr);
    QVERIFY(showActive(&dialog));
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeWidget_report"));
    const QAbstractItemModel *model = tree->model();
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    tree->selectionModel()->select(model->index(3, 0), rows);                    // the failed document
    tree->selectionModel()->select(model->index(1, 0, model->index(0, 0)), rows);  // a pair of the first
    tree->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("合同一.docx\t“乙方, 公司” → “戊方”\t未找到"));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("坏的.docx\t失败：")), qPrintable(lines.at(1)));
    QVERIFY(lines.at(1).size() > QStringLiteral("坏的.docx\t失败：").size());

    // In the per-pair view, the selected pairs with their figures.
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget_reportViews"));
    auto *view = dialog.findChild<QTableView *>(QStringLiteral("tableView_pairs"));
    tabs->setCurrentWidget(view);
    view->selectRow(0);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("乙方, 公司\t戊方\t0\t0 / 3\t未在任何文档中找到\n"));
}

// One line per document and pair, a failed or unprocessed document once with its reason; UTF-8
// with a byte order mark; fields with commas, quotes or line breaks quoted.
void TestReportViews::csv()
{
    QVector<DocumentOutcome> outcomes = mixedOutcomes();
    outcomes[0].keywords[0].replacement = QStringLiteral("丙方 \"新\"\n第二行");
    const QByteArray bytes = reportCsv(outcomes);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 3 * 3 + 2);
    QCOMPARE(lines.at(0), QStringLiteral("文档,路径,被替换关键字,替换为,结果,替换次数,文档结果"));
    QCOMPARE(lines.at(1), QStringLiteral("合同一.docx,/data/合同一.docx,甲方,\"丙方 \"\"新\"\"\n第二行\",替换 3 处,3,已替换 4 处"));
    QCOMPARE(lines.at(2), QStringLiteral("合同一.docx,/data/合同一.docx,\"乙方, 公司\",戊方,未找到,0,已替换 4 处"));
    QCOMPARE(lines.at(7), QStringLiteral("无关.docx,/data/无关.docx,甲方,丙方,未找到,0,未找到任何关键字，文档未修改"));
    QVERIFY2(lines.at(10).startsWith(QStringLiteral("坏的.docx,/data/坏的.docx,,,,,失败：")), qPrintable(lines.at(10)));
    QCOMPARE(lines.at(11), QStringLiteral("later.docx,/data/later.docx,,,,,未处理（替换已停止）"));
}

// 导出… asks where and writes the CSV there.
void TestReportViews::exportButton()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("结果.csv"));
    ReportDialog dialog(mixedOutcomes(), nullptr, QString(), nullptr);
    QVERIFY(showActive(&dialog));
    ModalAnswerer answerer;
    answerer.queueFileDialog(FileDialogActions::chooseFiles({target}));
    auto *button = dialog.findChild<QPushButton *>(QStringLiteral("pushButton_export"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("导出…"));
    button->click();
    QCOMPARE(answerer.unexpected, 0);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), reportCsv(mixedOutcomes()));
}

// A keyword of thousands of characters: the column elides it, and its tooltip holds it in lines
// that keep the tip on an 800×600 screen, also when shown at the screen's bottom right.
void TestReportViews::longKeywordTooltip()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen->availableGeometry().size() != QSize(800, 600))
        QSKIP("needs the offscreen platform's 800×600 screen");
    const QString keyword = QStringLiteral("很长的关键字") .repeated(60) + QStringLiteral("Averylongwordwithoutanyspace").repeated(20);
    ReportDialog dialog({document(QStringLiteral("/data/a.docx"), {counted(keyword, QStringLiteral("短"), 1)})}, nullptr,
                        QString(), nullptr);
    QVERIFY(showActive(&dialog));
    auto *view = dialog.findChild<QTableView *>(QStringLiteral("tableView_pairs"));
    const QString tip = view->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    QVERIFY(tip.contains(QStringLiteral("很长的关键字很长的关键字")));
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeWidget_report"));
    const QString pairTip = tree->model()->index(0, 0, tree->model()->index(0, 0)).data(Qt::ToolTipRole).toString();
    QVERIFY(pairTip.contains(QStringLiteral("被替换关键字：很长的关键字")));
    for (const QString &text : {tip, pairTip}) {
        QToolTip::showText(QPoint(790, 590), text, view);
        QWidget *label = nullptr;
        QTRY_VERIFY((label = [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->inherits("QTipLabel") && w->isVisible())
                    return w;
            }
            return static_cast<QWidget *>(nullptr);
        }()));
        QVERIFY2(screen->availableGeometry().contains(label->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(label->x()).arg(label->y()).arg(label->width()).arg(label->height())));
        QToolTip::hideText();
    }
}

// A preview's report says what would happen, offers the real run, and has nothing to undo.
void TestReportViews::previewKind()
{
    ReportDialog dialog(mixedOutcomes(), nullptr, QString(), nullptr, ReportDialog::Kind::Preview);
    const ReportContents report = readReport(&dialog);
    QCOMPARE(report.title, QStringLiteral("预览：将替换 6 处"));
    QCOMPARE(report.summary,
             QStringLiteral("预览：将替换 6 处：共 4 个文档，将修改 2 个，未找到关键字 1 个，失败 1 个。尚未修改任何文档。"));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pushButton_undo")));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pushButton_close"))->text(), QStringLiteral("返回修改"));
    auto *start = dialog.findChild<QPushButton *>(QStringLiteral("pushButton_startRun"));
    QVERIFY(start);
    QCOMPARE(start->text(), QStringLiteral("开始替换"));
    bool requested = false;
    connect(&dialog, &ReportDialog::runRequested, this, [&requested] { requested = true; });
    QVERIFY(showActive(&dialog));
    start->click();
    QVERIFY(requested);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestReportViews)
#include "tst_reportviews.moc"
