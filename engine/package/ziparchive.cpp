#include "engine/package/ziparchive.h"

#include "engine/base/systemerror.h"
#include "engine/package/asciicase.h"

#include <libdeflate.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <list>
#include <vector>

namespace {

QString zipErrorText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString archiveErrorText(zip_t *archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

// An entry or the archive found damaged: what is wrong in the user's words, a library's own apart.
EngineStatus damaged(const QString &fault, const QString &libraryWords = QString())
{
    return EngineStatus::error(EngineStatus::CorruptZip, fault).because(libraryWords);
}

// Writing an archive failed; the library's words say where.
EngineStatus notMade(const QString &libraryWords, const QString &fault = QStringLiteral("生成文档失败"))
{
    return EngineStatus::error(EngineStatus::SaveFailed, fault).because(libraryWords);
}

// What libzip, reading an entry through `file`, found wrong with it, in the user's words;
// `otherwise` when its error names nothing more precise.
QString readFault(zip_file_t *file, const QString &otherwise)
{
    switch (zip_error_code_zip(zip_file_get_error(file))) {
    case ZIP_ER_CRC: return QStringLiteral("校验和不符");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("使用了不支持的压缩方式");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("使用了不支持的加密方式");
    default: return otherwise;
    }
}

// A failed read of an entry through `file`: libzip's finding, its words apart.
EngineStatus readFailure(zip_file_t *file, const QString &otherwise)
{
    return damaged(readFault(file, otherwise), QString::fromLocal8Bit(zip_file_strerror(file)));
}

QString dataShort(quint64 done, quint64 expected)
{
    return QStringLiteral("数据不完整（只有 %1 字节，记录的是 %2 字节）").arg(done).arg(expected);
}

QString dataLong(quint64 expected)
{
    return QStringLiteral("数据比记录的 %1 字节更长").arg(expected);
}

// A libdeflate compressor is one allocation of 200 KiB (level 1) to 650 KiB, reset by every call:
// kept, it spares each save an allocation and the page faults of fresh memory. Each worker thread
// runs its own session, so each keeps its own compressors and decompressor, freed when the thread
// ends, and none is ever used by two threads at once.
libdeflate_compressor *compressorFor(int level)
{
    struct Compressors
    {
        std::array<libdeflate_compressor *, 13> byLevel{};  // libdeflate's levels 0 to 12
        ~Compressors()
        {
            for (libdeflate_compressor *compressor : byLevel) {
                if (compressor)
                    libdeflate_free_compressor(compressor);
            }
        }
    };
    thread_local Compressors compressors;
    if (level < 0 || level >= int(compressors.byLevel.size()))
        return nullptr;
    libdeflate_compressor *&compressor = compressors.byLevel[size_t(level)];
    if (!compressor)
        compressor = libdeflate_alloc_compressor(level);
    return compressor;
}

libdeflate_decompressor *decompressor()
{
    struct Decompressor
    {
        libdeflate_decompressor *state = libdeflate_alloc_decompressor();
        ~Decompressor()
        {
            if (state)
                libdeflate_free_decompressor(state);
        }
    };
    thread_local Decompressor decompressor;
    return decompressor.state;
}

quint32 crc32Of(const QByteArray &data)
{
    return quint32(libdeflate_crc32(0, data.constData(), size_t(data.size())));
}

// libzip calls a source through one C function, which hands the call to the object's handle().
template <typename Source>
zip_int64_t sourceCallback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<Source *>(self)->handle(data, length, command);
}

// ZIP_SOURCE_READ over bytes in memory: up to `length` of them from `*at` on.
zip_int64_t readFromMemory(const void *bytes, zip_uint64_t size, zip_uint64_t *at, void *data, zip_uint64_t length)
{
    const zip_uint64_t n = qMin(length, size - qMin(*at, size));
    if (n)
        std::memcpy(data, static_cast<const char *>(bytes) + *at, n);
    *at += n;
    return zip_int64_t(n);
}

// An entry's data deflated here, handed to libzip as data it already has compressed: the stat
// names deflate with both sizes and the CRC-32, so zip_close copies the bytes as they are.
struct DeflatedData
{
    struct FreeBytes
    {
        void operator()(unsigned char *bytes) const { std::free(bytes); }
    };
    std::unique_ptr<unsigned char, FreeBytes> bytes;
    zip_uint64_t compressedSize = 0;
    zip_uint64_t size = 0;
    zip_uint32_t crc = 0;
    int level = 0;
    time_t mtime = time(nullptr);
    zip_uint64_t readAt = 0;
    zip_error_t error;

    DeflatedData() { zip_error_init(&error); }
    ~DeflatedData() { zip_error_fini(&error); }
    DeflatedData(const DeflatedData &) = delete;
    DeflatedData &operator=(const DeflatedData &) = delete;

    EngineStatus deflate(const QByteArray &data, int deflateLevel)
    {
        if (deflateLevel < 0 || deflateLevel > 12)
            return EngineStatus::error(EngineStatus::InvalidArgument,
                                       QStringLiteral("压缩级别 %1 无效（应为 0 到 12）").arg(deflateLevel));
        libdeflate_compressor *compressor = compressorFor(deflateLevel);
        if (!compressor)
            return notMade(systemErrorText(ENOMEM), QStringLiteral("生成文档失败（内存不足）"));
        const size_t bound = libdeflate_deflate_compress_bound(compressor, size_t(data.size()));
        // Only the pages deflate writes to are touched; the rest of the bound goes back below.
        bytes.reset(static_cast<unsigned char *>(std::malloc(bound)));
        if (!bytes)
            return notMade(systemErrorText(ENOMEM), QStringLiteral("生成文档失败（内存不足）"));
        const size_t written = libdeflate_deflate_compress(compressor, data.constData(), size_t(data.size()),
                                                           bytes.get(), bound);
        if (written == 0)
            return notMade(QStringLiteral("libdeflate_deflate_compress wrote nothing"));
        if (written < bound) {
            if (auto *shrunk = static_cast<unsigned char *>(std::realloc(bytes.get(), written))) {
                bytes.release();
                bytes.reset(shrunk);
            }
        }
        compressedSize = written;
        size = zip_uint64_t(data.size());
        crc = crc32Of(data);
        level = deflateLevel;
        return EngineStatus::ok();
    }

    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            readAt = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return readFromMemory(bytes.get(), compressedSize, &readAt, data, length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = size;
            st->comp_size = compressedSize;
            st->comp_method = ZIP_CM_DEFLATE;
            st->encryption_method = ZIP_EM_NONE;
            st->crc = crc;
            st->mtime = mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD
                         | ZIP_STAT_CRC | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
            // The header's hint of how hard the data was deflated, as libzip's own deflate sets it:
            // fast below level 3, maximum above 7.
            if (length < sizeof(zip_file_attributes_t)) {
                zip_error_set(&error, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto *attributes = static_cast<zip_file_attributes_t *>(data);
            attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
            attributes->general_purpose_bit_flags = level < 3 ? (2 << 1) : level > 7 ? (1 << 1) : 0;
            attributes->general_purpose_bit_mask = 3 << 1;
            return sizeof(zip_file_attributes_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;  // owned by WritableArchive
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// The archive's own bytes for writing: reads come from the old archive (shared, not copied) and
// zip_close writes the new one into `out`, with no copy to read back. libzip 1.7's buffer source
// over a buffer it does not own crashes here: after a zip_close that kept the archive's unchanged
// head, freeing the source frees the caller's buffer (glibc: "free(): invalid pointer").
struct ArchiveSource
{
    QByteArray in;
    QByteArray out;
    zip_uint64_t readAt = 0;
    zip_uint64_t writeAt = 0;
    time_t mtime = time(nullptr);
    zip_error_t error;

    ArchiveSource() { zip_error_init(&error); }
    ~ArchiveSource() { zip_error_fini(&error); }

    // Moves the read or the write position as libzip's seek arguments in `data` say.
    zip_int64_t seek(zip_uint64_t *position, zip_uint64_t size, void *data, zip_uint64_t length)
    {
        const zip_int64_t at = zip_source_seek_compute_offset(*position, size, data, length, &error);
        if (at < 0)
            return -1;
        *position = zip_uint64_t(at);
        return 0;
    }

    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            readAt = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return readFromMemory(in.constData(), zip_uint64_t(in.size()), &readAt, data, length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(in.size());
            st->mtime = mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;  // owned by WritableArchive
        case ZIP_SOURCE_SEEK:
            return seek(&readAt, zip_uint64_t(in.size()), data, length);
        case ZIP_SOURCE_TELL:
            return zip_int64_t(readAt);
        case ZIP_SOURCE_BEGIN_WRITE:
            out.clear();
            writeAt = 0;
            return 0;
        case ZIP_SOURCE_WRITE: {
            if (writeAt + length > zip_uint64_t(std::numeric_limits<int>::max())) {
                zip_error_set(&error, ZIP_ER_MEMORY, 0);
                return -1;
            }
            if (writeAt + length > zip_uint64_t(out.size()))
                out.resize(int(writeAt + length));
            std::memcpy(out.data() + writeAt, data, length);
            writeAt += length;
            return zip_int64_t(length);
        }
        case ZIP_SOURCE_SEEK_WRITE:
            return seek(&writeAt, zip_uint64_t(out.size()), data, length);
        case ZIP_SOURCE_TELL_WRITE:
            return zip_int64_t(writeAt);
        case ZIP_SOURCE_COMMIT_WRITE:
            in = out;
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            out.clear();
            return 0;
        case ZIP_SOURCE_REMOVE:
            in.clear();
            out.clear();
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// An archive opened for writing over an ArchiveSource, so that the bytes zip_close writes stay
// with us.
struct WritableArchive
{
    ArchiveSource bytes;
    std::list<DeflatedData> deflated;  // read by zip_close; a list keeps each where its source points
    zip_source_t *source = nullptr;
    zip_t *archive = nullptr;

    ~WritableArchive()
    {
        if (archive)
            zip_discard(archive);
        if (source)
            zip_source_free(source);
    }

    EngineStatus open(const QByteArray &original, int flags)
    {
        bytes.in = original;
        zip_error_t error;
        zip_error_init(&error);
        source = zip_source_function_create(&sourceCallback<ArchiveSource>, &bytes, &error);
        if (!source) {
            const EngineStatus failed = notMade(zipErrorText(&error));
            zip_error_fini(&error);
            return failed;
        }
        // The archive releases its source on close; our reference keeps it until we are done.
        zip_source_keep(source);
        archive = zip_open_from_source(source, flags, &error);
        if (!archive) {
            const EngineStatus failed = notMade(zipErrorText(&error));
            zip_error_fini(&error);
            zip_source_free(source);  // the reference the failed open did not take
            return failed;
        }
        zip_error_fini(&error);
        return EngineStatus::ok();
    }

    // Adds or replaces `entry`; its data must outlive finish().
    EngineStatus put(const ZipArchive::Entry &entry, zip_int64_t replaceIndex, int level)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *data = nullptr;
        if (entry.stored) {
            data = zip_source_buffer_create(entry.data.isEmpty() ? nullptr : entry.data.constData(),
                                            zip_uint64_t(entry.data.size()), 0, &error);
        } else {
            deflated.emplace_back();
            const EngineStatus deflatedOk = deflated.back().deflate(entry.data, level);
            if (!deflatedOk) {
                deflated.pop_back();
                zip_error_fini(&error);
                return deflatedOk;
            }
            data = zip_source_function_create(&sourceCallback<DeflatedData>, &deflated.back(), &error);
        }
        if (!data) {
            const EngineStatus failed = notMade(zipErrorText(&error));
            zip_error_fini(&error);
            return failed;
        }
        zip_error_fini(&error);
        zip_int64_t index = replaceIndex;
        if (replaceIndex >= 0) {
            zip_stat_t st;
            zip_stat_init(&st);
            const bool haveTime = zip_stat_index(archive, zip_uint64_t(replaceIndex), 0, &st) == 0
                                  && (st.valid & ZIP_STAT_MTIME);
            if (zip_file_replace(archive, zip_uint64_t(replaceIndex), data, 0) < 0) {
                const EngineStatus failed = notMade(archiveErrorText(archive));
                zip_source_free(data);
                return failed;
            }
            // A changed part keeps its entry's timestamp, so the package looks as its writer left it.
            if (haveTime)
                zip_file_set_mtime(archive, zip_uint64_t(replaceIndex), st.mtime, 0);
        } else {
            const QByteArray name = entry.name.toUtf8();
            index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                const EngineStatus failed = notMade(archiveErrorText(archive));
                zip_source_free(data);
                return failed;
            }
        }
        // zip_close copies a source's bytes as they are when the entry's method is the one the
        // source holds, as ZIP_CM_DEFLATE says for ours; any other method would have it inflate them
        // and compress them again. A stored entry cannot always stay stored: libzip 1.7 gives a
        // replaced entry a default method (deflate) that zip_set_file_compression leaves in place
        // when asked for the entry's original method.
        if (zip_set_file_compression(archive, zip_uint64_t(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0)
            return notMade(archiveErrorText(archive));
        return EngineStatus::ok();
    }

    EngineStatus finish(QByteArray *out)
    {
        if (zip_close(archive) < 0)
            return notMade(archiveErrorText(archive));  // the destructor discards it
        archive = nullptr;
        // zip_close writes nothing when nothing changed: the archive is then what it was.
        *out = bytes.in;  // zip_close wrote nothing when nothing changed; commit made `in` the new archive
        return EngineStatus::ok();
    }
};

} // namespace

struct ZipArchive::Data
{
    QByteArray bytes;               // shared with the owner, never detached
    zip_source_t *source = nullptr;
    zip_t *archive = nullptr;
    QStringList names;
    QHash<QString, int> byLowerName;

    ~Data()
    {
        if (archive)
            zip_discard(archive);  // frees the source too
        else if (source)
            zip_source_free(source);
    }
};

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive &&) noexcept = default;
ZipArchive &ZipArchive::operator=(ZipArchive &&) noexcept = default;

EngineStatus ZipArchive::open(const QByteArray &bytes)
{
    close();
    const QString broken = QStringLiteral("文件已损坏，压缩包不完整或结构错误");
    auto data = std::make_unique<Data>();
    data->bytes = bytes;
    zip_error_t error;
    zip_error_init(&error);
    data->source = zip_source_buffer_create(data->bytes.isEmpty() ? nullptr : data->bytes.constData(),
                                            zip_uint64_t(data->bytes.size()), 0, &error);
    if (!data->source) {
        const EngineStatus failed = damaged(broken, zipErrorText(&error));
        zip_error_fini(&error);
        return failed;
    }
    data->archive = zip_open_from_source(data->source, ZIP_RDONLY, &error);
    if (!data->archive) {
        EngineStatus failed = damaged(broken, zipErrorText(&error));
        if (zip_error_code_zip(&error) == ZIP_ER_NOZIP) {
            failed.code = EngineStatus::NotZip;
            failed.fault = QStringLiteral("它不是压缩包");
        }
        zip_error_fini(&error);
        return failed;
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(data->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(data->archive, zip_uint64_t(i), 0);
        if (!name)
            return damaged(broken, archiveErrorText(data->archive));
        const QString entryName = QString::fromUtf8(name);
        data->names.append(entryName);
        const QString key = lowerAscii(entryName);
        if (!data->byLowerName.contains(key))
            data->byLowerName.insert(key, int(i));
        // The first byte of the raw data makes libzip read the entry's local header: a directory
        // that points into garbage or past a truncation shows here rather than at save time.
        zip_file_t *file = zip_fopen_index(data->archive, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        char first;
        if (!file || zip_fread(file, &first, 1) < 0) {
            const EngineStatus failed =
                damaged(QStringLiteral("无法读出（压缩包的结构有误）"),
                        file ? QString::fromLocal8Bit(zip_file_strerror(file)) : archiveErrorText(data->archive))
                    .inPart(entryName);
            if (file)
                zip_fclose(file);
            return failed;
        }
        zip_fclose(file);
    }
    d = std::move(data);
    return EngineStatus::ok();
}

bool ZipArchive::isOpen() const
{
    return d && d->archive;
}

void ZipArchive::close()
{
    d.reset();
}

int ZipArchive::count() const
{
    return d ? d->names.size() : 0;
}

QStringList ZipArchive::names() const
{
    return d ? d->names : QStringList();
}

QString ZipArchive::name(int index) const
{
    return d && index >= 0 && index < d->names.size() ? d->names.at(index) : QString();
}

int ZipArchive::indexOf(const QString &name) const
{
    if (!d)
        return -1;
    const int exact = d->names.indexOf(name);
    if (exact >= 0)
        return exact;
    return d->byLowerName.value(lowerAscii(name), -1);
}

static EngineStatus fitsByteArray(zip_uint64_t size)
{
    if (size > zip_uint64_t(std::numeric_limits<int>::max() - 1))
        return EngineStatus::error(EngineStatus::TooLarge,
                                   QStringLiteral("有 %1 字节，无法一次读入内存").arg(size));
    return EngineStatus::ok();
}

// Reads `expected` bytes of an entry through libzip and makes sure its data ends there.
static EngineStatus readThroughLibzip(zip_t *archive, int index, zip_flags_t flags, zip_uint64_t expected,
                                      QByteArray *out)
{
    const QString unreadable = (flags & ZIP_FL_COMPRESSED) ? QStringLiteral("无法读出") : QStringLiteral("无法解压");
    zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), flags);
    if (!file)
        return damaged(unreadable, archiveErrorText(archive));
    QByteArray data(int(expected), Qt::Uninitialized);
    zip_uint64_t done = 0;
    EngineStatus status = EngineStatus::ok();
    while (done < expected) {
        const zip_int64_t n = zip_fread(file, data.data() + done, expected - done);
        if (n <= 0) {
            status = n < 0 ? readFailure(file, unreadable) : damaged(dataShort(done, expected));
            break;
        }
        done += zip_uint64_t(n);
    }
    if (status) {
        // libzip compares the CRC-32 when it reaches the end of the data, so read to the end.
        char extra[1];
        const zip_int64_t n = zip_fread(file, extra, sizeof extra);
        if (n != 0)
            status = n < 0 ? readFailure(file, unreadable) : damaged(dataLong(expected));
    }
    zip_fclose(file);
    if (status)
        *out = data;
    return status;
}

static QString libzipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// Inflates a deflated entry's `compressed` bytes in one call, into exactly the size the archive
// records, and checks the CRC-32; the library words are libzip's own for the same faults.
static EngineStatus inflateEntry(const QByteArray &compressed, const zip_stat_t &st, QByteArray *out)
{
    libdeflate_decompressor *inflater = decompressor();
    if (!inflater)
        return EngineStatus::error(EngineStatus::TooLarge, QStringLiteral("无法解压（内存不足）"))
            .because(libzipErrorText(ZIP_ER_MEMORY));
    QByteArray data(int(st.size), Qt::Uninitialized);
    size_t produced = 0;
    switch (libdeflate_deflate_decompress(inflater, compressed.constData(), size_t(compressed.size()), data.data(),
                                          size_t(data.size()), &produced)) {
    case LIBDEFLATE_SUCCESS:
        if (produced != st.size)
            return damaged(dataShort(produced, st.size));
        break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return damaged(dataLong(st.size));
    default:
        return damaged(QStringLiteral("无法解压"), libzipErrorText(ZIP_ER_COMPRESSED_DATA));
    }
    if (crc32Of(data) != st.crc)
        return damaged(QStringLiteral("校验和不符"), libzipErrorText(ZIP_ER_CRC));
    *out = data;
    return EngineStatus::ok();
}

// An entry's data, inflated or (`raw`) as stored. Deflated entries, nearly all of a .docx, are
// inflated by libdeflate at once: faster than zlib through libzip, and with nothing to set up.
static EngineStatus readEntry(zip_t *archive, int index, bool raw, QByteArray *out)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) < 0)
        return damaged(QStringLiteral("无法读出"), archiveErrorText(archive));
    EngineStatus status = fitsByteArray(raw ? st.comp_size : st.size);
    if (!status)
        return status;
    if (raw)
        return readThroughLibzip(archive, index, ZIP_FL_COMPRESSED, st.comp_size, out);
    const zip_uint64_t known = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD
                               | ZIP_STAT_CRC;
    if ((st.valid & known) == known && st.comp_method == ZIP_CM_DEFLATE && st.encryption_method == ZIP_EM_NONE) {
        QByteArray compressed;
        status = fitsByteArray(st.comp_size);
        if (status)
            status = readThroughLibzip(archive, index, ZIP_FL_COMPRESSED, st.comp_size, &compressed);
        return status ? inflateEntry(compressed, st, out) : status;
    }
    return readThroughLibzip(archive, index, 0, st.size, out);
}

static EngineStatus noSuchEntry()
{
    return EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("压缩包中没有这一项"));
}

EngineStatus ZipArchive::checkSizes(int index) const
{
    if (!isOpen() || index < 0 || index >= d->names.size())
        return noSuchEntry();
    const QString name = d->names.at(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(d->archive, zip_uint64_t(index), 0, &st) < 0)
        return damaged(QStringLiteral("无法读出"), archiveErrorText(d->archive)).inPart(name);
    const zip_uint64_t known = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    if ((st.valid & known) != known)
        return damaged(QStringLiteral("在压缩包目录中没有记录大小")).inPart(name);
    const zip_uint64_t fileSize = zip_uint64_t(d->bytes.size());
    if (st.comp_size > fileSize)
        return damaged(QStringLiteral("声明的压缩数据有 %1 字节，比整个文件（%2 字节）还大").arg(st.comp_size).arg(fileSize))
            .inPart(name);
    if (st.comp_method == ZIP_CM_STORE && st.size != st.comp_size)
        return damaged(QStringLiteral("未压缩存放，声明的大小却不一致（%1 与 %2 字节）").arg(st.size).arg(st.comp_size))
            .inPart(name);
    // Deflate's longest match turns 258 bytes into a little over two bits: 1032 to 1 at most.
    if (st.comp_method == ZIP_CM_DEFLATE && st.size / 1032 > st.comp_size + 1)
        return damaged(QStringLiteral("声明解压后有 %1 字节，%2 字节的压缩数据不可能解出这么多").arg(st.size).arg(st.comp_size))
            .inPart(name);
    const auto mib = [](zip_uint64_t bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1); };
    if (st.size > maxInflatedSize)
        return EngineStatus::error(EngineStatus::TooLarge, QStringLiteral("解压后有 %1 MiB，超过了可处理的上限 %2 MiB")
                                                               .arg(mib(st.size), mib(maxInflatedSize)))
            .inPart(name);
    if (st.size > ratioCheckedFrom && st.size / qMax<zip_uint64_t>(st.comp_size, 1) > maxRatio)
        return EngineStatus::error(EngineStatus::TooLarge,
                                   QStringLiteral("只有 %1 字节的压缩数据，解压后却有 %2 MiB（压缩比超过 %3 比 1），正常文档不会如此")
                                       .arg(st.comp_size)
                                       .arg(mib(st.size))
                                       .arg(maxRatio))
            .inPart(name);
    return EngineStatus::ok();
}

EngineStatus ZipArchive::read(int index, QByteArray *out) const
{
    EngineStatus status = checkSizes(index);
    if (!status)
        return status;
    return readEntry(d->archive, index, false, out).inPart(d->names.at(index));
}

EngineStatus ZipArchive::verify(int index) const
{
    EngineStatus status = checkSizes(index);
    if (status.code == EngineStatus::InvalidArgument || status.code == EngineStatus::CorruptZip)
        return status;
    const QString name = d->names.at(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(d->archive, zip_uint64_t(index), 0, &st) < 0)
        return damaged(QStringLiteral("无法读出"), archiveErrorText(d->archive)).inPart(name);
    // A part of ordinary size is inflated at once, as read() does; a large one (a video, say,
    // which the save only copies) streams through a small buffer, so memory stays bounded.
    if (st.size <= verifiedAtOnceUpTo) {
        QByteArray data;
        return readEntry(d->archive, index, false, &data).inPart(name);
    }
    zip_file_t *file = zip_fopen_index(d->archive, zip_uint64_t(index), 0);
    if (!file)
        return damaged(QStringLiteral("无法解压"), archiveErrorText(d->archive)).inPart(name);
    std::vector<char> buffer(1 << 16);
    zip_uint64_t done = 0;
    zip_int64_t n;
    // libzip compares the CRC-32 when it reaches the end of the data.
    while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0)
        done += zip_uint64_t(n);
    status = EngineStatus::ok();
    if (n < 0)
        status = readFailure(file, QStringLiteral("无法解压"));
    else if (done != st.size)
        status = damaged(dataShort(done, st.size));
    zip_fclose(file);
    return status.inPart(name);
}

EngineStatus ZipArchive::readRaw(int index, QByteArray *out) const
{
    EngineStatus status = checkSizes(index);
    if (status.code == EngineStatus::InvalidArgument || status.code == EngineStatus::CorruptZip)
        return status;
    return readEntry(d->archive, index, true, out).inPart(d->names.at(index));
}

EngineStatus ZipArchive::rewrite(const QVector<Entry> &changes, QByteArray *out, int level) const
{
    if (!isOpen())
        return EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("没有打开的压缩包"));
    WritableArchive writable;
    EngineStatus status = writable.open(d->bytes, 0);
    for (int i = 0; status && i < changes.size(); ++i)
        status = writable.put(changes.at(i), indexOf(changes.at(i).name), level);
    return status ? writable.finish(out) : status;
}

EngineStatus ZipArchive::build(const QVector<Entry> &entries, QByteArray *out, int level)
{
    WritableArchive writable;
    EngineStatus status = writable.open(QByteArray(), ZIP_CREATE | ZIP_TRUNCATE);
    for (int i = 0; status && i < entries.size(); ++i)
        status = writable.put(entries.at(i), -1, level);
    return status ? writable.finish(out) : status;
}
