#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// Keyword and replacement, applied as one replace-all each, in the order listed.
using ReplacementPairs = QVector<QPair<QString, QString>>;

// One document of a run and what to do to it.
struct DocumentTask
{
    QString path;
    ReplacementPairs pairs;
};
