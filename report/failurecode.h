#pragma once

#include "run/documentfailure.h"

#include <QString>

// A stable English name for what went wrong, for scripts that read a run's outcome rather than
// its Chinese words: the engine's own code name where the engine found it ("MalformedXml",
// "LockedByOffice"), else the seam's or the run's ("EngineInternal", "BackupNotMade").
QString failureCode(const DocumentFailure &failure);
