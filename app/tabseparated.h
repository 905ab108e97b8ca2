#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The rows of a block copied from a spreadsheet: lines split at "\n" (a "\r" before it dropped),
// cells split at tabs. The line break that ends the last row adds no empty row; an empty text
// gives no rows.
QList<QStringList> tabSeparatedRows(const QString &text);

// True when pasting `text` means filling several cells rather than one.
bool isTabSeparatedBlock(const QString &text);
