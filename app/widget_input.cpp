// Everyday input beside the buttons: what the window's filter does with drops, the Delete key
// and pasted blocks on its tables, and where the keyword list actions sit.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/tabseparated.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

bool carriesLocalFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

// Answers a drag over a document table: files and folders from the file manager are taken, anything
// else refused without a word. False when `event` is no drag event; the URLs of an accepted drop
// land in *dropped.
bool takeDragEvent(QEvent *event, QList<QUrl> *dropped)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!carriesLocalFiles(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (event->type() == QEvent::Drop)
            *dropped = drop->mimeData()->urls();
        return true;
    }
    default:
        return false;
    }
}

bool isPlainDelete(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

void Widget::setUpEverydayInput()
{
    // The table itself takes what is dropped on its headers and frame.
    for (QTableWidget *table : {ui->tableWidget_list1, ui->tableWidget_list2}) {
        table->setAcceptDrops(true);
        table->viewport()->setAcceptDrops(true);
        table->viewport()->installEventFilter(this);
    }
    for (QTableWidget *table : {ui->tableWidget_list1, ui->tableWidget_key, ui->tableWidget_list2})
        table->installEventFilter(this);
    // The cell editors appear as children of the viewport; their paste is watched too.
    ui->tableWidget_key->viewport()->installEventFilter(this);

    auto *save = new QAction(QStringLiteral("保存关键字列表..."), ui->tableWidget_key);
    auto *load = new QAction(QStringLiteral("载入关键字列表..."), ui->tableWidget_key);
    connect(save, &QAction::triggered, this, &Widget::saveKeywordList);
    connect(load, &QAction::triggered, this, &Widget::loadKeywordList);
    ui->tableWidget_key->addAction(save);
    ui->tableWidget_key->addAction(load);
    ui->tableWidget_key->setContextMenuPolicy(Qt::ActionsContextMenu);
}

bool Widget::eventFilter(QObject *watched, QEvent *event)
{
    for (QTableWidget *table : {ui->tableWidget_list1, ui->tableWidget_list2}) {
        if (watched != table->viewport() && watched != table)
            continue;
        QList<QUrl> dropped;
        if (takeDragEvent(event, &dropped)) {
            if (!dropped.isEmpty())
                addDroppedDocuments(dropped, table);
            return true;
        }
    }

    QTableWidget *pairTables[] = {ui->tableWidget_key, ui->tableWidget_list2};
    if (event->type() == QEvent::ChildAdded) {
        for (QTableWidget *table : pairTables) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (watched == table->viewport() && child->isWidgetType())
                child->installEventFilter(this);
        }
    }

    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);

    if (watched == ui->tableWidget_key) {
        // Delete empties the selected cells, and removes rows only when whole rows are selected.
        if (isPlainDelete(key) && deleteSelectedPairCells())
            return true;
        if (key->matches(QKeySequence::Undo)) {
            undoPairTableEdit();
            return true;
        }
    }
    const std::pair<QTableWidget *, QPushButton *> removers[] = {
        {ui->tableWidget_list1, ui->pushButton_list1_Remove},
        {ui->tableWidget_key, ui->pushButton_key_Remove},
        {ui->tableWidget_list2, ui->pushButton_list2_RemoveRow},
    };
    for (const auto &remover : removers) {
        if (watched == remover.first && isPlainDelete(key)) {
            // click() does nothing on a disabled button, so the key obeys the same rules.
            remover.second->click();
            return true;
        }
    }

    if (!key->matches(QKeySequence::Paste))
        return QWidget::eventFilter(watched, event);
    for (QTableWidget *table : pairTables) {
        const QModelIndex current = table->currentIndex();
        if (watched == table) {
            if (current.isValid())
                pasteBlock(table, current.row(), current.column(), QApplication::clipboard()->text());
            return true;
        }
        auto *editor = qobject_cast<QLineEdit *>(watched);
        if (!editor || editor->parentWidget() != table->viewport() || !current.isValid())
            continue;
        const QString text = QApplication::clipboard()->text();
        if (!isTabSeparatedBlock(text))
            return false;
        const QList<QStringList> rows = tabSeparatedRows(text);
        // One cell copied from a spreadsheet carries a line break: only its value goes in.
        if (rows.size() == 1 && rows.first().size() == 1) {
            editor->insert(rows.first().first());
            return true;
        }
        // A block replaces what was typed: the editor closes without committing it.
        emit table->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        pasteBlock(table, current.row(), current.column(), text);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
