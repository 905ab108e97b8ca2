#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Reading .docx files straight with libzip, independently of the engine's own package code.

// One entry as stored in the archive.
struct RawEntry
{
    QString name;
    int method = 0;
    quint32 crc = 0;
    QByteArray compressed;
};

// Every entry of the zip file at `path` in archive order; on failure what was read so far and
// `*error` says why.
QVector<RawEntry> rawEntries(const QString &path, QString *error);

// The inflated main document part (the target of the package's officeDocument relationship) and,
// when asked, its compressed bytes; false when there is none or it cannot be read.
bool readMainPart(const QString &path, QByteArray *xml, QByteArray *compressed = nullptr);

// One XML part of a .docx of the corpus.
struct CorpusPart
{
    QString name;   // document/part
    QByteArray xml;
};

// Every XML part (.xml and .rels, up to 64 MiB) of every .docx in `dir` that opens as a zip.
QVector<CorpusPart> corpusParts(const QString &dir);
