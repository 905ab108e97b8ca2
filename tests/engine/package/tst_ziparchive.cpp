// The zip layer on its own: what it writes, read back by libzip alone, and the damaged entries it
// refuses to read.
#include "engine/package/ziparchive.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <zip.h>

#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(EngineStatus::Code)

namespace {

struct LibzipEntry
{
    QString name;
    int method = -1;
    time_t mtime = 0;
    QByteArray data;  // inflated by libzip, its CRC-32 checked by libzip
    QByteArray raw;
};

// Every entry of `archive` as libzip reads it by itself, after its strict check that the local
// headers agree with the central directory; on failure `*error` says why.
QVector<LibzipEntry> libzipEntries(const QByteArray &archive, QString *error)
{
    QVector<LibzipEntry> entries;
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t *source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &zipError);
    zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError) : nullptr;
    if (!zip) {
        *error = QString::fromLocal8Bit(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        if (source)
            zip_source_free(source);
        return entries;
    }
    zip_error_fini(&zipError);
    auto readAll = [&](zip_uint64_t index, zip_flags_t flags, zip_uint64_t size, QByteArray *out) {
        zip_file_t *file = zip_fopen_index(zip, index, flags);
        if (!file)
            return false;
        out->resize(int(size));
        char end;
        const bool ok = zip_fread(file, out->data(), size) == zip_int64_t(size) && zip_fread(file, &end, 1) == 0;
        if (!ok)
            *error = QString::fromLocal8Bit(zip_file_strerror(file));
        zip_fclose(file);
        return ok;
    };
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0) && error->isEmpty(); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, zip_uint64_t(i), 0, &st);
        LibzipEntry entry;
        entry.name = QString::fromUtf8(st.name);
        entry.method = st.comp_method;
        entry.mtime = st.mtime;
        if (!readAll(zip_uint64_t(i), 0, st.size, &entry.data)
            || !readAll(zip_uint64_t(i), ZIP_FL_COMPRESSED, st.comp_size, &entry.raw)) {
            *error = entry.name + QStringLiteral(": ") + *error;
            break;
        }
        entries.append(entry);
    }
    zip_discard(zip);
    return entries;
}

struct LibzipPart
{
    const char *name;
    QByteArray data;
    bool stored;
};

// An archive written by libzip alone, every entry with the timestamp `mtime`.
QByteArray libzipArchive(const QString &path, const QVector<LibzipPart> &parts, time_t mtime)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return QByteArray();
    for (const LibzipPart &part : parts) {
        zip_source_t *source = zip_source_buffer(zip, part.data.constData(), zip_uint64_t(part.data.size()), 0);
        const zip_int64_t index = zip_file_add(zip, part.name, source, 0);
        zip_set_file_compression(zip, zip_uint64_t(index), part.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 6);
        zip_file_set_mtime(zip, zip_uint64_t(index), mtime, 0);
    }
    if (zip_close(zip) < 0) {
        zip_discard(zip);
        return QByteArray();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Paragraphs of numbered text, `count` of them: XML that deflates as a main part does.
QByteArray paragraphs(int count, int seed = 0)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document><w:body>";
    for (int i = 0; i < count; ++i)
        xml += "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Paragraph " + QByteArray::number((i + seed) * 7919 % 100003)
               + " of the contract, 合同第" + QByteArray::number(i) + "条</w:t></w:r></w:p>";
    return xml + "</w:body></w:document>";
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

void put32(QByteArray *bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = char((value >> (8 * i)) & 0xff);
}

quint32 get32(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uchar(bytes.at(at + i));
    return value;
}

} // namespace

class TestZipArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writtenEntriesReadByLibzip_data();
    void writtenEntriesReadByLibzip();
    void writesFromManyThreads();
    void readRefusesDamagedEntry_data();
    void readRefusesDamagedEntry();
    void openRefusesDamagedArchive_data();
    void openRefusesDamagedArchive();

private:
    QTemporaryDir work;
};

void TestZipArchive::initTestCase()
{
    QVERIFY(work.isValid());
}

void TestZipArchive::writtenEntriesReadByLibzip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("method");

    QTest::newRow("xml-part") << paragraphs(1500) << false << int(ZIP_CM_DEFLATE);
    QTest::newRow("several-megabytes") << paragraphs(40000) << false << int(ZIP_CM_DEFLATE);
    QTest::newRow("marked-stored") << paragraphs(100) << true << int(ZIP_CM_STORE);
    // Deflate only makes these bigger; still deflated, still the same data.
    QTest::newRow("empty") << QByteArray("") << false << int(ZIP_CM_DEFLATE);
    QTest::newRow("few-bytes") << QByteArray("<a/>") << false << int(ZIP_CM_DEFLATE);
    QTest::newRow("random-bytes") << randomBytes(20000) << false << int(ZIP_CM_DEFLATE);
}

// What rewrite and build write is read by libzip alone as the data given, with the method
// expected, the CRC-32 right and local headers that agree with the directory. A rewritten entry
// keeps its place and timestamp whether it was deflated or stored before; the others keep their
// bytes.
void TestZipArchive::writtenEntriesReadByLibzip()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, stored);
    QFETCH(int, method);

    const time_t old = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)).toSecsSinceEpoch();
    const QByteArray base = libzipArchive(work.filePath(QStringLiteral("base.zip")),
                                          {{"deflated.xml", paragraphs(50, 1), false},
                                           {"stored.xml", paragraphs(50, 2), true},
                                           {"kept.xml", paragraphs(50, 3), false}},
                                          old);
    QVERIFY(!base.isEmpty());
    QString error;
    const QVector<LibzipEntry> before = libzipEntries(base, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    ZipArchive zip;
    EngineStatus status = zip.open(base);
    QVERIFY2(status, qPrintable(status.message()));
    QByteArray rewritten;
    status = zip.rewrite({{QStringLiteral("stored.xml"), data, stored},
                          {QStringLiteral("deflated.xml"), data, stored},
                          {QStringLiteral("new.xml"), data, stored}},
                         &rewritten);
    QVERIFY2(status, qPrintable(status.message()));
    const QVector<LibzipEntry> after = libzipEntries(rewritten, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(after.size(), 4);
    const QStringList order = {QStringLiteral("deflated.xml"), QStringLiteral("stored.xml"), QStringLiteral("kept.xml"),
                               QStringLiteral("new.xml")};
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(after.at(i).name, order.at(i));
    for (int i : {0, 1, 3}) {
        if (stored && after.at(i).name == QLatin1String("stored.xml"))
            QEXPECT_FAIL("", "libzip 1.7 deflates a replaced entry that was stored before", Continue);
        QVERIFY2(after.at(i).method == method, qPrintable(after.at(i).name));
        QVERIFY2(after.at(i).data == data, qPrintable(after.at(i).name));
    }
    QCOMPARE(after.at(0).mtime, old);
    QCOMPARE(after.at(1).mtime, old);
    QCOMPARE(after.at(2).raw, before.at(2).raw);

    QByteArray built;
    status = ZipArchive::build({{QStringLiteral("new.xml"), data, stored}}, &built);
    QVERIFY2(status, qPrintable(status.message()));
    const QVector<LibzipEntry> alone = libzipEntries(built, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(alone.size(), 1);
    QCOMPARE(alone.at(0).method, method);
    QVERIFY(alone.at(0).data == data);

    // And our own reader agrees.
    ZipArchive reread;
    status = reread.open(rewritten);
    QVERIFY2(status, qPrintable(status.message()));
    for (int i = 0; i < reread.count(); ++i) {
        QByteArray read;
        status = reread.read(i, &read);
        QVERIFY2(status, qPrintable(status.message()));
        QVERIFY2(read == after.at(i).data, qPrintable(reread.name(i)));
    }
}

// Workers save documents at the same time, each on its own thread: every archive must hold its
// own data, whatever the others deflate and inflate meanwhile.
void TestZipArchive::writesFromManyThreads()
{
    std::atomic<int> failures{0};
    auto work = [&failures](int seed) {
        for (int round = 0; round < 20; ++round) {
            const QByteArray data = paragraphs(800 + 37 * round, seed * 1000 + round);
            QByteArray archive;
            QString error;
            ZipArchive zip;
            QByteArray read;
            if (!ZipArchive::build({{QStringLiteral("part.xml"), data, false}}, &archive) || !zip.open(archive)
                || !zip.read(0, &read) || read != data) {
                ++failures;
                continue;
            }
            const QVector<LibzipEntry> entries = libzipEntries(archive, &error);
            if (!error.isEmpty() || entries.size() != 1 || entries.at(0).data != data)
                ++failures;
        }
    };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int seed = 1; seed <= 4; ++seed)
        threads.emplace_back(QThread::create(work, seed));
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        QVERIFY(thread->wait(120000));
    QCOMPARE(failures.load(), 0);
}

void TestZipArchive::readRefusesDamagedEntry_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("libraryWords");  // in libraryReason; empty: the library said nothing; "*": any

    QByteArray good;
    const EngineStatus built = ZipArchive::build({{QStringLiteral("part.xml"), paragraphs(2000), false}}, &good);
    if (!built)
        QFAIL(qPrintable(built.message()));
    QString error;
    const QVector<LibzipEntry> entries = libzipEntries(good, &error);
    QVERIFY2(error.isEmpty() && entries.size() == 1 && entries.at(0).method == ZIP_CM_DEFLATE, qPrintable(error));

    // The one entry's local header is at 0; its CRC-32 and sizes are in both headers.
    const int central = good.lastIndexOf("PK\x01\x02");
    const int data = 30 + int(get32(good, 26) & 0xffff) + int(get32(good, 28) & 0xffff);
    QVERIFY(central > 0);
    auto withField = [&](int local, quint32 value) {
        QByteArray bytes = good;
        put32(&bytes, local, value);
        put32(&bytes, central + local + 2, value);
        return bytes;
    };
    const quint32 crc = get32(good, 14);
    const quint32 compressed = get32(good, 18);
    const quint32 size = get32(good, 22);

    QTest::newRow("crc-wrong") << withField(14, crc ^ 1) << QStringLiteral("CRC");
    QTest::newRow("size-recorded-larger") << withField(22, size + 1) << QString();
    QTest::newRow("size-recorded-smaller") << withField(22, size - 1) << QString();
    // A block header with the reserved block type.
    QByteArray badBlock = good;
    badBlock[data] = char(0x07);
    QTest::newRow("reserved-block-type") << badBlock << QStringLiteral("invalid");
    QTest::newRow("stream-cut-short") << withField(18, compressed / 2) << QStringLiteral("invalid");
    QByteArray flipped = good;
    for (int i = 0; i < 8; ++i)
        flipped[data + int(compressed) / 2 + i] = char(~flipped.at(data + int(compressed) / 2 + i));
    QTest::newRow("stream-bits-flipped") << flipped << QStringLiteral("*");
}

// A deflated entry whose data does not inflate to exactly what its headers record is refused:
// the entry named, the library's words kept out of the user's sentence.
void TestZipArchive::readRefusesDamagedEntry()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, libraryWords);
    ZipArchive zip;
    QVERIFY(zip.open(archive));
    QByteArray out;
    const EngineStatus status = zip.read(0, &out);
    QCOMPARE(status.code, EngineStatus::CorruptZip);
    QCOMPARE(status.part, QStringLiteral("part.xml"));
    QVERIFY(!status.fault.isEmpty());
    if (libraryWords.isEmpty())
        QVERIFY2(status.libraryReason.isEmpty(), qPrintable(status.libraryReason));
    else if (libraryWords != QLatin1String("*"))
        QVERIFY2(status.libraryReason.contains(libraryWords, Qt::CaseInsensitive), qPrintable(status.libraryReason));
    const QString words = QString(status.message()).remove(status.part);
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))), qPrintable(status.message()));
    QVERIFY(out.isEmpty());
    // verify() and the save that relies on it refuse it the same way.
    const EngineStatus verified = zip.verify(0);
    QCOMPARE(verified.code, status.code);
    QCOMPARE(verified.part, status.part);
}

void TestZipArchive::openRefusesDamagedArchive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<EngineStatus::Code>("code");
    QTest::addColumn<QString>("part");

    QByteArray good;
    const EngineStatus built = ZipArchive::build({{QStringLiteral("a.xml"), paragraphs(200, 1), false},
                                                  {QStringLiteral("b.xml"), paragraphs(200, 2), false}},
                                                 &good);
    if (!built)
        QFAIL(qPrintable(built.message()));
    QTest::newRow("not-a-zip") << QByteArray("plain text, not an archive at all") << EngineStatus::NotZip << QString();
    // Without its end record libzip finds no archive at all; Package calls it damaged, as it
    // starts like a zip.
    QTest::newRow("cut-in-half") << good.left(good.size() / 2) << EngineStatus::NotZip << QString();
    // The end record counts three entries in both its fields; the directory holds two.
    QByteArray badCount = good;
    const int end = badCount.lastIndexOf("PK\x05\x06");
    if (end > 0) {
        badCount[end + 8] = 3;
        badCount[end + 10] = 3;
    }
    QTest::newRow("entry-count-wrong") << badCount << EngineStatus::CorruptZip << QString();
    // The second entry's local header says its data starts past the end of the file.
    QByteArray badLocal = good;
    const int second = badLocal.indexOf("PK\x03\x04", 4);
    if (second > 0)
        badLocal.replace(second + 28, 2, QByteArray("\xFF\xFF", 2));
    QTest::newRow("local-header-gone") << badLocal << EngineStatus::CorruptZip << QStringLiteral("b.xml");
}

// An archive libzip cannot read: told apart from something that is no zip at all, the entry
// named where one local header is wrong, libzip's words kept apart; the archive stays closed.
void TestZipArchive::openRefusesDamagedArchive()
{
    QFETCH(QByteArray, bytes);
    QFETCH(EngineStatus::Code, code);
    QFETCH(QString, part);
    ZipArchive zip;
    const EngineStatus status = zip.open(bytes);
    QVERIFY2(status.code == code, qPrintable(status.message() + QStringLiteral(" / ") + status.libraryReason));
    QCOMPARE(status.part, part);
    QVERIFY(!status.libraryReason.isEmpty());
    QVERIFY(!status.message().contains(status.libraryReason));
    QVERIFY(!zip.isOpen());
    QCOMPARE(zip.count(), 0);
}

QTEST_GUILESS_MAIN(TestZipArchive)
#include "tst_ziparchive.moc"
