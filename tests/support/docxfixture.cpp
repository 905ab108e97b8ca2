/*
 * Builds Word packages as zip files for tests. write() starts from the caller's parts, fills in a
 * main part, content types and relationships where they are not given, settles the order of the
 * entries and hands them to libzip. Both the content types and the main part's relationships are
 * worked out from the part names, through one table that knownWordPart() searches. document() and
 * paragraph() produce XML that a caller can pass in as a part or use inside one.
 */
#include "support/docxfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>
#include <QtGlobal>

#include <zip.h>

namespace {

const char wordMain[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

// Ties a part in word/ to the type declared for it in the content types and to the relationship
// that links it from the main part.
struct KnownPart
{
    const char *pattern;      // file name in word/ (a trailing '#' stands for a number)
    const char *contentType;
    const char *relationship; // relationship type from the main part; null when not related
};

// No two patterns fit the same name, so the order of the rows does not affect a lookup. A word/
// part without a row gets no override and no generated relationship; if it ends in .xml, the
// application/xml default applies to it.
const KnownPart knownParts[] = {
    {"styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"},
    {"settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings"},
    {"webSettings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.webSettings+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/webSettings"},
    {"fontTable.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable"},
    {"numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering"},
    {"footnotes.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes"},
    {"endnotes.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes"},
    {"comments.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments"},
    {"header#", "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header"},
    {"footer#", "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer"},
    {"theme/theme#", "application/vnd.openxmlformats-officedocument.theme+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme"},
};

// Returns the row for a full part name, or null when there is none. For word/header2.xml the
// prefix is cut to give header2.xml; removing the stem "header" and the four characters of ".xml"
// leaves "2", which parses as a number, so the header# row matches.
const KnownPart *knownWordPart(const QString &name)
{
    if (!name.startsWith(QLatin1String("word/")) || !name.endsWith(QLatin1String(".xml")))
        return nullptr;
    const QString file = name.mid(5);
    for (const KnownPart &part : knownParts) {
        const QString pattern = QString::fromLatin1(part.pattern);
        if (pattern.endsWith(QLatin1Char('#'))) {
            const QString stem = pattern.chopped(1);
            bool number = false;
            // For header.xml nothing is left between stem and extension, and toInt() rejects an
            // empty string, so an unnumbered header matches no row. The stems contain no dot, so
            // the extension is still there for chopped(4) to remove.
            if (file.startsWith(stem))
                file.mid(stem.size()).chopped(4).toInt(&number);
            if (number)
                return &part;
        } else if (file == pattern) {
            return &part;
        }
    }
    return nullptr;
}

// Replaces angle brackets, ampersands and double quotes with entities that XML also defines, so
// the result fits element text and double-quoted attributes alike.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Declares types by file extension first, then by name for the parts that need their own. An
// extension outside the defaults, such as .jpg, gets no type here, so a caller adding such a part
// has to give its own [Content_Types].xml.
QByteArray contentTypes(const QMap<QString, QByteArray> &parts, const QString &mainPart)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                     "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                     "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                     "<Default Extension=\"gif\" ContentType=\"image/gif\"/>";
    // Does not look in parts: the main part is declared even when leaveOut keeps it from being
    // added.
    xml += "<Override PartName=\"/" + escaped(mainPart) + "\" ContentType=\"" + wordMain + "\"/>";
    for (auto it = parts.constBegin(); it != parts.constEnd(); ++it) {
        const char *type = nullptr;
        if (const KnownPart *known = knownWordPart(it.key()))
            type = known->contentType;
        else if (it.key() == QLatin1String("docProps/core.xml"))
            type = "application/vnd.openxmlformats-package.core-properties+xml";
        else if (it.key() == QLatin1String("docProps/app.xml"))
            type = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
        // The main part has its override already, and a package may not carry two for the same
        // name.
        if (type && it.key() != mainPart)
            xml += "<Override PartName=\"/" + escaped(it.key()) + "\" ContentType=\"" + type + "\"/>";
    }
    return xml + "</Types>";
}

// The ids are fixed for each target, so they stay unique and may have gaps: with app.xml but no
// core.xml the file holds rId1 and rId3.
QByteArray packageRelationships(const QMap<QString, QByteArray> &parts, const QString &mainPart)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                     "Target=\"" + escaped(mainPart) + "\"/>";
    if (parts.contains(QStringLiteral("docProps/core.xml")))
        xml += "<Relationship Id=\"rId2\" "
               "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
               "Target=\"docProps/core.xml\"/>";
    if (parts.contains(QStringLiteral("docProps/app.xml")))
        xml += "<Relationship Id=\"rId3\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
               "Target=\"docProps/app.xml\"/>";
    return xml + "</Relationships>";
}

// Links every part that knownWordPart() recognises. With none it returns a null array, which
// write() takes as a sign to add no relationships part.
QByteArray documentRelationships(const QMap<QString, QByteArray> &parts)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    bool any = false;
    for (auto it = parts.constBegin(); it != parts.constEnd(); ++it) {
        const KnownPart *known = knownWordPart(it.key());
        if (!known)
            continue;
        // Targets are relative to the main part's folder, so the five characters of "word/" are
        // dropped.
        const QString target = it.key().mid(5);
        // word/theme/theme1.xml becomes rId_theme1. Recognised parts have different base names, so
        // the ids do not clash.
        const QString id = QStringLiteral("rId_") + QFileInfo(target).completeBaseName();
        xml += "<Relationship Id=\"" + escaped(id) + "\" Type=\"" + known->relationship + "\" Target=\""
               + escaped(target) + "\"/>";
        any = true;
    }
    return any ? xml + "</Relationships>" : QByteArray();
}

} // namespace

namespace DocxFixture {

// Inserts bodyXml unchanged, so it must be well-formed with its text already escaped. It may use
// the prefixes declared here without declaring them again. The Ignorable attribute names w14, so
// that declaration has to stay with it.
QByteArray document(const QByteArray &bodyXml)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
           "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
           "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
           "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
           "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
           "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
           "mc:Ignorable=\"w14\"><w:body>"
           + bodyXml + "</w:body></w:document>";
}

// Takes plain text and escapes it itself. The space attribute keeps leading and trailing spaces,
// which a reader may otherwise drop.
QByteArray paragraph(const QString &text)
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + escaped(text) + "</w:t></w:r></w:p>";
}

bool write(const QString &path, const QMap<QString, QByteArray> &givenParts, const DocxFixtureOptions &options)
{
    QMap<QString, QByteArray> parts = givenParts;
    // A given part wins over its default. leaveOut holds back defaults only, so a part both given
    // and listed there is still written. Null data adds nothing.
    auto addDefault = [&](const QString &name, const QByteArray &data) {
        if (!parts.contains(name) && !options.leaveOut.contains(name) && !data.isNull())
            parts.insert(name, data);
    };
    addDefault(options.mainPart, document(paragraph(QStringLiteral("Hello world"))));
    addDefault(QStringLiteral("[Content_Types].xml"), contentTypes(parts, options.mainPart));
    addDefault(QStringLiteral("_rels/.rels"), packageRelationships(parts, options.mainPart));
    // The entry name and the targets both assume a main part at word/document.xml; for another one
    // the caller has to give the relationships.
    if (options.mainPart == QLatin1String("word/document.xml"))
        addDefault(QStringLiteral("word/_rels/document.xml.rels"), documentRelationships(parts));

    // Names asked for come first, then the two package-level parts, then the rest in the map's
    // sorted order. Asking for word/document.xml alone puts it ahead of [Content_Types].xml and
    // _rels/.rels. Repeated names and names without a part are skipped.
    QStringList order;
    for (const QString &name : options.order) {
        if (parts.contains(name) && !order.contains(name))
            order.append(name);
    }
    for (const QString &first : {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels")}) {
        if (parts.contains(first) && !order.contains(first))
            order.append(first);
    }
    for (auto it = parts.constBegin(); it != parts.constEnd(); ++it) {
        if (!order.contains(it.key()))
            order.append(it.key());
    }

    // libzip does not create folders, so the target folder has to exist before the archive is
    // written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    int error = 0;
    // Truncating drops the entries of an archive already at this path, so none of them mix with
    // the new ones.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        qWarning("DocxFixture: cannot create %s (libzip error %d)", qPrintable(path), error);
        return false;
    }
    for (const QString &name : order) {
        const QByteArray &data = parts.constFind(name).value();  // lives in `parts` until zip_close
        // The final 0 tells libzip not to free the buffer, which still belongs to the QByteArray.
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            qWarning("DocxFixture: cannot add %s: %s", qPrintable(name), zip_strerror(archive));
            // A successful zip_file_add() takes over the source; after a failed one it is still
            // ours to free.
            if (source)
                zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        const bool stored = options.allStored || options.storedParts.contains(name);
        zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // libzip compresses and writes the entries here, so a full disk shows up only now. A failed
    // close leaves the archive open, so its error can still be read before it is discarded.
    if (zip_close(archive) < 0) {
        qWarning("DocxFixture: cannot write %s: %s", qPrintable(path), zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

} // namespace DocxFixture
