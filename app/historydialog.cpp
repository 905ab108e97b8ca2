// The kept runs in the window: listing them, their reports again, undoing one.
#include "app/historydialog.h"

#include "app/reportdialog.h"
#include "run/runbackup.h"
#include "run/runrecord.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The order here is also the order of the header labels set in the constructor, so the two must
// change together. StateColumn has to stay last: reload() fits the columns before it to their
// contents and leaves it to the stretched last section.
enum Column { TimeColumn, ModeColumn, DocumentsColumn, PairsColumn, StateColumn };

// Adds up the sizes of the files below the folder at any depth, hidden ones included. Symbolic
// links are left out, so a file merely linked to does not count as room taken here.
qint64 folderSize(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The first few pairs, as the list shows them; in 方式2 the keywords alone (each document has
// replacements of its own).
QString firstPairs(const RunRecord &record)
{
    const ReplacementPairs &pairs = record.pairs;
    QStringList shown;
    // A record with fewer than three pairs is shown whole, and an empty one gives empty text. Five
    // pairs in SamePairs mode read "a→b；c→d；e→f 等 5 对". The two-argument arg() fills both places
    // in one pass, so a keyword that itself contains "%2" stays as typed.
    for (int i = 0; i < pairs.size() && i < 3; ++i)
        shown << (record.mode == RunRecord::SamePairs
                      ? QStringLiteral("%1→%2").arg(pairs.at(i).first.left(20), pairs.at(i).second.left(20))
                      : pairs.at(i).first.left(20));
    QString text = shown.join(QStringLiteral("；"));
    if (pairs.size() > 3)
        text += QStringLiteral(" 等 %1 对").arg(pairs.size());
    return text;
}

// A run folder's name is the moment it was made.
QDateTime folderTime(const QString &folder)
{
    // The stamp is 8 date digits, a dash, 6 time digits, a dash and 3 millisecond digits:
    // 8+1+6+1+3 = 19 characters, so anything after it in the name is ignored. A name that does not
    // parse gives an invalid QDateTime, which reload() tests for.
    return QDateTime::fromString(QFileInfo(folder).fileName().left(19), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

} // namespace

// All widgets have to exist before reload() is called near the end, because it reads the list and
// writes to folderLabel, reportButton and undoButton.
HistoryDialog::HistoryDialog(const QString &backupRoot, QWidget *parent) : QDialog(parent), root(backupRoot)
{
    setObjectName(QStringLiteral("dialog_history"));
    setWindowTitle(QStringLiteral("替换记录"));
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(QStringLiteral("保留最近的几次替换，每次都可以再次查看结果或撤销。"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("treeWidget_history"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setTextElideMode(Qt::ElideMiddle);
    list->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("方式"), QStringLiteral("修改的文档"),
                           QStringLiteral("关键字"), QStringLiteral("状态")});
    list->header()->setStretchLastSection(true);
    layout->addWidget(list, 1);

    folderLabel = new QLabel(this);
    folderLabel->setObjectName(QStringLiteral("label_historyFolder"));
    folderLabel->setWordWrap(true);
    folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(folderLabel);
    resultLabel = new QLabel(this);
    resultLabel->setObjectName(QStringLiteral("label_historyResult"));
    resultLabel->setWordWrap(true);
    resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(resultLabel);

    auto *buttons = new QHBoxLayout;
    auto *openFolder = new QPushButton(QStringLiteral("打开备份文件夹"), this);
    openFolder->setObjectName(QStringLiteral("pushButton_historyFolder"));
    openFolder->setAutoDefault(false);
    buttons->addWidget(openFolder);
    buttons->addStretch(1);
    reportButton = new QPushButton(QStringLiteral("查看结果"), this);
    reportButton->setObjectName(QStringLiteral("pushButton_historyReport"));
    reportButton->setAutoDefault(false);
    undoButton = new QPushButton(QStringLiteral("撤销"), this);
    undoButton->setObjectName(QStringLiteral("pushButton_historyUndo"));
    // Push buttons in a dialog are autoDefault unless told otherwise and take over Enter when
    // focused. Turned off here, Enter stays with closeButton.
    undoButton->setAutoDefault(false);
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("pushButton_historyClose"));
    closeButton->setDefault(true);
    buttons->addWidget(reportButton);
    buttons->addWidget(undoButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(openFolder, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(root)); });
    connect(reportButton, &QPushButton::clicked, this, &HistoryDialog::showReport);
    connect(undoButton, &QPushButton::clicked, this, &HistoryDialog::undoRun);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &HistoryDialog::showReport);
    connect(list, &QTreeWidget::currentItemChanged, this, [this] {
        reportButton->setEnabled(list->currentItem());
        undoButton->setEnabled(list->currentItem());
    });

    reload();
    // With 640x480 available on the parent's screen the limit is 600x400, and so is the dialog;
    // with 1366x768 it keeps its 720x400.
    resize(QSize(720, 400).boundedTo(parent && parent->screen() ? parent->screen()->availableSize() - QSize(40, 80)
                                                                : QSize(720, 400)));
}

// An empty function brings the question box back, since ask() tests whether one is set.
void HistoryDialog::setUndoQuestion(std::function<bool(int, int)> ask)
{
    undoQuestion = std::move(ask);
}

QString HistoryDialog::undoQuestionText(int restore, int leaveAlone)
{
    QString text = QStringLiteral("将恢复 %1 个文档到替换前的内容").arg(restore);
    if (leaveAlone > 0)
        text += QStringLiteral("；另有 %1 个文档之后又被修改过或已撤销，将保持现状").arg(leaveAlone);
    return text + QStringLiteral("。");
}

// Each limit is exclusive, so 1023 gives "1023 字节" and 1024 gives "1.0 KB". 1536 / 1024.0 gives
// "1.5 KB"; dividing by an integer would drop the fraction. Gigabytes get two decimals.
QString HistoryDialog::sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
    if (bytes < 1024LL * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(bytes / (1024.0 * 1024 * 1024), 0, 'f', 2);
}

void HistoryDialog::reload()
{
    // Taken before clear(), which removes the current item that selectedFolder() depends on. The
    // folder is remembered rather than the row, because a run's row can differ after the new
    // listing.
    const QString current = selectedFolder();
    list->clear();
    // Rows are added below in exactly this order and the list is never sorted, which is what lets
    // selectedFolder() use a row number as an index into folders.
    folders = RunBackup::keptRuns(root);
    for (const QString &folder : qAsConst(folders)) {
        auto *item = new QTreeWidgetItem(list);
        QString error;
        const std::shared_ptr<RunBackup> backup = RunBackup::open(folder, &error);
        RunRecord record;
        const bool recorded = RunRecord::read(folder, &record, &error);
        // A run whose record cannot be read, or has no valid time, is dated by its folder name; if
        // that does not parse either, the name itself is shown. Such a run still gets its row.
        const QDateTime time = recorded && record.time.isValid() ? record.time : folderTime(folder);
        item->setText(TimeColumn, time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                 : QFileInfo(folder).fileName());
        item->setText(ModeColumn, !recorded ? QStringLiteral("—")
                                  : record.mode == RunRecord::SamePairs ? QStringLiteral("方式1")
                                                                         : QStringLiteral("方式2"));
        const int changed = backup ? backup->changedDocuments().size() : 0;
        const int undone = backup ? backup->undoneDocuments().size() : 0;
        item->setText(DocumentsColumn, QString::number(changed));
        item->setText(PairsColumn, recorded ? firstPairs(record) : QStringLiteral("（没有记录）"));
        // The column shows at most three shortened pairs; the tooltip has up to 20 at full length,
        // one to a line.
        if (recorded && !record.pairs.isEmpty()) {
            QStringList all;
            for (const auto &pair : qAsConst(record.pairs))
                all << (record.mode == RunRecord::SamePairs ? QStringLiteral("%1 → %2").arg(pair.first, pair.second)
                                                            : pair.first);
            item->setToolTip(PairsColumn, all.mid(0, 20).join(QLatin1Char('\n')));
        }
        // The cases depend on their order. Without a backup the error is shown; nothing undone
        // leaves the cell empty, which also covers a run that changed nothing, where 0 >= 0 would
        // otherwise read as undone. With 5 changed, 2 undone gives "已撤销 2 个" and 5 gives "已撤销".
        item->setText(StateColumn, !backup         ? error
                                   : undone == 0   ? QString()
                                   : undone >= changed ? QStringLiteral("已撤销")
                                                       : QStringLiteral("已撤销 %1 个").arg(undone));
        if (folder == current)
            list->setCurrentItem(item);
    }
    for (int column = 0; column < StateColumn; ++column)
        list->resizeColumnToContents(column);
    // Reached on the first load, when nothing was selected before, and when the run selected
    // earlier is no longer listed.
    if (!list->currentItem() && list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    // Set here as well as in the currentItemChanged handler, because a list that was empty and
    // stays empty emits no change.
    reportButton->setEnabled(list->currentItem());
    undoButton->setEnabled(list->currentItem());
    folderLabel->setText(QStringLiteral("备份文件夹：%1（%2 次替换，共占用 %3）")
                             .arg(QDir::toNativeSeparators(root))
                             .arg(folders.size())
                             .arg(sizeText(folderSize(root))));
}

QString HistoryDialog::selectedFolder() const
{
    // The const_cast is needed because indexOfTopLevelItem() takes a non-const pointer. With no
    // current item the row is -1 and the result is an empty string, which showReport() and
    // undoRun() take as nothing to do.
    const QTreeWidgetItem *item = list->currentItem();
    const int row = item ? list->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
    return row >= 0 && row < folders.size() ? folders.at(row) : QString();
}

bool HistoryDialog::ask(int restore, int leaveAlone)
{
    if (undoQuestion)
        return undoQuestion(restore, leaveAlone);
    // No is the default button, so pressing Enter at once does not start the undo.
    return QMessageBox::question(this, QStringLiteral("撤销"), undoQuestionText(restore, leaveAlone),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void HistoryDialog::showReport()
{
    const QString folder = selectedFolder();
    if (folder.isEmpty())
        return;
    QString error;
    RunRecord record;
    if (!RunRecord::read(folder, &record, &error)) {
        resultLabel->setText(error);
        return;
    }
    // The report is a child of this dialog, so the lambda below cannot outlive the object it
    // captures. open() returns at once, hence a heap object that deletes itself on closing.
    auto *report = new ReportDialog(record.outcomes, RunBackup::open(folder, &error), QString(), this,
                                    ReportDialog::Kind::Kept);
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->setWindowTitle(QStringLiteral("替换结果（%1）").arg(record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    report->setUndoQuestion([this](int restore, int leaveAlone) { return ask(restore, leaveAlone); });
    // An undo made inside the report changes the run's state, so the list is read again from the
    // folders.
    connect(report, &ReportDialog::undone, this, &HistoryDialog::reload);
    report->open();
}

void HistoryDialog::undoRun()
{
    const QString folder = selectedFolder();
    if (folder.isEmpty())
        return;
    QString error;
    const std::shared_ptr<RunBackup> backup = RunBackup::open(folder, &error);
    if (!backup) {
        resultLabel->setText(error);
        return;
    }
    // The plan supplies the numbers for the question before undo() is called. With nothing to
    // restore, the user gets a message instead of a question.
    const RunBackup::UndoOutcome plan = backup->undoPlan();
    if (plan.restored.isEmpty()) {
        resultLabel->setText(QStringLiteral("没有可以撤销的文档：这次替换修改的文档都已撤销，或之后又被修改过。"));
        return;
    }
    if (!ask(plan.restored.size(), plan.leftAlone.size()))
        return;
    // The message is built from what undo() returns, not from the plan, as documents may change
    // while the question is open.
    const RunBackup::UndoOutcome outcome = backup->undo();
    QString text = QStringLiteral("已撤销 %1 个文档，恢复为替换前的内容。").arg(outcome.restored.size());
    if (!outcome.leftAlone.isEmpty()) {
        QStringList named;
        // An entry is the path, a tab, then the reason: "/docs/a.docx", tab, "x" becomes
        // "a.docx（x）".
        for (const QString &entry : outcome.leftAlone)
            named << QStringLiteral("%1（%2）").arg(QFileInfo(entry.section(QLatin1Char('\t'), 0, 0)).fileName(),
                                                  entry.section(QLatin1Char('\t'), 1));
        text += QStringLiteral("%1 个文档未撤销，保持现状：%2。").arg(outcome.leftAlone.size()).arg(named.join(QStringLiteral("、")));
    }
    resultLabel->setText(text);
    reload();
}
