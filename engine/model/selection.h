#pragma once

#include "engine/model/engineobject.h"

// Word's Selection: an insertion point at the start of the main text of the document that was
// active when it was asked for (where Word puts it in a document just opened).
class Selection : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *InlineShapes READ inlineShapes)
    Q_PROPERTY(int Start READ start)
    Q_PROPERTY(int End READ end)
public:
    Selection(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document);

    QObject *inlineShapes();
    int start() const { return 0; }
    int end() const { return 0; }

private:
    std::shared_ptr<ModelDocument> m_document;
};
