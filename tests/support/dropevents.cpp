/*
 * Plays a drag and drop on a widget by sending it the enter, move and drop events directly, and
 * reports whether the enter and the drop were accepted. sendEvent delivers synchronously, so the
 * events and the mime data can live on the stack of these functions.
 */
#include "support/dropevents.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QWidget>

DropOutcome dragAndDrop(QWidget *target, const QMimeData *mime)
{
    DropOutcome outcome;
    const QPoint centre = target->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(centre, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    outcome.enterAccepted = enter.isAccepted();
    // Returning here leaves dropAccepted at its default false, so a refused enter also reads as no
    // drop.
    if (!outcome.enterAccepted)
        return outcome;
    QDragMoveEvent move(centre, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(centre, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    outcome.dropAccepted = drop.isAccepted();
    return outcome;
}

DropOutcome dropPaths(QWidget *target, const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    QMimeData mime;
    mime.setUrls(urls);
    return dragAndDrop(target, &mime);
}
