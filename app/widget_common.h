#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;
class QTableWidgetItem;
class QWidget;

// Pieces the window's subsystems share: reading cells and asking for documents.

// A cell that holds no item reads as empty text.
QString cellText(const QTableWidget *table, int row, int column);

// The keyword rule of both pair tables: a value may stand in row r > 0 only below a non-empty
// keyword. Shows the warning and empties the item when it does not; true when the value stays.
bool keepBelowKeyword(QWidget *window, QTableWidget *table, QTableWidgetItem *item);

// Asks for existing Word files in a modal file dialog; false when cancelled.
bool chooseWordFiles(QWidget *window, QStringList *files);
// Asks for a folder; false when cancelled or when the dialog names none.
bool chooseWordFolder(QWidget *window, QString *folder);
