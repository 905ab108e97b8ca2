#pragma once

#include "batch/batchcommand.h"

#include <QString>

// --undo-last: puts back the documents of the newest run kept under `root`, as the report's undo
// button does; says what it did on standard output and each document left alone on standard
// error. Done when every document came back, SomeFailed when one was left alone or there is no
// kept run to undo.
BatchExit undoLastRun(const QString &root);
