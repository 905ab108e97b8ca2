#pragma once

// Word 97-2003 test documents made by LibreOffice from flat ODF written here, and LibreOffice's
// own view of a saved document, read through its command line (an office that is no part of the
// program under test).

#include "support/libreoffice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A flat ODF text document: `body` goes inside office:text, `header` and `footer` into the page's
// header and footer, `settings` into the document's configuration settings.
QByteArray flatOdt(const QString &body, const QString &header = QString(), const QString &footer = QString(),
                   const QString &settings = QString());

// The process ids of the LibreOffice instances this process started (found by the pipe name
// they were given), for checking that none is left.
QList<qint64> ourOfficeProcesses(qint64 ownerPid);

// The paths of the named sockets process `pid` listens on (read from /proc).
QStringList listeningSocketPaths(qint64 pid);

// Whether a process with that id is running (a zombie counts as ended).
bool processRunning(qint64 pid);
