#pragma once

#include "engine/base/status.h"

#include <QString>

// The lock file an office suite keeps beside a document it has open: LibreOffice's
// ".~lock.NAME#", or Word's owner file "~$NAME" (whose name Word shortens by one character for a
// seven-character base name and by two for a longer one). Its name, or empty when there is none.
QString officeLockBeside(const QString &file);

// Ok, or InUse naming the lock file that stands beside `file`: another program has the document
// open, and whatever it saves would be overwritten, or would overwrite ours. `action` (Open or
// Save) says what was not done. Both formats ask this one question, so a .doc and a .docx are
// refused alike.
EngineStatus refuseIfOpenInOffice(const QString &file, EngineStatus::Action action);
