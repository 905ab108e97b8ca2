#include "engine/model/range.h"

#include "engine/model/find.h"

Range::Range(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

Range::Range(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document, const CellAddress &cell)
    : EngineObject(std::move(session)), m_document(std::move(document)), m_cell(cell)
{
}

Range::Range(std::shared_ptr<EngineSession> session, std::shared_ptr<LegacyDocument> document)
    : EngineObject(std::move(session)), m_legacy(std::move(document))
{
}

QObject *Range::find()
{
    if (!checkRunning())
        return nullptr;
    if (m_legacy)
        return new Find(sessionPointer(), m_legacy);
    if (m_cell) {
        raise(QStringLiteral("暂不支持在单元格内查找，只能在文档的全部正文（Content）中查找。"));
        return nullptr;
    }
    return new Find(sessionPointer(), m_document);
}

QString Range::text()
{
    if (!checkRunning())
        return QString();
    if (m_legacy) {
        QString text;
        const EngineStatus status = m_legacy->text(&text);
        if (!status)
            raise(status.message());
        return text;
    }
    if (m_cell) {
        QString text;
        const EngineStatus status = TableLayout::cellText(m_document->mainText().toXml(), *m_cell, &text);
        if (!status)
            raise(status.message());
        return text;
    }
    QString text = m_document->mainText().plainText();
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    text.append(QLatin1Char('\r'));
    return text;
}
