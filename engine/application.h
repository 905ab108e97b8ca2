#pragma once

#include "engine/engineobject.h"

#include <QVariant>

// Word's Application object: the root of a session.
class Application : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(QObject *Documents READ documents)
    Q_PROPERTY(QObject *ActiveDocument READ activeDocument)
public:
    Application();

    bool visible() const;
    void setVisible(bool visible);
    QObject *documents();
    QObject *activeDocument();

    // SaveChanges true (or wdSaveChanges, or left out) saves every changed document; false
    // (wdDoNotSaveChanges) discards the changes. Afterwards the session answers nothing more.
    Q_INVOKABLE void Quit(const QVariant &saveChanges = QVariant(), const QVariant &originalFormat = QVariant(),
                          const QVariant &routeDocument = QVariant());
};
