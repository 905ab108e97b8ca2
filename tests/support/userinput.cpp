/*
 * Plays a user's mouse and keyboard input on widgets by sending events through QTest. The cell
 * functions first call activate, since focus and editors depend on an active window, and give up
 * if that fails. Text goes through typeText, which typeLines calls line by line.
 */
#include "support/userinput.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

void typeText(QWidget *target, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        // U+1F600 takes two UTF-16 units: length is 2, both go in one event, and i skips the
        // second.
        const int length = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

bool activate(QWidget *widget)
{
    QWidget *window = widget->window();
    if (window->isActiveWindow())
        return true;
    window->activateWindow();
    if (QTest::qWaitForWindowActive(window, 1000))
        return true;
    // With no window manager to grant the focus (bare Xvfb), let Qt take the window as active.
    QApplication::setActiveWindow(window);
    return window->isActiveWindow();
}

bool showActive(QWidget *window)
{
    window->show();
    // Exposure is awaited first; if it times out, activation is not tried.
    return QTest::qWaitForWindowExposed(window) && activate(window);
}

bool clickCell(QTableWidget *table, int row, int column, Qt::KeyboardModifiers modifiers)
{
    if (!activate(table))
        return false;
    // A row or column out of range gives an invalid index, so nothing is clicked.
    const QModelIndex index = table->model()->index(row, column);
    if (!index.isValid())
        return false;
    table->scrollTo(index);
    // visualRect is in viewport coordinates, hence the click on the viewport.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, table->visualRect(index).center());
    return true;
}

void clickTab(QTabWidget *tabs, int index)
{
    activate(tabs);
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

bool typeIntoCell(QTableWidget *table, int row, int column, const QString &text)
{
    if (!activate(table))
        return false;
    const QPersistentModelIndex index = table->model()->index(row, column);
    if (!index.isValid())
        return false;
    table->scrollTo(index);
    const QPoint centre = table->visualRect(index).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // Null when no editor opened, and also when the editor is not a QLineEdit.
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(index));
    if (!editor)
        return false;
    // Clearing first lets an empty text empty the cell, as typeText then sends nothing.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    typeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor through a queued call.
    return QTest::qWaitFor([&] { return !index.isValid() || !table->indexWidget(index); }, 10000);
}

void typeLines(QPlainTextEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // "a\n" splits into "a" and "", so a trailing break is typed too.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(edit, Qt::Key_Return);
        typeText(edit, lines.at(i));
    }
}
