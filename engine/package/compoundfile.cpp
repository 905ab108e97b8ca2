/*
 * Reads a compound file from bytes in memory by following chains of sector numbers. open() must
 * succeed first: it sets the sector size, collects the allocation table and uses it to read the
 * directory. The lookups then walk the directory in fixed-size entries, and streamHead() follows
 * either the main table or, for small streams, the mini table, which is loaded on first use. Chain
 * walks count their steps, so a chain that loops back on itself ends in failure.
 */
#include "engine/package/compoundfile.h"

#include <cstring>

namespace {

const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 lastRegularSector = 0xFFFFFFFA;
constexpr int entrySize = 128;

// Builds the number byte by byte, so neither the machine's byte order nor the alignment matters:
// 00 02 00 00 gives 512. There is no range check here; the caller makes sure that four bytes exist
// at `offset`.
quint32 le32(const QByteArray &bytes, qint64 offset)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + offset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray &bytes, qint64 offset)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + offset;
    return quint16(p[0] | p[1] << 8);
}

// The name of the directory entry at `entry`, empty for an unused entry or a bad name length.
QString entryName(const QByteArray &directory, int entry)
{
    const quint16 nameBytes = le16(directory, entry + 0x40);
    if (directory.at(entry + 0x42) == 0 || nameBytes < 2 || nameBytes > 64)
        return QString();
    // The stored length counts bytes and includes the closing zero character: 10 bytes make a name
    // of 4 characters. The limit of 64 keeps the read inside the name field, which ends where the
    // length begins.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(directory.constData() + entry), nameBytes / 2 - 1);
}

} // namespace

bool CompoundFile::open()
{
    // The 512 bytes cover every fixed header read below; the last of the 109 table slots ends
    // exactly there.
    if (m_bytes.size() < 512 || std::memcmp(m_bytes.constData(), signature, 8) != 0)
        return false;
    const quint16 shift = le16(m_bytes, 0x1E);
    if (shift != 9 && shift != 12)
        return false;
    m_sectorSize = qint64(1) << shift;
    // Rounded up, so a cut-off last sector is counted; sectorOffset() then refuses it. With
    // 512-byte sectors a file of 1300 bytes counts 2, but only sector 0 is complete.
    m_sectorCount = (m_bytes.size() - 512 + m_sectorSize - 1) / m_sectorSize;
    m_miniCutoff = le32(m_bytes, 0x38);

    // The allocation table's sectors: 109 listed in the header, the rest in a chain of DIFAT sectors.
    const quint32 fatSectors = le32(m_bytes, 0x2C);
    // A table cannot have more sectors than the file, and this bounds the memory set aside for it
    // from a number in the header.
    if (fatSectors > quint32(m_sectorCount))
        return false;
    QVector<quint32> fatList;
    for (int i = 0; i < 109 && quint32(fatList.size()) < fatSectors; ++i)
        fatList.append(le32(m_bytes, 0x4C + 4 * i));
    quint32 difat = le32(m_bytes, 0x44);
    for (qint64 guard = 0; quint32(fatList.size()) < fatSectors; ++guard) {
        const qint64 offset = sectorOffset(difat);
        if (offset < 0 || guard > m_sectorCount)
            return false;
        // The last slot of a DIFAT sector holds the number of the next one, so 512 bytes carry 127
        // table entries, not 128.
        const int perSector = int(m_sectorSize / 4) - 1;
        for (int i = 0; i < perSector && quint32(fatList.size()) < fatSectors; ++i)
            fatList.append(le32(m_bytes, offset + 4 * i));
        difat = le32(m_bytes, offset + 4 * perSector);
    }
    m_fat.reserve(int(fatList.size() * (m_sectorSize / 4)));
    for (quint32 sector : fatList) {
        const qint64 offset = sectorOffset(sector);
        if (offset < 0)
            return false;
        for (qint64 i = 0; i < m_sectorSize / 4; ++i)
            m_fat.append(le32(m_bytes, offset + 4 * i));
    }
    // At least one whole entry is required because openMiniStream() reads the root entry's fields
    // without checking the size again.
    return readChain(le32(m_bytes, 0x30), -1, &m_directory) && m_directory.size() >= entrySize;
}

QStringList CompoundFile::entryNames() const
{
    QStringList names;
    for (int entry = 0; entry + entrySize <= m_directory.size(); entry += entrySize) {
        const QString name = entryName(m_directory, entry);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool CompoundFile::streamHead(const QString &name, int length, QByteArray *out, bool *exists)
{
    *exists = false;
    for (int entry = 0; entry + entrySize <= m_directory.size(); entry += entrySize) {
        // The type byte is tested as well as the name, so a storage with the wanted name is passed
        // over.
        if (m_directory.at(entry + 0x42) != 2 || entryName(m_directory, entry).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        *exists = true;
        const quint32 start = le32(m_directory, entry + 0x74);
        const qint64 size = le32(m_directory, entry + 0x78);
        QByteArray stream;
        // The stream's full size decides where it lives, not the part asked for: the first 100
        // bytes of a large stream still come from regular sectors.
        const bool ok = size < m_miniCutoff ? readMiniChain(start, qMin<qint64>(size, length), &stream)
                                            : readChain(start, qMin<qint64>(size, length), &stream);
        *out = stream.left(length);
        return ok;
    }
    return false;
}

qint64 CompoundFile::sectorOffset(quint32 sector) const
{
    if (sector >= m_sectorCount)
        return -1;
    // The header takes up the first sector's space, so sector 0 starts one sector size into the
    // file.
    const qint64 offset = (qint64(sector) + 1) * m_sectorSize;
    return offset + m_sectorSize <= m_bytes.size() ? offset : -1;
}

// Appends whole sectors, so the result can run past `limit`: 1000 with 512-byte sectors yields
// 1024 bytes. A limit of 0 reads nothing and succeeds.
bool CompoundFile::readChain(quint32 sector, qint64 limit, QByteArray *out) const
{
    out->clear();
    for (qint64 guard = 0; sector != endOfChain && (limit < 0 || out->size() < limit); ++guard) {
        const qint64 offset = sectorOffset(sector);
        if (offset < 0 || guard > m_sectorCount || sector >= quint32(m_fat.size()))
            return false;
        out->append(m_bytes.constData() + offset, int(m_sectorSize));
        sector = m_fat.at(int(sector));
    }
    return true;
}

bool CompoundFile::openMiniStream()
{
    if (m_miniRead)
        return m_miniOk;
    // Set before anything can fail, so a damaged mini stream is tried once and later calls return
    // the same false.
    m_miniRead = true;
    if (le16(m_bytes, 0x20) != 6)
        return false;
    QByteArray miniFat;
    if (le32(m_bytes, 0x3C) < lastRegularSector && !readChain(le32(m_bytes, 0x3C), -1, &miniFat))
        return false;
    for (int i = 0; i + 4 <= miniFat.size(); i += 4)
        m_miniFat.append(le32(miniFat, i));
    // The mini stream is the root entry's stream.
    const quint32 rootStart = le32(m_directory, 0x74);
    // A root entry without a stream counts as success with no data; the bounds check in
    // readMiniChain() then rejects any sector asked for.
    m_miniOk = rootStart >= lastRegularSector || readChain(rootStart, qint64(le32(m_directory, 0x78)), &m_miniStream);
    return m_miniOk;
}

bool CompoundFile::readMiniChain(quint32 sector, qint64 limit, QByteArray *out)
{
    out->clear();
    if (!openMiniStream())
        return false;
    for (qint64 guard = 0; sector != endOfChain && out->size() < limit; ++guard) {
        // Mini sectors are 64 bytes and count from the start of the mini stream, with no header to
        // skip: sector 3 begins at 192.
        const qint64 offset = qint64(sector) * 64;
        if (guard > m_miniFat.size() || sector >= quint32(m_miniFat.size()) || offset + 64 > m_miniStream.size())
            return false;
        out->append(m_miniStream.constData() + offset, 64);
        sector = m_miniFat.at(int(sector));
    }
    return true;
}
