// Writes the fuzz targets' starting inputs, made here rather than taken from real documents:
// small packages covering what the engine reads (runs split across formatting, tables, fields,
// content controls, hyperlinks, tracked changes, markup compatibility, the strict namespace,
// stored entries) into <folder>/session, and their main parts (behind each of the scanner
// target's mode bytes) into <folder>/xml.
// Usage: fuzz_make_seeds <folder>
#include "engine/package/ziparchive.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// The default for mainPart(). package() also uses it for word/styles.xml in every seed, so in the
// strict seed only the main part's w namespace differs.
const char transitional[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char strict[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// The body is pasted in as raw markup, so a caller must pass well-formed XML with its special
// characters already escaped. It may use the prefixes w, r, mc and w14, which are bound on the
// root here. The section properties are added after the body because w:sectPr has to be the last
// child of w:body.
QByteArray mainPart(const QByteArray &body, const char *ns = transitional)
{
    // QByteArray(ns) turns the chain into byte array concatenation; two plain char pointers could
    // not be added.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"" + QByteArray(ns)
           + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
             "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
             "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\"><w:body>"
           + body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

// The text goes in unescaped, which lets seeds pass entities and a CDATA section through it. For
// example, run("wo", "<w:b/>") puts the bold element in a w:rPr before the text, while empty
// properties leave w:rPr out. The xml:space attribute keeps edge blanks significant, as in "
// Alpha" of the stored seed.
QByteArray run(const QByteArray &text, const QByteArray &properties = QByteArray())
{
    return "<w:r>" + (properties.isEmpty() ? QByteArray() : "<w:rPr>" + properties + "</w:rPr>")
           + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Empty runs give an empty w:p, which the table seed uses after its table.
QByteArray paragraph(const QByteArray &runs)
{
    return "<w:p>" + runs + "</w:p>";
}

// The parts refer to each other by name and id: the package relationships lead to
// word/document.xml, whose own relationships lead to styles.xml and the hyperlink target. Renaming
// an entry therefore means changing the content types and the relationship target too. The stored
// flag is handed to all entries alike.
QVector<ZipArchive::Entry> package(const QByteArray &main, bool stored)
{
    // Part names here begin with a slash, while the archive's entry names below do not. The
    // overrides are needed because the xml default would give both Word parts the plain
    // application/xml type.
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
        "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override "
        "PartName=\"/word/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
        "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    // Targets are relative to the folder of the part that owns the relationships, so "styles.xml"
    // means word/styles.xml. The rId2 entry must keep its id, since the w:hyperlink in the
    // fields-links-controls seed refers to it.
    const QByteArray mainRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
        "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
        "Target=\"https://example.org/\" TargetMode=\"External\"/></Relationships>";
    const QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"" + QByteArray(transitional)
                              + "\"><w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                                "</w:style></w:styles>";
    return {{QStringLiteral("[Content_Types].xml"), types, stored},
            {QStringLiteral("_rels/.rels"), rels, stored},
            {QStringLiteral("word/document.xml"), main, stored},
            {QStringLiteral("word/_rels/document.xml.rels"), mainRels, stored},
            {QStringLiteral("word/styles.xml"), styles, stored}};
}

// Replaces a file left by an earlier run. It gives false when the file cannot be opened or fewer
// bytes are accepted than were given.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// Exits with 2 for a wrong argument count, 1 as soon as a folder, package or file fails, and 0
// when everything was written. Files written before a failure stay on disk.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath also makes missing parent folders and succeeds when the folder is already there, so a
    // rerun into the same place works.
    if (!dir.mkpath(QStringLiteral("session")) || !dir.mkpath(QStringLiteral("xml")))
        return 1;

    // Each name becomes a file name, so it must be unique and plain Latin-1. The words "keyword"
    // and "Alpha" recur in different surroundings: in split-runs, "key", "wo", "rd Al" and "pha"
    // only read "keyword Alpha" when joined across four runs. The strict seed writes a Chinese
    // character as a numeric reference, where the plain one has such characters as bytes.
    const struct { const char *name; QByteArray main; bool stored; } seeds[] = {
        {"plain", mainPart(paragraph(run("the keyword and Alpha, then keyword again")) + paragraph(run("中文 keyword 文字"))),
         false},
        {"split-runs", mainPart(paragraph(run("key") + run("wo", "<w:b/>") + run("rd Al") + run("pha", "<w:i/>")
                                          + "<w:r><w:tab/><w:t>x</w:t><w:br/><w:t>keyword</w:t></w:r>")),
         false},
        {"table", mainPart("<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"100\"/></w:tblGrid><w:tr><w:tc><w:tcPr/>"
                           + paragraph(run("keyword in a cell")) + "</w:tc><w:tc>" + paragraph(run("Alpha"))
                           + "</w:tc></w:tr></w:tbl>" + paragraph(QByteArray())),
         false},
        {"fields-links-controls",
         mainPart(paragraph("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE keyword "
                            "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                            + run("keyword") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
                            + "<w:hyperlink r:id=\"rId2\">" + run("key") + run("word") + "</w:hyperlink>"
                            + "<w:sdt><w:sdtPr/><w:sdtContent>" + run("Alpha keyword") + "</w:sdtContent></w:sdt>")),
         false},
        {"tracked-changes",
         mainPart(paragraph("<w:ins w:id=\"1\" w:author=\"a\">" + run("keyword") + "</w:ins><w:del w:id=\"2\" "
                            "w:author=\"a\"><w:r><w:delText>keyword</w:delText></w:r></w:del>" + run("&amp;&lt;"))),
         false},
        {"markup-compatibility",
         mainPart(paragraph("<mc:AlternateContent><mc:Choice Requires=\"w14\">" + run("keyword")
                            + "</mc:Choice><mc:Fallback>" + run("keyword") + "</mc:Fallback></mc:AlternateContent>"
                            + run("<![CDATA[x]]>")) + "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:p>"),
         false},
        {"strict", mainPart(paragraph(run("keyword &#x4E2D; &amp; Alpha")), strict), false},
        {"stored", mainPart(paragraph(run("keyword stored") + run(" Alpha"))), true},
    };
    int written = 0;
    for (const auto &seed : seeds) {
        QByteArray bytes;
        const EngineStatus built = ZipArchive::build(package(seed.main, seed.stored), &bytes);
        if (!built) {
            std::fprintf(stderr, "%s: %s\n", seed.name, built.message().toLocal8Bit().constData());
            return 1;
        }
        const QString name = QString::fromLatin1(seed.name);
        if (!write(dir.filePath(QStringLiteral("session/") + name + QStringLiteral(".docx")), bytes))
            return 1;
        // The scanner target takes the first byte modulo 3 as its mode and scans the rest, so 0, 1
        // and 2 reach each mode once per seed. The modes are chars so that adding one prepends
        // exactly one byte, even the zero byte, which as a string literal would add nothing. The
        // int cast puts the digit in the file name, as in plain-0.xml.
        for (char mode : {'\0', '\1', '\2'}) {
            if (!write(dir.filePath(QStringLiteral("xml/%1-%2.xml").arg(name).arg(int(mode))), mode + seed.main))
                return 1;
        }
        ++written;
    }
    std::printf("%d packages and their parts written to %s\n", written, argv[1]);
    return 0;
}
