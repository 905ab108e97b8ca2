#pragma once

#include <QStringList>

// The exit statuses of velqorword-batch.
enum class BatchExit {
    Done = 0,        // every document processed: changed, or nothing found in it
    SomeFailed = 1,  // at least one document failed (or, for --undo-last, was not put back)
    BadUsage = 2,    // a bad command line, pairs file or table: nothing was written
    Interrupted = 3  // SIGINT or SIGTERM: the documents under way finished, the rest were not started
};

// Runs the command for `arguments` (the program's name first) on the running QCoreApplication,
// whose event loop it drives until the run ends; prints progress and failures on standard error,
// the summary on standard output. The engine must be registered.
BatchExit runBatchCommand(const QStringList &arguments);
