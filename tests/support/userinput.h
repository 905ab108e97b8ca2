#pragma once

#include <QString>

#include <Qt>

class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QWidget;

// Makes the widget's window the active one, as it is after a click on it. Under the offscreen
// platform no window is active after a message box has closed. False when it cannot be done.
bool activate(QWidget *widget);

// Shows the window, waits until it is on screen and activates it.
bool showActive(QWidget *window);

// Sends `text` one character at a time as committed key input; QTest::keyClicks cannot carry
// Chinese characters.
void typeText(QWidget *target, const QString &text);

// Replaces the text of a plain-text edit by typing `text`, Enter for each line break.
void typeLines(QPlainTextEdit *edit, const QString &text);

// Edits cell (row, column) as a user does: click, double-click, replace the editor's text
// with `text` (an empty text deletes it), press Enter, and wait until the table has taken the
// value. A box the table's slots open meanwhile must be answered by a ModalAnswerer. False
// when no editor opened (cell hidden or not editable) or the editor never closed.
bool typeIntoCell(QTableWidget *table, int row, int column, const QString &text);

// Clicks cell (row, column) with the given modifiers, making it the current cell as a user does.
// False when the cell is outside the table.
bool clickCell(QTableWidget *table, int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Clicks the tab of page `index` in the tab widget's own tab bar.
void clickTab(QTabWidget *tabs, int index);
