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

// Asks for existing Word files in a modal file dialog opened in *lastFolder (the current folder
// while it is empty); false when cancelled. A choice makes the files' folder the new *lastFolder.
bool chooseWordFiles(QWidget *window, QString *lastFolder, QStringList *files);
// Asks for a folder, starting in *lastFolder as above; false when cancelled or when the dialog
// names none. The chosen folder becomes *lastFolder.
bool chooseWordFolder(QWidget *window, QString *lastFolder, QString *folder);
// Where a dialog starts: the folder last chosen, or the current folder before any choice.
QString dialogStartFolder(const QString &lastFolder);

// Rewrites every row of the mode-1 document list from `files`, so row i names entry i.
void refillDocumentTable(QTableWidget *table, const QStringList &files);
// Gives the matrix one column per entry of `files` after the keyword column, headers rebuilt;
// new columns start without items in the existing rows.
void rebuildDocumentColumns(QTableWidget *table, const QStringList &files);
