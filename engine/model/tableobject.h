#pragma once

#include "engine/model/engineobject.h"
#include "engine/text/tablelayout.h"

// Base of the objects over one table of a document (Table, its Rows, Columns and Cells): each
// finds its table again in the main text as it is at the moment of the call.
class TableObject : public EngineObject
{
    Q_OBJECT
public:
    TableObject(std::shared_ptr<EngineSession> session, std::shared_ptr<ModelDocument> document, int table);

protected:
    // The table (the index-th top-level one, from 0) as it is now; false with the failure raised
    // when the document is closed, has no tables, or the table is gone.
    bool layout(TableLayout *table);
    // Word's answer to an index outside a collection.
    void raiseNoMember(const QString &what);

    const std::shared_ptr<ModelDocument> &document() const { return m_document; }
    int tableIndex() const { return m_table; }

private:
    std::shared_ptr<ModelDocument> m_document;
    int m_table;
};

// Reads an index argument as Word takes it; false when it is no number.
bool readIndex(const QVariant &value, int *index);
