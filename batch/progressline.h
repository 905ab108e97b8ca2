#pragma once

#include <QString>

#include <cstdio>

// The run's progress on standard error: one line redrawn in place, "[#####     ] 3/10 name.docx",
// cut to the terminal's width. Draws nothing when standard error is not a terminal (a log file
// would fill with carriage returns) or when told to be quiet. Other lines go through say(), which
// clears the bar first and draws it again after.
class ProgressLine
{
public:
    ProgressLine(FILE *stream, bool quiet);

    void show(int finished, int total, const QString &current);
    // Prints `line` on a line of its own, whatever the bar shows.
    void say(const QString &line);
    // Removes the bar, leaving the cursor at the start of an empty line.
    void clear();

private:
    void draw();

    FILE *stream;
    bool drawing;
    bool drawn = false;
    int finished = 0;
    int total = 0;
    QString current;
};
