/*
 * Sorts compound files by content: a signature test picks candidates, then the head of the
 * WordDocument stream settles the kind. Encrypted packages use the same container, so both entry
 * points consult sniffFileFormat to keep them out. The checks go from container to stream to
 * header fields, each relying on the one before.
 */
#include "engine/office/legacyformat.h"

#include "engine/package/compoundfile.h"
#include "engine/package/packagecheck.h"


#include <cstring>

namespace {

const char oleSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Built byte by byte, so alignment and host byte order don't matter: EC A5 gives 0xA5EC. The
// caller guarantees two bytes at `offset`.
quint16 le16(const QByteArray &bytes, qint64 offset)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + offset;
    return quint16(p[0] | p[1] << 8);
}

quint32 le32(const QByteArray &bytes, qint64 offset)
{
    return quint32(le16(bytes, offset)) | quint32(le16(bytes, offset + 2)) << 16;
}

// In a Word 97 FIB: the size of the table of comment references in the main text (lcbPlcfandRef,
// the fifth pair of FibRgFcLcb97, which starts at 154).
constexpr qint64 commentReferencesSize = 0xBE;

} // namespace

bool isCompoundFile(const QByteArray &bytes)
{
    if (bytes.size() < 8 || std::memcmp(bytes.constData(), oleSignature, 8) != 0)
        return false;
    // Below 512 bytes, less than a compound file's header, the signature alone decides.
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
    const bool read = file.streamHead(QStringLiteral("WordDocument"), int(commentReferencesSize + 4), &fib, &exists);
    // Tested before `read`: an absent stream means another kind of document, an unreadable one
    // means damage.
    if (!exists)
        return {WordBinaryFormat::NotWord, described.description};
    if (!read || fib.size() < 32)
        return {WordBinaryFormat::Broken, QStringLiteral("WordDocument 流无法读取")};
    const quint16 ident = le16(fib, 0);
    const quint16 version = le16(fib, 2);
    const quint16 flags = le16(fib, 0x0A);
    // 0xA5EC alone doesn't settle the generation: version 192 is refused here, 193 goes on.
    if (ident == 0xA5DC || (ident == 0xA5EC && version < 193))
        return {WordBinaryFormat::Word95, QString()};
    if (ident != 0xA5EC)
        return {WordBinaryFormat::Broken, QStringLiteral("文件头（FIB）标识 0x%1 无法识别").arg(ident, 4, 16, QLatin1Char('0'))};
    if (flags & 0x0100)  // fEncrypted
        return {WordBinaryFormat::Encrypted, QString()};
    WordBinaryFormat word97{WordBinaryFormat::Word97, QString()};
    // A head of 32 to 193 bytes passes the check above but ends before this field, so it counts as
    // having no comments.
    word97.hasComments = fib.size() >= commentReferencesSize + 4 && le32(fib, commentReferencesSize) != 0;
    return word97;
}
