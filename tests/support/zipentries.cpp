/*
 * Reads .docx packages for the tests with plain libzip calls, in three shapes: each entry's stored
 * bytes, the main document part, and the XML parts of a whole folder. Each reader opens its
 * archive read-only, takes an entry's size from its zip record, sizes a buffer by it and accepts
 * the entry only when zip_fread returns exactly that many bytes. No state is shared between calls.
 * They differ on failure: one fills in an error text, one returns false, and one leaves out what
 * it cannot read.
 */
#include "support/zipentries.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <zip.h>

QVector<RawEntry> rawEntries(const QString &path, QString *error)
{
    QVector<RawEntry> entries;
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        *error = QStringLiteral("libzip cannot open %1 (error %2)").arg(path).arg(code);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        RawEntry entry;
        entry.name = QString::fromUtf8(st.name);
        entry.method = st.comp_method;
        entry.crc = st.crc;
        entry.compressed.resize(int(st.comp_size));
        // ZIP_FL_COMPRESSED hands back the stored bytes without inflating them, so the count to
        // expect is comp_size, not size. A short read ends the loop: earlier entries are kept and
        // this one is not appended.
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        if (!file || zip_fread(file, entry.compressed.data(), st.comp_size) != zip_int64_t(st.comp_size)) {
            *error = QStringLiteral("cannot read %1 raw").arg(entry.name);
            if (file)
                zip_fclose(file);
            break;
        }
        zip_fclose(file);
        entries.append(entry);
    }
    zip_discard(archive);
    return entries;
}

bool readMainPart(const QString &path, QByteArray *xml, QByteArray *compressed)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return false;
    auto read = [&](const QByteArray &name, QByteArray *out, zip_flags_t flags) {
        zip_stat_t st;
        if (zip_stat(archive, name.constData(), 0, &st) != 0)
            return false;
        zip_file_t *file = zip_fopen(archive, name.constData(), flags);
        if (!file)
            return false;
        // An entry of 1000 bytes deflated to 300 needs a 300-byte buffer in raw mode and a
        // 1000-byte one otherwise.
        const zip_uint64_t size = (flags & ZIP_FL_COMPRESSED) ? st.comp_size : st.size;
        out->resize(int(size));
        const zip_int64_t got = zip_fread(file, out->data(), size);
        zip_fclose(file);
        return got == zip_int64_t(size);
    };
    QByteArray rels;
    QByteArray target;
    if (read("_rels/.rels", &rels, 0)) {
        const QRegularExpression relation(QStringLiteral("<Relationship\\b[^>]*>"));
        auto it = relation.globalMatch(QString::fromUtf8(rels));
        while (it.hasNext()) {
            const QString tag = it.next().captured();
            if (!tag.contains(QRegularExpression(QStringLiteral("Type=\"[^\"]*/officeDocument\""))))
                continue;
            target = QRegularExpression(QStringLiteral("Target=\"([^\"]*)\"")).match(tag).captured(1).toUtf8();
            // A target may be written from the package root: /word/document.xml becomes
            // word/document.xml, the way zip entries are named. The loop runs on, so a later
            // matching relationship would replace this one.
            while (target.startsWith('/'))
                target.remove(0, 1);
        }
    }
    bool ok = !target.isEmpty() && read(target, xml, 0);
    if (ok && compressed)
        ok = read(target, compressed, ZIP_FL_COMPRESSED);
    zip_close(archive);
    return ok;
}

QVector<CorpusPart> corpusParts(const QString &dir)
{
    QVector<CorpusPart> parts;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        int error = 0;
        zip_t *archive = zip_open(QFile::encodeName(dir + QLatin1Char('/') + file).constData(), ZIP_RDONLY, &error);
        if (!archive)
            continue;
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            // libzip marks in st.valid which fields it filled in; without ZIP_STAT_SIZE the size
            // used below would mean nothing.
            if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                continue;
            const QString name = QString::fromUtf8(st.name);
            if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
                && !name.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive))
                continue;
            // Tested before the buffer is allocated; exactly 64 MiB, 67108864 bytes, still passes.
            if (st.size > 64u * 1024 * 1024)
                continue;
            QByteArray xml(int(st.size), Qt::Uninitialized);
            zip_file_t *entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
            const bool read = entry && zip_fread(entry, xml.data(), st.size) == zip_int64_t(st.size);
            if (entry)
                zip_fclose(entry);
            if (read)
                parts.push_back({file + QLatin1Char('/') + name, xml});
        }
        zip_discard(archive);
    }
    return parts;
}
