#pragma once

#include "engine/model/tableobject.h"

// Word's Rows collection of a table.
class Rows : public TableObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count)
public:
    using TableObject::TableObject;

    int count();
};
