#include "engine/model/selection.h"

#include "engine/model/inlineshapes.h"

Selection::Selection(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

QObject *Selection::inlineShapes()
{
    if (!checkRunning())
        return nullptr;
    if (m_document->isClosed()) {
        raise(QStringLiteral("文档“%1”已关闭。").arg(m_document->name()));
        return nullptr;
    }
    return new InlineShapes(sessionPointer(), m_document);
}
