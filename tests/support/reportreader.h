#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// One document row of the result report.
struct ReportRow
{
    QString document;   // as shown (the file name)
    QString result;     // the row's result text
    bool standsOut = false;  // drawn bold or on a coloured background
    QStringList keywords;    // "keyword text|result text" for each child row
};

// What a result report (object name "dialog_report") shows, read through its widgets: the
// documents its list shows (those a filter leaves out are not read).
struct ReportContents
{
    bool found = false;
    QString title;
    QString summary;
    QString backupNote;
    QList<ReportRow> rows;
    QRect frame;           // the dialog's frame on the screen
    int scrollMaximum = 0; // of the detail list's vertical scroll bar
    bool undoEnabled = false;
};

ReportContents readReport(QWidget *dialog);
// Clicks 撤销本次替换; false when the button is missing or disabled.
bool clickUndo(QWidget *dialog);
// Clicks 关闭; false when the button is missing.
bool closeReport(QWidget *dialog);
