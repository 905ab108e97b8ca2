#pragma once

#include <QString>

#include <cstdint>

// How replacements are recorded in a document that tracks changes: as Word's revision marks
// (w:del around the text found, w:ins around what replaces it), each by `author` at `date`
// (UTC, ISO 8601 without fractions) and numbered from `nextId` up, which is advanced past every
// number used. A replacement given none is a plain edit.
struct RevisionMarks
{
    QString author;
    QString date;
    std::int64_t nextId = 0;
};
