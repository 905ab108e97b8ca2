// The result report after a run (and the same for a preview and a kept run): its two views,
// filter and search, copy and export, and its undo button.
#include "app/reportdialog.h"

#include "app/reportdocumentmodel.h"
#include "app/reportexport.h"
#include "app/reportpairmodel.h"
#include "app/reportwords.h"
#include "report/runsummary.h"
#include "report/storyscopewords.h"
#include "run/runbackup.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// Presents one list of outcomes in two tabs, by document and by keyword pair, each a model behind
// a filtering proxy. The filter box and the search field both lead to applyFilter(), which updates
// the two proxies together. Copying reads the visible tab's selection, while the CSV export takes
// the whole list whatever the filter hides. The kind decides the wording and the buttons: a
// preview can ask for the run to start, the others can undo through the backup, after which rows
// are annotated in the document model and undone() is emitted.
ReportDialog::ReportDialog(const QVector<DocumentOutcome> &outcomes, std::shared_ptr<RunBackup> backup,
                           const QString &backupProblem, QWidget *parent, Kind kind)
    : QDialog(parent), outcomes(outcomes), backup(std::move(backup)), kind(kind)
{
    setObjectName(QStringLiteral("dialog_report"));
    setWindowTitle(kind == Kind::Preview ? previewTitle(outcomes) : QStringLiteral("替换结果"));
    auto *layout = new QVBoxLayout(this);

    summaryLabel = new QLabel(kind == Kind::Preview ? previewSummary(outcomes) : summary(outcomes), this);
    summaryLabel->setObjectName(QStringLiteral("label_summary"));
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summaryLabel);

    auto *filters = new QHBoxLayout;
    filterBox = new QComboBox(this);
    filterBox->setObjectName(QStringLiteral("comboBox_filter"));
    // The position of an item is cast to ReportDocumentFilter::Filter in applyFilter(), so these
    // entries must keep the order of that enum.
    filterBox->addItems({QStringLiteral("全部文档"), QStringLiteral("失败的文档"), QStringLiteral("未找到关键字的文档"),
                         QStringLiteral("已修改的文档")});
    searchBox = new QLineEdit(this);
    searchBox->setObjectName(QStringLiteral("lineEdit_search"));
    searchBox->setPlaceholderText(QStringLiteral("搜索文档名"));
    searchBox->setClearButtonEnabled(true);
    filters->addWidget(filterBox);
    filters->addWidget(searchBox, 1);
    layout->addLayout(filters);

    views = new QTabWidget(this);
    views->setObjectName(QStringLiteral("tabWidget_reportViews"));
    documentModel = new ReportDocumentModel(outcomes, this);
    documentFilter = new ReportDocumentFilter(outcomes, this);
    // The tree sees the filter, not the model. Indexes taken from the tree therefore need
    // mapToSource() before they say anything about outcomes.
    documentFilter->setSourceModel(documentModel);
    tree = new QTreeView(this);
    tree->setObjectName(QStringLiteral("treeWidget_report"));
    tree->setModel(documentFilter);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setWordWrap(false);
    tree->setUniformRowHeights(true);
    tree->setTextElideMode(Qt::ElideMiddle);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->header()->setStretchLastSection(true);
    // Item views handle the copy shortcut themselves and would copy just the current cell;
    // eventFilter() gets the key first.
    tree->installEventFilter(this);
    views->addTab(tree, QStringLiteral("按文档"));

    pairModel = new ReportPairModel(outcomes, this);
    pairProxy = new QSortFilterProxyModel(this);
    pairProxy->setSourceModel(pairModel);
    // Sorting compares what the model returns for Qt::UserRole instead of the displayed text, so a
    // column without a value under that role would not sort meaningfully.
    pairProxy->setSortRole(Qt::UserRole);
    // In this view the search text is matched against the keyword column, without regard to case.
    pairProxy->setFilterKeyColumn(ReportPairModel::KeywordColumn);
    pairProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    pairView = new QTableView(this);
    pairView->setObjectName(QStringLiteral("tableView_pairs"));
    pairView->setModel(pairProxy);
    pairView->setTextElideMode(Qt::ElideMiddle);
    pairView->setWordWrap(false);
    pairView->setSelectionBehavior(QAbstractItemView::SelectRows);
    pairView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pairView->verticalHeader()->hide();
    pairView->verticalHeader()->setDefaultSectionSize(pairView->fontMetrics().height() + 6);
    pairView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    pairView->horizontalHeader()->setStretchLastSection(true);
    // Unsorted until a header is clicked: the model's own order puts the pairs found nowhere first.
    pairView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the current indicator, so the indicator has to be cleared
    // before this call.
    pairView->setSortingEnabled(true);
    pairView->setColumnWidth(ReportPairModel::KeywordColumn, 150);
    pairView->setColumnWidth(ReportPairModel::ReplacementColumn, 150);
    pairView->setColumnWidth(ReportPairModel::TotalColumn, 70);
    pairView->setColumnWidth(ReportPairModel::DocumentsColumn, 90);
    pairView->installEventFilter(this);
    views->addTab(pairView, QStringLiteral("按关键字"));
    layout->addWidget(views, 1);

    backupLabel = new QLabel(this);
    backupLabel->setObjectName(QStringLiteral("label_backup"));
    backupLabel->setWordWrap(true);
    backupLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The order of the cases matters: a preview is answered first, whatever the backup arguments
    // hold, and a backup problem comes before a look at the backup. From here on the member is
    // written this->backup, because the parameter of the same name was moved from in the
    // initialiser list and is now null.
    if (kind == Kind::Preview)
        backupLabel->setText(QStringLiteral("这是预览：没有修改任何文档，也没有备份。"));
    else if (!backupProblem.isEmpty())
        backupLabel->setText(QStringLiteral("未能备份原文档（%1），因此本次没有修改任何文档。").arg(backupProblem));
    else if (this->backup && this->backup->hasChanges())
        backupLabel->setText(
            QStringLiteral("修改前的原文档已备份在：%1").arg(QDir::toNativeSeparators(this->backup->folder())));
    else
        backupLabel->setText(QStringLiteral("本次没有修改任何文档。"));
    layout->addWidget(backupLabel);

    auto *buttons = new QHBoxLayout;
    exportButton = new QPushButton(QStringLiteral("导出…"), this);
    exportButton->setObjectName(QStringLiteral("pushButton_export"));
    exportButton->setAutoDefault(false);
    buttons->addWidget(exportButton);
    buttons->addStretch(1);
    // A preview gets startButton and no undoButton. undo() uses undoButton without a test, so it
    // may be connected in the other branch alone.
    if (kind == Kind::Preview) {
        startButton = new QPushButton(QStringLiteral("开始替换"), this);
        startButton->setObjectName(QStringLiteral("pushButton_startRun"));
        startButton->setAutoDefault(false);
        buttons->addWidget(startButton);
        connect(startButton, &QPushButton::clicked, this, [this] {
            // The dialog is closed before the signal goes out, so whoever starts the run no longer
            // has the preview in front.
            accept();
            emit runRequested();
        });
    } else {
        undoButton = new QPushButton(QStringLiteral("撤销本次替换"), this);
        undoButton->setObjectName(QStringLiteral("pushButton_undo"));
        undoButton->setEnabled(this->backup && this->backup->hasChanges());
        undoButton->setAutoDefault(false);
        buttons->addWidget(undoButton);
        connect(undoButton, &QPushButton::clicked, this, &ReportDialog::undo);
    }
    closeButton = new QPushButton(kind == Kind::Preview ? QStringLiteral("返回修改") : QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("pushButton_close"));
    closeButton->setDefault(true);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(exportButton, &QPushButton::clicked, this, &ReportDialog::exportCsv);
    // Connected after the box was filled, since adding the first item changes the current index
    // and would call applyFilter() during construction.
    connect(filterBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ReportDialog::applyFilter);
    connect(searchBox, &QLineEdit::textChanged, this, &ReportDialog::applyFilter);

    tree->expandAll();
    // Wide enough for the names of the first documents, within reason; the user can widen it.
    tree->resizeColumnToContents(0);
    // A cap, not a fixed width: names needing 200 pixels get 200, names needing 500 get 320.
    tree->setColumnWidth(0, qMin(tree->columnWidth(0), 320));

    // However many documents: the list scrolls, the dialog stays within a small screen.
    QSize size(720, 460);
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // With 800x480 available the limit is 760x400, so 720x460 becomes 720x400. If there is no
        // screen to ask, the size stays as it was.
        size = size.boundedTo(available.size() - QSize(40, 80));
    }
    resize(size);
    // Unlike the opening size above, this also limits how far the user can enlarge the dialog.
    setMaximumSize(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize()
                                                    : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

QString ReportDialog::summary(const QVector<DocumentOutcome> &outcomes)
{
    return runSummary(outcomes) + elsewhereSummary(elsewhereCount(outcomes));
}

QString ReportDialog::previewTitle(const QVector<DocumentOutcome> &outcomes)
{
    // A negative total stands for a number that cannot be given, and the title then says "若干处"
    // instead of a figure.
    const int total = totalReplacements(outcomes);
    return total >= 0 ? QStringLiteral("预览：将替换 %1 处").arg(total) : QStringLiteral("预览：将替换若干处");
}

QString ReportDialog::previewSummary(const QVector<DocumentOutcome> &outcomes)
{
    int documents = 0, changed = 0, noMatch = 0, failed = 0;
    // Each document lands in one group at most, with failure tested first. Of five outcomes, one
    // not processed, one failed, one without a match and two with matches, the text gives 4
    // documents, 2 to change, 1 not found and 1 failed. A document that fits no group still counts
    // in the total, so the groups can add up to less.
    for (const DocumentOutcome &o : outcomes) {
        if (o.state == DocumentOutcome::NotProcessed)
            continue;
        ++documents;
        if (o.failed())
            ++failed;
        else if (o.noMatch())
            ++noMatch;
        else if (o.anyMatch())
            ++changed;
    }
    // The arg() calls bind to the literal alone; the title is already complete when it is put in
    // front.
    return previewTitle(outcomes)
           + QStringLiteral("：共 %1 个文档，将修改 %2 个，未找到关键字 %3 个，失败 %4 个。尚未修改任何文档。")
                 .arg(documents).arg(changed).arg(noMatch).arg(failed);
}

// Consulted by undo() for a kept run only; with the other kinds a function set here has no effect.
void ReportDialog::setUndoQuestion(std::function<bool(int, int)> ask)
{
    undoQuestion = std::move(ask);
}

void ReportDialog::applyFilter()
{
    const QString search = searchBox->text().trimmed();
    documentFilter->setFilter(ReportDocumentFilter::Filter(filterBox->currentIndex()), search);
    // Rows that return when a filter is loosened come back collapsed, so the tree is expanded
    // again after each change.
    tree->expandAll();
    // A fixed string takes characters such as "*" or "." literally, and an empty one lets all
    // pairs through.
    pairProxy->setFilterFixedString(search);
}

bool ReportDialog::eventFilter(QObject *watched, QEvent *event)
{
    // matches() compares with the platform's own copy shortcuts rather than one fixed key.
    // Returning true keeps the event from the view, whose own copy would otherwise replace the
    // clipboard text.
    if ((watched == tree || watched == pairView) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ReportDialog::copySelection()
{
    // Rows as text, tab-separated, in the order they are shown, each with its result or reason:
    // ready to paste into a message or a spreadsheet.
    QStringList lines;
    if (views->currentWidget() == pairView) {
        QList<int> rows;
        // These are proxy rows, so the fields have to be read through pairProxy. The selection
        // does not come in display order, hence the sort.
        for (const QModelIndex &index : pairView->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        for (int row : qAsConst(rows)) {
            QStringList fields;
            for (int column = 0; column < ReportPairModel::ColumnCount; ++column)
                fields << pairProxy->index(row, column).data().toString();
            lines << fields.join(QLatin1Char('\t'));
        }
    } else {
        // In the order shown: by document, a document's own row before its pairs.
        QList<QPair<int, int>> rows;
        // Each selected row becomes a (document, pair) couple in the numbering of outcomes. A
        // document's own row has a negative pair, so plain sorting puts it before its pairs:
        // (2,-1), (2,0), (2,3), (3,-1).
        for (const QModelIndex &index : tree->selectionModel()->selectedRows()) {
            int document = 0, pair = 0;
            ReportDocumentModel::rowOf(documentFilter->mapToSource(index), &document, &pair);
            rows << qMakePair(document, pair);
        }
        std::sort(rows.begin(), rows.end());
        for (const auto &row : qAsConst(rows)) {
            const QModelIndex document = documentModel->index(row.first, 0);
            const QString name = document.data().toString();
            if (row.second < 0) {
                lines << name + QLatin1Char('\t') + documentModel->index(row.first, 1).data().toString();
            } else {
                // Both numbers index outcomes directly, which holds as long as the model keeps its
                // documents and their keywords in that order. The document name is repeated on
                // every pair line, so a line makes sense when pasted alone.
                const KeywordResult &k = outcomes.at(row.first).keywords.at(row.second);
                lines << name + QLatin1Char('\t') + pairText(k.keyword, k.replacement) + QLatin1Char('\t')
                             + keywordResultText(k);
            }
        }
    }
    // With nothing selected the clipboard keeps what it had.
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void ReportDialog::exportCsv()
{
    // The save dialog opens in the folder of the first document, or in the home folder when there
    // are no outcomes. An empty path afterwards means the user cancelled.
    const QString start = outcomes.isEmpty() ? QDir::homePath() : QFileInfo(outcomes.first().path).absolutePath();
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出替换结果"),
                                                      QDir(start).filePath(QStringLiteral("替换结果.csv")),
                                                      QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportReportCsv(outcomes, path, &error))
        QMessageBox::warning(this, QStringLiteral("导出失败"), error);
}

void ReportDialog::undo()
{
    if (!backup)
        return;
    // Only a kept run with a question set is confirmed first; otherwise the click undoes directly.
    // The plan supplies the two numbers before undo() is called.
    if (kind == Kind::Kept && undoQuestion) {
        const RunBackup::UndoOutcome plan = backup->undoPlan();
        if (!undoQuestion(plan.restored.size(), plan.leftAlone.size()))
            return;
    }
    // Placed after the question, so that declining leaves the button usable. It is not enabled
    // again here, even if some documents were left alone.
    undoButton->setEnabled(false);
    const RunBackup::UndoOutcome outcome = backup->undo();
    // Mark every row of a document, also a document listed twice.
    auto mark = [this](const QString &path, const QString &note) {
        // The position in outcomes doubles as the model's row, as both come from the same vector.
        // Paths are compared as exact strings, so the backup has to report them spelled as in
        // outcomes.
        for (int i = 0; i < outcomes.size(); ++i) {
            if (outcomes.at(i).path == path)
                documentModel->appendNote(i, note);
        }
    };
    for (const QString &path : outcome.restored)
        mark(path, QStringLiteral("（已撤销）"));
    QStringList leftAloneNames;
    for (const QString &entry : outcome.leftAlone) {
        // The first tab separates path and reason; section() from 1 on keeps later tabs in the
        // reason.
        const QString path = entry.section(QLatin1Char('\t'), 0, 0);
        const QString why = entry.section(QLatin1Char('\t'), 1);
        mark(path, QStringLiteral("（未撤销：%1）").arg(why));
        leftAloneNames << QFileInfo(path).fileName();
    }
    QString text = QStringLiteral("已撤销 %1 个文档，恢复为替换前的内容。").arg(outcome.restored.size());
    // With seven documents left alone the text gives the count 7, five names and "等". The count is
    // filled in before the names, so a "%1" inside a file name is not taken for a placeholder.
    if (!leftAloneNames.isEmpty()) {
        // The list below says why for each; here a few names are enough.
        QString names = leftAloneNames.mid(0, 5).join(QStringLiteral("、"));
        if (leftAloneNames.size() > 5)
            names += QStringLiteral("等");
        text += QStringLiteral("%1 个文档未撤销，保持现状：%2。").arg(leftAloneNames.size()).arg(names);
    }
    backupLabel->setText(text);
    // Emitted last, when the undo is finished: HistoryDialog answers by reading the run folders
    // again and has to find the new state there.
    emit undone();
}
