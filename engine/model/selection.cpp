/*
 * Hands out the inline shapes of the document it holds, after checking that the document is still
 * open.
 */
#include "engine/model/selection.h"

#include "engine/model/inlineshapes.h"

Selection::Selection(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

QObject *Selection::inlineShapes()
{
    if (!checkOpen(*m_document))
        return nullptr;
    return new InlineShapes(sessionPointer(), m_document);
}
