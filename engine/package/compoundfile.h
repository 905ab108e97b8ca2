#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// An OLE compound file (the container of .doc files and of encrypted .docx packages), read just far
// enough to list its entries and fetch the start of a stream. Every offset is checked: the file
// may be damaged or made to mislead.
class CompoundFile
{
public:
    // Keeps a reference to `bytes`, which must outlive the reader.
    explicit CompoundFile(const QByteArray &bytes) : m_bytes(bytes) {}

    // Reads the header, the allocation table and the directory; false when the file is not a
    // compound file or they cannot be read.
    bool open();

    // The names of the directory's entries (storages and streams), in directory order.
    QStringList entryNames() const;

    // The first `length` bytes of the stream called `name` (ASCII case ignored), or fewer when it
    // is shorter. `*exists` tells whether there is such a stream; false when it cannot be read.
    bool streamHead(const QString &name, int length, QByteArray *out, bool *exists);

private:
    qint64 sectorOffset(quint32 sector) const;
    // Follows a chain of sectors; `limit` < 0 reads it whole.
    bool readChain(quint32 sector, qint64 limit, QByteArray *out) const;
    bool readMiniChain(quint32 sector, qint64 limit, QByteArray *out);
    // The mini stream and its allocation table, where small streams live; read when first needed.
    bool openMiniStream();

    const QByteArray &m_bytes;
    qint64 m_sectorSize = 512;
    qint64 m_sectorCount = 0;
    quint32 m_miniCutoff = 4096;
    QVector<quint32> m_fat;
    QByteArray m_directory;
    bool m_miniRead = false;
    bool m_miniOk = false;
    QVector<quint32> m_miniFat;
    QByteArray m_miniStream;
};
