// Splitting a spreadsheet's copied block into rows and cells.
#include "app/tabseparated.h"

QList<QStringList> tabSeparatedRows(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // Spreadsheets end the copied block with a line break.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QStringList> rows;
    for (QString line : qAsConst(lines)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        rows.append(line.split(QLatin1Char('\t')));
    }
    return rows;
}

bool isTabSeparatedBlock(const QString &text)
{
    return text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n'));
}
