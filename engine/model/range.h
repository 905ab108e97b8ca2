#pragma once

#include "engine/model/engineobject.h"
#include "engine/text/tablelayout.h"

#include <optional>

// Word's Range object: a document's whole main text (Content), or one table cell's content.
class Range : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Find READ find)
    Q_PROPERTY(QString Text READ text)
public:
    Range(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document);
    Range(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document, const CellAddress &cell);
    // The main text of a Word 97-2003 document.
    Range(std::shared_ptr<EngineSession> session, std::shared_ptr<LegacyDocument> document);

    // Searching is done on the whole main text only: a cell's range raises.
    QObject *find();
    // The text as Word gives it: paragraphs each ending in '\r' (a cell's ends in "\r\a").
    QString text();

private:
    std::shared_ptr<OpenDocument> m_document;
    std::shared_ptr<LegacyDocument> m_legacy;  // set instead of m_document for a .doc
    std::optional<CellAddress> m_cell;
};
