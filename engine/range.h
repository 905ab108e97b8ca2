#pragma once

#include "engine/engineobject.h"

// Word's Range object; the engine's ranges span a document's whole main text (Content).
class Range : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Find READ find)
    Q_PROPERTY(QString Text READ text)
public:
    Range(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document);

    QObject *find();
    // The text as Word gives it: paragraphs each ending in '\r'.
    QString text();

private:
    std::shared_ptr<OpenDocument> m_document;
};
