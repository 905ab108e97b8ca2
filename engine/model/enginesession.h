#pragma once

#include "engine/document/opendocument.h"
#include "engine/office/legacydocument.h"

#include <QList>

#include <memory>

// What one "Word.Application" instance knows: its open documents and which one is active.
// Every automation object of the session shares it; no two sessions share anything.
struct EngineSession
{
    QList<std::shared_ptr<OpenDocument>> documents;  // in the order they were opened
    std::shared_ptr<OpenDocument> active;
    // Word 97-2003 documents, which LibreOffice edits; at most one of `active` and `activeLegacy`
    // is set.
    QList<std::shared_ptr<LegacyDocument>> legacyDocuments;
    std::shared_ptr<LegacyDocument> activeLegacy;
    bool visible = false;
    bool quit = false;
    int created = 0;  // new documents so far, which names the next one ("文档3")

    // Takes a closed document out of the list; the most recently opened remaining one becomes active.
    void remove(const std::shared_ptr<OpenDocument> &document)
    {
        documents.removeAll(document);
        if (active == document)
            activateLast();
    }
    void remove(const std::shared_ptr<LegacyDocument> &document)
    {
        legacyDocuments.removeAll(document);
        if (activeLegacy == document)
            activateLast();
    }
    void activate(const std::shared_ptr<OpenDocument> &document)
    {
        active = document;
        activeLegacy.reset();
    }
    void activate(const std::shared_ptr<LegacyDocument> &document)
    {
        active.reset();
        activeLegacy = document;
    }
    int count() const { return documents.size() + legacyDocuments.size(); }

private:
    void activateLast()
    {
        active = documents.isEmpty() ? nullptr : documents.last();
        activeLegacy = active || legacyDocuments.isEmpty() ? nullptr : legacyDocuments.last();
    }
};
