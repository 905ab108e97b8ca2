// Telling a picture's format and size from its header, for PNG, JPEG, GIF and BMP.
#include "engine/document/picture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// EMU, the unit of DrawingML sizes, are 914400 to the inch, so a pixel at 96 dpi is 9525 of them.
constexpr double emuPerInch = 914400;
constexpr double inchesPerMetre = 39.3700787;

quint32 bigEndian(const QByteArray &b, int at, int size)
{
    // The caller checks that the bytes are there. Size is at most 4, as a longer number would push
    // its first bytes out of the result. The bytes 01 2C give 300.
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

quint32 littleEndian(const QByteArray &b, int at, int size)
{
    // The last byte is the most significant, so the loop runs backwards: 2C 01 gives 300.
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// A resolution a file states, when it is a believable one.
bool plausibleDpi(double dpi)
{
    // The lower bound also keeps 0 out, which matters because widthEmu() and heightEmu() divide by
    // the resolution.
    return dpi >= 10 && dpi <= 10000;
}

// Files that count pixels per metre store 96 dpi as 3780 (96.012 dpi); the resolution meant
// is the whole number, as Windows reads it.
double fromPixelsPerMetre(quint32 ppm)
{
    // A stored 11811 is 299.9994 dpi and becomes 300.
    return std::round(ppm / inchesPerMetre);
}

bool readPng(const QByteArray &b, Picture *p)
{
    // The signature takes 8 bytes and the IHDR chunk 25: length, type, 13 bytes of data and
    // checksum. With 33 bytes present, the width at 16 and the height at 20 can be read.
    if (b.size() < 33 || !b.startsWith("\x89PNG\r\n\x1a\n") || b.mid(12, 4) != "IHDR")
        return false;
    p->width = int(bigEndian(b, 16, 4));
    p->height = int(bigEndian(b, 20, 4));
    // The resolution is in a pHYs chunk before the image data, in pixels per metre.
    for (int at = 8; at + 8 <= b.size();) {
        const quint32 length = bigEndian(b, at, 4);
        const QByteArray type = b.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > quint32(b.size() - at - 12))
            break;
        // The data starts 8 bytes into the chunk: two numbers of 4 bytes, then the unit. Unit 1 is
        // the metre; any other gives only the shape of the pixels, so the resolution is left as it
        // was.
        if (type == "pHYs" && length >= 9 && b.at(at + 16) == 1) {
            const double x = fromPixelsPerMetre(bigEndian(b, at + 8, 4));
            const double y = fromPixelsPerMetre(bigEndian(b, at + 12, 4));
            if (plausibleDpi(x) && plausibleDpi(y)) {
                p->dpiX = x;
                p->dpiY = y;
            }
        }
        at += int(length) + 12;
    }
    p->extension = QStringLiteral("png");
    p->contentType = QStringLiteral("image/png");
    return true;
}

bool readJpeg(const QByteArray &b, Picture *p)
{
    if (b.size() < 4 || quint8(b.at(0)) != 0xFF || quint8(b.at(1)) != 0xD8)
        return false;
    for (int at = 2; at + 4 <= b.size();) {
        if (quint8(b.at(at)) != 0xFF)
            return false;
        const quint8 marker = quint8(b.at(at + 1));
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // These markers stand alone, with no length after them. Reading the next two bytes as a
        // length would throw the walk off.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, so a value below 2 is impossible
        // and the next segment is at + 2 + length.
        const int length = int(bigEndian(b, at + 2, 2));
        if (length < 2 || at + 2 + length > b.size())
            return false;
        const int data = at + 4;
        if (marker == 0xE0 && length >= 14 && b.mid(data, 5) == QByteArray("JFIF\0", 5)) {
            const int units = quint8(b.at(data + 7));
            const double x = bigEndian(b, data + 8, 2);
            const double y = bigEndian(b, data + 10, 2);
            // Unit 1 is dots per inch and unit 2 dots per centimetre, so 118 in the latter is
            // 299.72 dpi. Unit 0 states only a ratio, and scale 0 leaves the resolution as it was.
            const double scale = units == 1 ? 1 : units == 2 ? 2.54 : 0;
            if (scale > 0 && plausibleDpi(x * scale) && plausibleDpi(y * scale)) {
                p->dpiX = x * scale;
                p->dpiY = y * scale;
            }
        }
        // Start of frame: every SOFn except DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Two bytes of length, one of sample precision, then height and width of two bytes
            // each make 7. The height comes first.
            if (length < 7)
                return false;
            p->height = int(bigEndian(b, data + 1, 2));
            p->width = int(bigEndian(b, data + 3, 2));
            p->extension = QStringLiteral("jpeg");
            p->contentType = QStringLiteral("image/jpeg");
            return true;
        }
        if (marker == 0xDA)  // image data before any frame header
            return false;
        at += 2 + length;
    }
    return false;
}

bool readGif(const QByteArray &b, Picture *p)
{
    if (b.size() < 10 || !(b.startsWith("GIF87a") || b.startsWith("GIF89a")))
        return false;
    // The size is that of the logical screen, which follows the 6 bytes of signature, and not that
    // of a single frame.
    p->width = int(littleEndian(b, 6, 2));
    p->height = int(littleEndian(b, 8, 2));
    p->extension = QStringLiteral("gif");
    p->contentType = QStringLiteral("image/gif");
    return true;
}

bool readBmp(const QByteArray &b, Picture *p)
{
    if (b.size() < 26 || !b.startsWith("BM"))
        return false;
    const quint32 header = littleEndian(b, 14, 4);
    // The old 12-byte header has 16-bit sizes and no resolution. Headers of 40 bytes or more share
    // the same first fields, with 32-bit sizes and pixels per metre at 38 and 42, which is why 46
    // bytes are needed.
    if (header == 12) {
        p->width = int(littleEndian(b, 18, 2));
        p->height = int(littleEndian(b, 20, 2));
    } else if (header >= 40 && b.size() >= 46) {
        p->width = std::abs(qint32(littleEndian(b, 18, 4)));
        // A negative height marks rows stored from the top down; only its size matters here.
        p->height = std::abs(qint32(littleEndian(b, 22, 4)));
        const double x = fromPixelsPerMetre(littleEndian(b, 38, 4));
        const double y = fromPixelsPerMetre(littleEndian(b, 42, 4));
        if (plausibleDpi(x) && plausibleDpi(y)) {
            p->dpiX = x;
            p->dpiY = y;
        }
    } else {
        return false;
    }
    p->extension = QStringLiteral("bmp");
    p->contentType = QStringLiteral("image/bmp");
    return true;
}

} // namespace

EngineStatus Picture::read(const QString &path, Picture *out)
{
    *out = Picture();
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    auto refused = [](EngineStatus::Code code, const QString &why) {
        return EngineStatus::error(code, why).during(EngineStatus::Action::InsertPicture);
    };
    if (path.isEmpty() || !info.exists())
        return refused(EngineStatus::FileMissing, QStringLiteral("找不到图片文件“%1”").arg(shown));
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return refused(EngineStatus::FileUnreadable, QStringLiteral("无法读取图片文件“%1”").arg(shown));
    Picture picture;
    picture.bytes = file.readAll();
    picture.fileName = info.fileName();
    // The format is told by content, not by the file's extension. A JPEG may set the resolution
    // and still fail later, but its first bytes then match neither GIF nor BMP, so the value never
    // reaches an accepted picture.
    if (!(readPng(picture.bytes, &picture) || readJpeg(picture.bytes, &picture) || readGif(picture.bytes, &picture)
          || readBmp(picture.bytes, &picture)))
        return refused(EngineStatus::Unsupported,
                       QStringLiteral("“%1”不是可以插入的图片：只支持 PNG、JPEG、GIF 和 BMP 格式").arg(shown));
    // A PNG stores its size in 32 unsigned bits, and values from 2147483648 up turn negative as
    // int, so the test for 0 or less catches them too. *out is filled only after this, so a
    // refusal leaves it empty.
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 100000 || picture.height > 100000)
        return refused(EngineStatus::Unsupported, QStringLiteral("图片“%1”已损坏：它的尺寸（%2×%3 像素）不可能是真的")
                                                      .arg(shown)
                                                      .arg(picture.width)
                                                      .arg(picture.height));
    *out = picture;
    return EngineStatus::ok();
}

qint64 Picture::widthEmu() const
{
    // The constant is a double, so the product is not worked out in int, which 2349 pixels would
    // already overflow. 1200 pixels at 96 dpi give 11430000 EMU, or 12.5 inches.
    return qRound64(width * emuPerInch / dpiX);
}

qint64 Picture::heightEmu() const
{
    // The height uses its own resolution, so a picture whose pixels are not square keeps its
    // intended shape.
    return qRound64(height * emuPerInch / dpiY);
}
