#pragma once

#include "engine/engineobject.h"

#include <QVariant>

// Word's Documents collection of a session.
class Documents : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count)
public:
    explicit Documents(std::shared_ptr<EngineSession> session);

    int count() const;

    // Opens the document at FileName and makes it the active one; null with the reason raised
    // when the file cannot be used. A document already open is returned as it is.
    Q_INVOKABLE QObject *Open(const QVariant &fileName, const QVariant &confirmConversions = QVariant(),
                              const QVariant &readOnly = QVariant(), const QVariant &addToRecentFiles = QVariant());
    // The index-th open document, counting from 1.
    Q_INVOKABLE QObject *Item(const QVariant &index);
};
