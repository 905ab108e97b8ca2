#pragma once

#include <QString>
#include <QStringList>

// What the command line of velqorword-batch asks for, read but not yet checked against the disk.
struct BatchOptions
{
    enum class Action {
        Run,      // replace in the documents
        UndoLast, // undo the newest kept run
        Help,
        Version
    };

    Action action = Action::Run;
    QStringList paths;       // files and folders, as given
    bool recursive = false;
    QString pairsFile;       // "-" for standard input
    QString matrixFile;
    bool allStories = false;
    bool dryRun = false;
    QString outputDir;
    int jobs = 0;            // 0: the run's default
    QString reportFile;      // "-" for standard output
    bool quiet = false;
};

// The options, or why the command line is not one this command takes (empty when it is).
struct BatchOptionsRead
{
    BatchOptions options;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Reads `arguments` (the program's name first). An unknown option, a missing or bad value, no
// pairs or two kinds of them, paths beside a matrix or beside --undo-last give the error, in
// Chinese, naming what is wrong.
BatchOptionsRead readBatchOptions(const QStringList &arguments);

// The text --help prints.
QString batchHelpText();
