#include "engine/office/legacyformat.h"

#include "engine/package/packagecheck.h"

#include <QVector>

#include <cstring>

namespace {

const char oleSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 lastRegularSector = 0xFFFFFFFA;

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

// Just enough of a compound file reader to fetch the start of one stream. Every offset is checked:
// the file may be damaged or made to mislead.
class CompoundFile
{
public:
    explicit CompoundFile(const QByteArray &bytes) : m_bytes(bytes) {}

    bool open()
    {
        if (m_bytes.size() < 512 || std::memcmp(m_bytes.constData(), oleSignature, 8) != 0)
            return false;
        const quint16 shift = le16(m_bytes, 0x1E);
        const quint16 miniShift = le16(m_bytes, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return false;
        m_sectorSize = qint64(1) << shift;
        m_sectorCount = (m_bytes.size() - 512 + m_sectorSize - 1) / m_sectorSize;
        m_miniCutoff = le32(m_bytes, 0x38);

        const quint32 fatSectors = le32(m_bytes, 0x2C);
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
            const int perSector = int(m_sectorSize / 4) - 1;
            for (int i = 0; i < perSector && quint32(fatList.size()) < fatSectors; ++i)
                fatList.append(le32(m_bytes, offset + 4 * i));
            difat = le32(m_bytes, offset + 4 * perSector);
        }
        for (quint32 sector : fatList) {
            const qint64 offset = sectorOffset(sector);
            if (offset < 0)
                return false;
            for (qint64 i = 0; i < m_sectorSize / 4; ++i)
                m_fat.append(le32(m_bytes, offset + 4 * i));
        }
        if (!readChain(le32(m_bytes, 0x30), -1, &m_directory) || m_directory.size() < 128)
            return false;
        // The mini stream (small streams live there) is the root entry's stream; the mini FAT has a chain.
        QByteArray miniFat;
        if (le32(m_bytes, 0x3C) < lastRegularSector && !readChain(le32(m_bytes, 0x3C), -1, &miniFat))
            return false;
        for (int i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.append(le32(miniFat, i));
        return readChain(le32(m_directory, 0x74), qint64(le32(m_directory, 0x78)), &m_miniStream)
               || le32(m_directory, 0x74) >= lastRegularSector;
    }

    // The first `length` bytes of the stream called `name` (or fewer, when it is shorter).
    bool streamHead(const QString &name, int length, QByteArray *out, bool *exists)
    {
        *exists = false;
        for (int entry = 0; entry + 128 <= m_directory.size(); entry += 128) {
            const quint16 nameBytes = le16(m_directory, entry + 0x40);
            if (m_directory.at(entry + 0x42) != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            const QString entryName = QString::fromUtf16(
                reinterpret_cast<const char16_t *>(m_directory.constData() + entry), nameBytes / 2 - 1);
            if (entryName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            *exists = true;
            const quint32 start = le32(m_directory, entry + 0x74);
            const qint64 size = le32(m_directory, entry + 0x78);
            QByteArray stream;
            const bool ok = size < m_miniCutoff ? readMiniChain(start, qMin<qint64>(size, length), &stream)
                                                : readChain(start, qMin<qint64>(size, length), &stream);
            *out = stream.left(length);
            return ok;
        }
        return false;
    }

private:
    qint64 sectorOffset(quint32 sector) const
    {
        if (sector >= m_sectorCount)
            return -1;
        const qint64 offset = (qint64(sector) + 1) * m_sectorSize;
        return offset + m_sectorSize <= m_bytes.size() ? offset : -1;
    }

    // Follows a chain of sectors; `limit` < 0 reads it whole.
    bool readChain(quint32 sector, qint64 limit, QByteArray *out) const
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

    bool readMiniChain(quint32 sector, qint64 limit, QByteArray *out) const
    {
        out->clear();
        for (qint64 guard = 0; sector != endOfChain && out->size() < limit; ++guard) {
            const qint64 offset = qint64(sector) * 64;
            if (guard > m_miniFat.size() || sector >= quint32(m_miniFat.size()) || offset + 64 > m_miniStream.size())
                return false;
            out->append(m_miniStream.constData() + offset, 64);
            sector = m_miniFat.at(int(sector));
        }
        return true;
    }

    const QByteArray &m_bytes;
    qint64 m_sectorSize = 512;
    qint64 m_sectorCount = 0;
    quint32 m_miniCutoff = 4096;
    QVector<quint32> m_fat;
    QVector<quint32> m_miniFat;
    QByteArray m_directory;
    QByteArray m_miniStream;
};

} // namespace

bool isCompoundFile(const QByteArray &bytes)
{
    if (bytes.size() < 8 || std::memcmp(bytes.constData(), oleSignature, 8) != 0)
        return false;
    return bytes.size() < 512 || sniffFileFormat(bytes, QString()).kind != FileFormat::EncryptedPackage;
}

WordBinaryFormat wordBinaryFormat(const QByteArray &bytes)
{
    const FileFormat described = sniffFileFormat(bytes, QString());
    if (described.kind == FileFormat::EncryptedPackage)
        return {WordBinaryFormat::NotWord, described.description};
    CompoundFile file(bytes);
    if (!file.open())
        return {WordBinaryFormat::Broken, QStringLiteral("复合文档的扇区分配表无法读取")};
    QByteArray fib;
    bool exists = false;
    const bool read = file.streamHead(QStringLiteral("WordDocument"), 32, &fib, &exists);
    if (!exists)
        return {WordBinaryFormat::NotWord, described.description};
    if (!read || fib.size() < 32)
        return {WordBinaryFormat::Broken, QStringLiteral("WordDocument 流无法读取")};
    const quint16 ident = le16(fib, 0);
    const quint16 version = le16(fib, 2);
    const quint16 flags = le16(fib, 0x0A);
    if (ident == 0xA5DC || (ident == 0xA5EC && version < 193))
        return {WordBinaryFormat::Word95, QString()};
    if (ident != 0xA5EC)
        return {WordBinaryFormat::Broken, QStringLiteral("文件头（FIB）标识 0x%1 无法识别").arg(ident, 4, 16, QLatin1Char('0'))};
    if (flags & 0x0100)  // fEncrypted
        return {WordBinaryFormat::Encrypted, QString()};
    return {WordBinaryFormat::Word97, QString()};
}
