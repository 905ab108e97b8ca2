// Edits of the pair table beyond typing: Delete on cells, Ctrl+Z, and clearing asked first.
#include "app/widget.h"
#include "ui_widget.h"

#include "app/widget_common.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

QVector<QStringList> tableState(const QTableWidget *table)
{
    QVector<QStringList> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << cellText(table, row, column);
        rows << cells;
    }
    return rows;
}

// Enough to take back a slip, not a whole afternoon's typing.
constexpr int keptStates = 100;

} // namespace

void Widget::setUpPairEdits()
{
    QAbstractItemModel *model = ui->tableWidget_key->model();
    const auto changed = [this] { notePairTableChange(); };
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    pairTableStates = {tableState(ui->tableWidget_key)};
}

void Widget::notePairTableChange()
{
    // One edit often comes as several changes (a pasted block, a list loaded, an entry row
    // appended): the state is taken once they are all in.
    if (restoringPairTable || pairTableCapturePending)
        return;
    pairTableCapturePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pairTableCapturePending = false;
            const QVector<QStringList> state = tableState(ui->tableWidget_key);
            if (!pairTableStates.isEmpty() && pairTableStates.last() == state)
                return;
            pairTableStates << state;
            if (pairTableStates.size() > keptStates)
                pairTableStates.removeFirst();
        },
        Qt::QueuedConnection);
}

void Widget::undoPairTableEdit()
{
    QTableWidget *table = ui->tableWidget_key;
    // A change not taken in yet is the last edit.
    if (pairTableCapturePending) {
        pairTableCapturePending = false;
        const QVector<QStringList> state = tableState(table);
        if (pairTableStates.isEmpty() || pairTableStates.last() != state)
            pairTableStates << state;
    }
    if (pairTableStates.size() < 2)
        return;
    pairTableStates.removeLast();
    const QVector<QStringList> &state = pairTableStates.last();
    // Put back as it was, not as typed: the keyword rule and the entry row have had their say.
    restoringPairTable = true;
    const bool blocked = table->blockSignals(true);
    table->setRowCount(state.size());
    for (int row = 0; row < state.size(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            table->setItem(row, column, new QTableWidgetItem(state.at(row).value(column)));
    }
    table->blockSignals(blocked);
    restoringPairTable = false;
}

bool Widget::deleteSelectedPairCells()
{
    QTableWidget *table = ui->tableWidget_key;
    QItemSelectionModel *selection = table->selectionModel();
    const QModelIndexList rows = selection->selectedRows();
    if (!rows.isEmpty()) {
        // Whole rows selected: they go, the entry row excepted, from the bottom up.
        QVector<int> doomed;
        for (const QModelIndex &index : rows) {
            if (index.row() < table->rowCount() - 1)
                doomed << index.row();
        }
        std::sort(doomed.begin(), doomed.end(), std::greater<int>());
        for (int row : doomed)
            table->removeRow(row);
        if (table->rowCount() == 0)
            on_pushButton_key_Clear_clicked();
        return true;
    }
    const QModelIndexList cells = selection->selectedIndexes();
    if (cells.isEmpty())
        return false;
    // Cells selected: they are emptied, the rows stay.
    for (const QModelIndex &index : cells) {
        if (QTableWidgetItem *item = table->item(index.row(), index.column()))
            item->setText(QString());
    }
    return true;
}

bool Widget::confirmClearing(const QString &what)
{
    if (clearingAll)
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("请确认"), QStringLiteral("将清空%1，是否继续？").arg(what),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("清空"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}
