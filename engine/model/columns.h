#pragma once

#include "engine/model/tableobject.h"

// Word's Columns collection of a table: its grid columns.
class Columns : public TableObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count)
public:
    using TableObject::TableObject;

    int count();
};
