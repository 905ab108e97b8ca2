#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;
class QTableWidgetItem;
class QWidget;

// Pieces the window's subsystems share: reading cells and asking for documents.

// A cell that holds no item reads as empty text.
QString cellText(const QTableWidget *table, int row, int column);

// What both pair tables do with a changed item. An empty value is always accepted. A value in row
// r > 0 needs a non-empty keyword in row r-1, whatever its column: otherwise the warning is shown
// and the item emptied once it is closed. A value accepted in the last row appends a new entry row
// with an empty item in every column.
void acceptPairValue(QWidget *window, QTableWidget *table, QTableWidgetItem *item);

// Asks for existing Word files in a modal file dialog; false when cancelled.
bool chooseWordFiles(QWidget *window, QStringList *files);
// Asks for a folder; false when cancelled or when the dialog names none.
bool chooseWordFolder(QWidget *window, QString *folder);
