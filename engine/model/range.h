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
    Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document);
    Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, const CellAddress &cell);

    // Searching is done on the whole main text only: a cell's range raises.
    QObject *find();
    // The text as Word gives it: paragraphs each ending in '\r' (a cell's ends in "\r\a").
    QString text();

private:
    std::shared_ptr<ModelDocument> m_document;
    std::optional<CellAddress> m_cell;
};
