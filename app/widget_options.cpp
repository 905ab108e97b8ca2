// The parts of the window made beside the form: the match options and the subfolder option, the
// stop button, the status line, the document counts and the keyword lists' menu.
#include "app/widget.h"
#include "ui_widget.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace {

QCheckBox *optionBox(QWidget *parent, const QString &name, const QString &text, bool checked, const QString &tip)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    box->setToolTip(tip);
    return box;
}

} // namespace

void Widget::setUpOptions()
{
    matchCaseBox = optionBox(this, QStringLiteral("checkBox_matchCase"), QStringLiteral("区分大小写"), true,
                             QStringLiteral("不勾选时，Word 与 word、WORD 都算找到；替换内容若为小写，"
                                            "则随找到的文字变为全大写或首字母大写"));
    wholeWordBox = optionBox(this, QStringLiteral("checkBox_matchWholeWord"), QStringLiteral("全字匹配"), false,
                             QStringLiteral("只找完整的单词：前后紧挨着字母或数字的不算"));
    subfoldersBox = optionBox(this, QStringLiteral("checkBox_subfolders"), QStringLiteral("包含子文件夹"), false,
                              QStringLiteral("添加目录时也添加其下各层子文件夹中的文档"));
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("label_status"));
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // A row of its own below the buttons, whatever rows the form has.
    auto *options = new QHBoxLayout;
    options->addWidget(matchCaseBox);
    options->addWidget(wholeWordBox);
    options->addWidget(subfoldersBox);
    options->addWidget(statusLabel, 1);
    ui->gridLayout->addLayout(options, ui->gridLayout->rowCount(), 0, 1, 2);

    // The stop button takes the place of 全部清空 (which a run holds anyway) while a run is under
    // way, beside the start button and its progress.
    stopButton = new QPushButton(QStringLiteral("停止"), this);
    stopButton->setObjectName(QStringLiteral("pushButton_stop"));
    stopButton->setVisible(false);
    connect(stopButton, &QPushButton::clicked, this, &Widget::stopRun);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    ui->gridLayout->getItemPosition(ui->gridLayout->indexOf(ui->pushButton_ClearAll), &row, &column, &rowSpan,
                                    &columnSpan);
    ui->gridLayout->addWidget(stopButton, row, column, rowSpan, columnSpan);

    // How many documents each list holds, below it.
    list1Count = new QLabel(ui->groupBox);
    list1Count->setObjectName(QStringLiteral("label_list1Count"));
    ui->gridLayout_2->addWidget(list1Count, ui->gridLayout_2->rowCount(), 0);
    list2Count = new QLabel(ui->tab_2);
    list2Count->setObjectName(QStringLiteral("label_list2Count"));
    ui->gridLayout_3->addWidget(list2Count, ui->gridLayout_3->rowCount(), 1, 1, 5);
    // Queued: a removal changes the table before the list behind it. Once per turn of the event
    // loop: a folder of thousands of documents adds its rows one by one, and a walk over the whole
    // list for each row made adding them take seconds.
    auto queueCounts = [this] {
        if (documentCountsQueued)
            return;
        documentCountsQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                documentCountsQueued = false;
                showDocumentCounts();
            },
            Qt::QueuedConnection);
    };
    for (QTableWidget *table : {ui->tableWidget_list1, ui->tableWidget_list2}) {
        QAbstractItemModel *model = table->model();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                            &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
            connect(model, signal, this, queueCounts);
        connect(model, &QAbstractItemModel::dataChanged, this, queueCounts);
        connect(model, &QAbstractItemModel::headerDataChanged, this, queueCounts);
    }
    showDocumentCounts();

    // The keyword lists' menu, on a button as well as on the table's right click.
    keywordListsButton = new QPushButton(QStringLiteral("关键字列表"), ui->tab_3);
    keywordListsButton->setObjectName(QStringLiteral("pushButton_keywordLists"));
    auto *menu = new QMenu(keywordListsButton);
    menu->addActions(ui->tableWidget_key->actions());
    recentListsMenu = menu->addMenu(QStringLiteral("最近的关键字列表"));
    keywordListsButton->setMenu(menu);
    ui->horizontalLayout_2->addWidget(keywordListsButton);
    ui->tableWidget_key->addAction(recentListsMenu->menuAction());
    updateRecentListsMenu();
}

void Widget::showDocumentCounts()
{
    list1Count->setText(QStringLiteral("共 %1 个文档").arg(fileList1.size()));
    list2Count->setText(QStringLiteral("共 %1 个文档").arg(fileList2.size()));
    // Each row (mode 1) and each document's column (mode 2) names its full path on hovering.
    for (int i = 0; i < fileList1.size() && i < ui->tableWidget_list1->rowCount(); ++i) {
        QTableWidgetItem *item = ui->tableWidget_list1->item(i, 0);
        const QString path = QDir::toNativeSeparators(QFileInfo(fileList1.at(i)).absoluteFilePath());
        if (item && item->toolTip() != path)
            item->setToolTip(path);
    }
    for (int i = 0; i < fileList2.size() && i + 1 < ui->tableWidget_list2->columnCount(); ++i) {
        QTableWidgetItem *header = ui->tableWidget_list2->horizontalHeaderItem(i + 1);
        const QString path = QDir::toNativeSeparators(QFileInfo(fileList2.at(i)).absoluteFilePath());
        if (header && header->toolTip() != path)
            header->setToolTip(path);
    }
}

void Widget::showStatus(const QString &text)
{
    statusLabel->setText(text);
    statusLabel->setToolTip(text);
}

void Widget::updateRecentListsMenu()
{
    recentListsMenu->clear();
    for (const QString &path : qAsConst(recentLists)) {
        QAction *action = recentListsMenu->addAction(QFileInfo(path).fileName());
        action->setToolTip(path);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { loadKeywordListFrom(path); });
    }
    recentListsMenu->setEnabled(!recentLists.isEmpty());
}

void Widget::rememberKeywordList(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recentLists.removeAll(absolute);
    recentLists.prepend(absolute);
    while (recentLists.size() > 5)
        recentLists.removeLast();
    updateRecentListsMenu();
}

SearchOptions Widget::searchOptions() const
{
    SearchOptions options;
    options.matchCase = matchCaseBox->isChecked();
    options.matchWholeWord = wholeWordBox->isChecked();
    return options;
}
