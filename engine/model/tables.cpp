/*
 * Counts a document's tables and hands them out by number. Both requests go through tableCount(),
 * which reads the tables anew and keeps a failed read (-1) apart from a document without tables
 * (0).
 */
#include "engine/model/tables.h"

#include "engine/model/table.h"
#include "engine/text/tablelayout.h"

Tables::Tables(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document)
    : EngineObject(std::move(session)), m_document(std::move(document))
{
}

int Tables::tableCount()
{
    if (!checkOpen(*m_document))
        return -1;
    QVector<TableLayout> tables;
    const EngineStatus status = m_document->tables(&tables);
    if (!status) {
        raise(status);
        return -1;
    }
    return tables.size();
}

int Tables::count()
{
    // Clients see 0 for a failed read; the failure itself has already been raised.
    return qMax(0, tableCount());
}

QObject *Tables::Item(const QVariant &index)
{
    const int count = tableCount();
    // Returns without raising again, so the cause of the failed read is not replaced by a
    // complaint about the index.
    if (count < 0)
        return nullptr;
    int i = 0;
    // readIndex comes first because it sets i for the range checks.
    if (!readIndex(index, &i) || i < 1 || i > count) {
        raise(EngineStatus::error(EngineStatus::NoSuchMember,
                                  QStringLiteral("集合所要求的成员不存在（第 %1 个表格，文档中共有 %2 个）")
                                      .arg(index.toString())
                                      .arg(count)));
        return nullptr;
    }
    // Clients count from 1 and the layout list from 0: Item(1) gives table 0.
    return new Table(sessionPointer(), m_document, i - 1);
}
