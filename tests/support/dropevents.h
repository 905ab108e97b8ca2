#pragma once

#include <QList>
#include <QUrl>

class QMimeData;
class QWidget;

// What a drag over a widget came to.
struct DropOutcome
{
    bool enterAccepted = false;
    bool dropAccepted = false;
};

// Drags `mime` into the middle of `target` and drops it there, as the window system delivers a
// drag: DragEnter, DragMove, then Drop (only when the enter was accepted, as Qt does).
DropOutcome dragAndDrop(QWidget *target, const QMimeData *mime);

// The same with the local files or folders at `paths`, carried as file URLs.
DropOutcome dropPaths(QWidget *target, const QStringList &paths);
