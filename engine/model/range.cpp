#include "engine/model/range.h"

#include "engine/model/find.h"

Range::Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

Range::Range(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, const CellAddress &cell)
    : EngineObject(std::move(session)), m_document(std::move(document)), m_cell(cell)
{
}

QObject *Range::find()
{
    if (!checkRunning())
        return nullptr;
    if (m_cell) {
        raise(EngineStatus::error(EngineStatus::Unsupported,
                                  QStringLiteral("暂不支持在单元格内查找，只能在文档的全部正文（Content）中查找")));
        return nullptr;
    }
    return new Find(sessionPointer(), m_document);
}

QString Range::text()
{
    if (!checkRunning())
        return QString();
    QString text;
    const EngineStatus status = m_cell ? m_document->cellText(*m_cell, &text) : m_document->text(&text);
    if (!status)
        raise(status);
    return text;
}
