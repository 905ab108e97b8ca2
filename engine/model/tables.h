#pragma once

#include "engine/model/engineobject.h"

#include <QVariant>

// Word's Tables collection of a document: the top-level tables of its main text.
class Tables : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count)
public:
    Tables(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document);

    int count();
    // The index-th table, counting from 1; null with Word's complaint outside the collection.
    Q_INVOKABLE QObject *Item(const QVariant &index);

private:
    // The number of tables, or -1 with the failure raised.
    int tableCount();

    std::shared_ptr<ModelDocument> m_document;
};
