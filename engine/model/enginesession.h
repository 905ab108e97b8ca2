#pragma once

#include "engine/model/modeldocument.h"

#include <QList>

#include <memory>

// What one "Word.Application" instance knows: its open documents and which one is active.
// Every automation object of the session shares it; no two sessions share anything.
struct EngineSession
{
    QList<std::shared_ptr<ModelDocument>> documents;  // in the order they were opened, of every kind
    std::shared_ptr<ModelDocument> active;
    bool visible = false;
    bool quit = false;
    int created = 0;  // new documents so far, which names the next one ("文档3")

    // Takes a closed document out of the list; the most recently opened remaining one becomes active.
    void remove(const std::shared_ptr<ModelDocument> &document)
    {
        documents.removeAll(document);
        if (active == document)
            active = documents.isEmpty() ? nullptr : documents.last();
    }
    // Adds a document just opened or made, as the active one.
    void add(const std::shared_ptr<ModelDocument> &document)
    {
        documents.append(document);
        active = document;
    }
    // The open document whose file is `canonicalPath`; null when none is.
    std::shared_ptr<ModelDocument> openAt(const QString &canonicalPath) const;
};
