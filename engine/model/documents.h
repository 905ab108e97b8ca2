#pragma once

#include "engine/model/engineobject.h"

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
    // A new empty document, named as Word names them ("文档1", "文档2", ...), made the active one;
    // it has no file until its SaveAs. A template raises: new documents start blank.
    Q_INVOKABLE QObject *Add(const QVariant &templateName = QVariant(), const QVariant &newTemplate = QVariant(),
                             const QVariant &documentType = QVariant(), const QVariant &visible = QVariant());
    // The index-th open document, counting from 1.
    Q_INVOKABLE QObject *Item(const QVariant &index);
};
