/*
 * Edits a table cell through simulated mouse and key events, so that the view's own edit triggers
 * and delegate do the work. typeIntoCell opens the editor, has typeText fill it, and waits until
 * it is gone.
 */
#include "support/tableedit.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

void typeText(QWidget *target, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair must travel in one event, as half of it is no character.
        const int length = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

bool typeIntoCell(QTableWidget *table, int row, int column, const QString &text)
{
    QWidget *window = table->window();
    // Under the offscreen platform no window is active after a message box has closed.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return false;
    }
    // A persistent index follows its cell if the commit moves rows, and turns invalid if the row
    // is removed.
    const QPersistentModelIndex index = table->model()->index(row, column);
    if (!index.isValid())
        return false;
    // Scroll first: visualRect depends on the scroll position.
    table->scrollTo(index);
    const QPoint centre = table->visualRect(index).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(index));
    if (!editor)
        return false;
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    typeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor through a queued call.
    return QTest::qWaitFor([&] { return !index.isValid() || !table->indexWidget(index); }, 10000);
}
