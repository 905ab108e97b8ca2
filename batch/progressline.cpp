// The one-line progress bar of the batch command.
#include "batch/progressline.h"

#include <QFileInfo>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Asked again at each draw, so a resized window is followed. 80 stands in when the call fails or
// reports no columns.
int terminalWidth(FILE *stream)
{
    struct winsize size = {};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Columns a character takes on a terminal: the wide East Asian ones two, the rest one.
int columnsOf(QChar c)
{
    // This looks at single UTF-16 units. A character outside the basic plane comes as two
    // surrogates of one column each, so it counts as two.
    const ushort u = c.unicode();
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
        || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
        || (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : 1;
}

// A wide character that would straddle the limit is left out whole: with 5 columns, "ab中文" uses 1,
// 2, 4, then 6, and gives "ab中".
QString cutToColumns(const QString &text, int columns)
{
    int used = 0;
    for (int i = 0; i < text.size(); ++i) {
        used += columnsOf(text.at(i));
        if (used > columns)
            return text.left(i);
    }
    return text;
}

} // namespace

ProgressLine::ProgressLine(FILE *stream, bool quiet) : stream(stream), drawing(!quiet && isatty(fileno(stream)))
{
}

void ProgressLine::show(int finishedCount, int totalCount, const QString &currentPath)
{
    // Kept so that say() can redraw the same bar after its line.
    finished = finishedCount;
    total = totalCount;
    current = currentPath;
    draw();
}

void ProgressLine::say(const QString &line)
{
    // The line is printed even when the bar is off, since only clear() and draw() test for that. A
    // total of 0 means there is no bar to bring back.
    clear();
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
    if (total > 0)
        draw();
}

void ProgressLine::clear()
{
    if (!drawing || !drawn)
        return;
    std::fputs("\r\033[K", stream);
    std::fflush(stream);
    drawn = false;
}

void ProgressLine::draw()
{
    if (!drawing)
        return;
    const int width = 20;
    // Multiplying first keeps the integer division useful: 3 of 10 gives 60 / 10 = 6 marks. The
    // finished count must not exceed the total, or the padding length below turns negative.
    const int filled = total > 0 ? finished * width / total : 0;
    QString line = QStringLiteral("[%1%2] %3/%4")
                       .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char(' ')))
                       .arg(finished)
                       .arg(total);
    // The name goes last, so a narrow terminal cuts it before the counts.
    if (!current.isEmpty())
        line += QLatin1Char(' ') + QFileInfo(current).fileName();
    // One column short of the width: a line that fills it would wrap on some terminals.
    line = cutToColumns(line, terminalWidth(stream) - 1);
    std::fputs(("\r\033[K" + line).toUtf8().constData(), stream);
    std::fflush(stream);
    drawn = true;
}
