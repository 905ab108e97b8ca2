#pragma once

#include "engine/model/tableobject.h"

#include <QVariant>

// Word's Table object: one top-level table of a document's main text.
class Table : public TableObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Rows READ rows)
    Q_PROPERTY(QObject *Columns READ columns)
    Q_PROPERTY(int NestingLevel READ nestingLevel)
public:
    using TableObject::TableObject;

    QObject *rows();
    QObject *columns();
    int nestingLevel() const { return 1; }

    // The cell in row `row`, column `column`, both from 1, a column counting the cells of that
    // row. The lower parts of a vertically merged cell, like positions past a row's end, are no
    // cells: null with Word's complaint.
    Q_INVOKABLE QObject *Cell(const QVariant &row, const QVariant &column);
};
