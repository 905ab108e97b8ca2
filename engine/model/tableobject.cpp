/*
 * Finds one table of a document by its index at each call, keeping no layout between calls.
 * Objects built on it therefore follow edits, but hold a position rather than a particular table.
 */
#include "engine/model/tableobject.h"

TableObject::TableObject(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, int table)
    : EngineObject(std::move(session)), m_document(std::move(document)), m_table(table)
{
}

bool TableObject::layout(TableLayout *table)
{
    if (!checkOpen(*m_document))
        return false;
    QVector<TableLayout> tables;
    const EngineStatus status = m_document->tables(&tables);
    if (!status) {
        raise(status);
        return false;
    }
    // With 2 tables left, indexes 0 and 1 pass and 2 raises, as happens when tables were removed
    // after this object was made.
    if (m_table < 0 || m_table >= tables.size()) {
        raise(EngineStatus::error(EngineStatus::NoSuchMember, QStringLiteral("文档中已没有这个表格"))
                  .inFile(m_document->name()));
        return false;
    }
    *table = tables.at(m_table);
    return true;
}

void TableObject::raiseNoMember(const QString &what)
{
    raise(EngineStatus::error(EngineStatus::NoSuchMember, QStringLiteral("集合所要求的成员不存在（%1）").arg(what)));
}

// Text holding a number, such as "2", is accepted too; on failure the index is set to 0.
bool readIndex(const QVariant &value, int *index)
{
    bool isNumber = false;
    *index = value.toInt(&isNumber);
    return isNumber;
}
