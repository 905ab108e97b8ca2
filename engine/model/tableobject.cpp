#include "engine/model/tableobject.h"

TableObject::TableObject(std::shared_ptr<EngineSession> session, std::shared_ptr<OpenDocument> document, int table)
    : EngineObject(std::move(session)), m_document(std::move(document)), m_table(table)
{
}

bool TableObject::layout(TableLayout *table, QByteArray *xml)
{
    if (!checkRunning())
        return false;
    if (m_document->isClosed()) {
        raise(QStringLiteral("文档“%1”已关闭。").arg(m_document->name()));
        return false;
    }
    const QByteArray mainXml = m_document->mainText().toXml();
    QVector<TableLayout> tables;
    const EngineStatus status = TableLayout::read(mainXml, &tables);
    if (!status) {
        raise(status.message());
        return false;
    }
    if (m_table < 0 || m_table >= tables.size()) {
        raise(QStringLiteral("文档“%1”中已没有这个表格。").arg(m_document->name()));
        return false;
    }
    *table = tables.at(m_table);
    if (xml)
        *xml = mainXml;
    return true;
}

void TableObject::raiseNoMember(const QString &what)
{
    raise(QStringLiteral("集合所要求的成员不存在（%1）。").arg(what));
}

bool readIndex(const QVariant &value, int *index)
{
    bool isNumber = false;
    *index = value.toInt(&isNumber);
    return isNumber;
}
