#pragma once

#include "batch/batchcommand.h"

#include <QString>

// --undo-last: puts back the documents of the newest run kept under `root` that an earlier undo
// has not put back whole, as the report's undo button does; says what it did on standard output
// and each document left alone on standard error. Done when every document came back, or when
// no kept run is left to undo (it says so); SomeFailed when one was left alone or a kept run
// cannot be read.
BatchExit undoLastRun(const QString &root);
