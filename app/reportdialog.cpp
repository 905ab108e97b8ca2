// The result report after a run and its undo button.
#include "app/reportdialog.h"

#include "report/failurewords.h"
#include "report/runsummary.h"
#include "run/runbackup.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString keywordResultText(const KeywordResult &k)
{
    switch (k.outcome) {
    case KeywordResult::Counted:
        return QStringLiteral("替换 %1 处").arg(k.count);
    case KeywordResult::Found:
        return QStringLiteral("找到并替换");
    case KeywordResult::NotFound:
        return QStringLiteral("未找到");
    case KeywordResult::Failed:
        return QStringLiteral("替换失败");
    case KeywordResult::Unknown:
        break;
    }
    return QStringLiteral("结果未知");
}

} // namespace

ReportDialog::ReportDialog(const QVector<DocumentOutcome> &outcomes, std::shared_ptr<RunBackup> backup,
                           const QString &backupProblem, QWidget *parent)
    : QDialog(parent), outcomes(outcomes), backup(std::move(backup))
{
    setObjectName(QStringLiteral("dialog_report"));
    setWindowTitle(QStringLiteral("替换结果"));
    auto *layout = new QVBoxLayout(this);

    summaryLabel = new QLabel(summary(outcomes), this);
    summaryLabel->setObjectName(QStringLiteral("label_summary"));
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summaryLabel);

    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("treeWidget_report"));
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("文档 / 关键字"), QStringLiteral("结果")});
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setWordWrap(false);
    tree->setUniformRowHeights(true);
    tree->header()->setStretchLastSection(true);
    layout->addWidget(tree, 1);

    backupLabel = new QLabel(this);
    backupLabel->setObjectName(QStringLiteral("label_backup"));
    backupLabel->setWordWrap(true);
    backupLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!backupProblem.isEmpty())
        backupLabel->setText(QStringLiteral("未能备份原文档（%1），因此本次没有修改任何文档。").arg(backupProblem));
    else if (this->backup && this->backup->hasChanges())
        backupLabel->setText(
            QStringLiteral("修改前的原文档已备份在：%1").arg(QDir::toNativeSeparators(this->backup->folder())));
    else
        backupLabel->setText(QStringLiteral("本次没有修改任何文档。"));
    layout->addWidget(backupLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    undoButton = new QPushButton(QStringLiteral("撤销本次替换"), this);
    undoButton->setObjectName(QStringLiteral("pushButton_undo"));
    undoButton->setEnabled(this->backup && this->backup->hasChanges());
    undoButton->setAutoDefault(false);
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("pushButton_close"));
    closeButton->setDefault(true);
    buttons->addWidget(undoButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(undoButton, &QPushButton::clicked, this, &ReportDialog::undo);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    fill();

    // However many documents: the list scrolls, the dialog stays within a small screen.
    QSize size(720, 460);
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        size = size.boundedTo(available.size() - QSize(40, 80));
    }
    resize(size);
    setMaximumSize(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize()
                                                    : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

QString ReportDialog::summary(const QVector<DocumentOutcome> &outcomes)
{
    return runSummary(outcomes);
}

void ReportDialog::fill()
{
    QFont strong = tree->font();
    strong.setBold(true);
    const QBrush highlight(QColor(255, 236, 179));
    const QBrush alarm(QColor(176, 0, 32));
    for (const DocumentOutcome &o : qAsConst(outcomes)) {
        auto *item = new QTreeWidgetItem(tree);
        item->setText(0, QFileInfo(o.path).fileName());
        item->setToolTip(0, QDir::toNativeSeparators(o.path));
        documentItems.append(item);
        if (o.state == DocumentOutcome::NotProcessed) {
            item->setText(1, QStringLiteral("未处理（替换已停止）"));
            item->setForeground(1, alarm);
            continue;
        }
        if (o.failed()) {
            const QString reason = failuresWords(o.failures);
            item->setText(1, QStringLiteral("失败：%1").arg(reason));
            item->setToolTip(1, reason);
            item->setForeground(1, alarm);
            continue;
        }
        if (o.noMatch()) {
            item->setText(1, QStringLiteral("未找到任何关键字，文档未修改"));
            for (int column = 0; column < 2; ++column) {
                item->setFont(column, strong);
                item->setBackground(column, highlight);
            }
        } else {
            int total = 0;
            bool counted = true;
            for (const KeywordResult &k : o.keywords) {
                if (k.outcome == KeywordResult::Counted)
                    total += k.count;
                else if (k.outcome != KeywordResult::NotFound)
                    counted = false;
            }
            if (!o.anyMatch())
                item->setText(1, QStringLiteral("已处理，替换结果未知"));
            else
                item->setText(1, counted ? QStringLiteral("已替换 %1 处").arg(total) : QStringLiteral("已替换"));
        }
        for (const KeywordResult &k : o.keywords) {
            auto *child = new QTreeWidgetItem(item);
            child->setText(0, QStringLiteral("“%1” → “%2”").arg(k.keyword, k.replacement));
            child->setText(1, keywordResultText(k));
        }
    }
    tree->expandAll();
    tree->resizeColumnToContents(0);
    tree->setColumnWidth(0, qMin(tree->columnWidth(0), 320));
}

void ReportDialog::undo()
{
    if (!backup)
        return;
    undoButton->setEnabled(false);
    const RunBackup::UndoOutcome outcome = backup->undo();
    // Mark every row of a document, also a document listed twice.
    auto mark = [this](const QString &path, const QString &note) {
        for (int i = 0; i < outcomes.size(); ++i) {
            if (outcomes.at(i).path == path) {
                QTreeWidgetItem *item = documentItems.at(i);
                item->setText(1, item->text(1) + note);
            }
        }
    };
    for (const QString &path : outcome.restored)
        mark(path, QStringLiteral("（已撤销）"));
    QStringList leftAloneNames;
    for (const QString &entry : outcome.leftAlone) {
        const QString path = entry.section(QLatin1Char('\t'), 0, 0);
        const QString why = entry.section(QLatin1Char('\t'), 1);
        mark(path, QStringLiteral("（未撤销：%1）").arg(why));
        leftAloneNames << QFileInfo(path).fileName();
    }
    QString text = QStringLiteral("已撤销 %1 个文档，恢复为替换前的内容。").arg(outcome.restored.size());
    if (!leftAloneNames.isEmpty()) {
        // The list below says why for each; here a few names are enough.
        QString names = leftAloneNames.mid(0, 5).join(QStringLiteral("、"));
        if (leftAloneNames.size() > 5)
            names += QStringLiteral("等");
        text += QStringLiteral("%1 个文档未撤销，保持现状：%2。").arg(leftAloneNames.size()).arg(names);
    }
    backupLabel->setText(text);
}
