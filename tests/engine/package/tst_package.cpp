#include "engine/package/package.h"
#include "engine/package/ziparchive.h"

#include "support/corpus.h"
#include "support/docxfixture.h"
#include "support/statuswords.h"
#include "support/zipentries.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using Parts = QMap<QString, QByteArray>;
Q_DECLARE_METATYPE(Parts)
Q_DECLARE_METATYPE(EngineStatus::Code)
Q_DECLARE_METATYPE(XmlError)

namespace {

const char wordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char relsNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char typesNs[] = "http://schemas.openxmlformats.org/package/2006/content-types";
const char officeDocumentRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char wordMainType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char marker[] = "VELQORMARK";

// What must not change when a file is refused or left alone.
struct FileState
{
    QByteArray sha;
    QDateTime modified;
    QFile::Permissions permissions;
    bool operator==(const FileState &o) const
    {
        return sha == o.sha && modified == o.modified && permissions == o.permissions;
    }
};

FileState stateOf(const QString &path)
{
    QFile f(path);
    FileState state;
    if (f.open(QIODevice::ReadOnly))
        state.sha = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    const QFileInfo info(path);
    state.modified = info.lastModified();
    state.permissions = info.permissions();
    return state;
}

QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString corpusPath(const QString &name)
{
    return QDir(corpusDir()).filePath(name);
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

// The size `data` deflates to at `level`, as a new archive's only entry.
int deflatedSize(const QByteArray &data, int level)
{
    QByteArray archive;
    ZipArchive zip;
    QByteArray raw;
    if (!ZipArchive::build({{QStringLiteral("part.xml"), data, false}}, &archive, level) || !zip.open(archive)
        || !zip.readRaw(0, &raw))
        return -1;
    return raw.size();
}

// A paragraph holding the marker, put first in the body with the body's own prefix, so a reader
// of the saved file shows whether it read the changed main part.
QByteArray withMarker(const QByteArray &mainXml, const QString &text = QString::fromLatin1(marker))
{
    static const QRegularExpression body(QStringLiteral("<(?:([A-Za-z_][\\w.-]*):)?body(?:\\s[^>]*)?>"));
    const QRegularExpressionMatch match = body.match(QString::fromLatin1(mainXml));
    if (!match.hasMatch())
        return QByteArray();
    const QByteArray p = match.captured(1).isEmpty() ? QByteArray() : match.captured(1).toLatin1() + ':';
    const QByteArray paragraph = "<" + p + "p><" + p + "r><" + p + "t>" + text.toUtf8() + "</" + p + "t></" + p
                                 + "r></" + p + "p>";
    QByteArray result = mainXml;
    result.insert(match.capturedEnd(), paragraph);
    return result;
}

// Runs LibreOffice once over all `files` and returns each one's plain text (empty when it
// produced none).
QMap<QString, QString> libreOfficeText(const QStringList &files, const QString &outDir, QString *error)
{
    QMap<QString, QString> texts;
    QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/velqor-lo-profile-XXXXXX"));
    QProcess soffice;
    QStringList args = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                        QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("txt:Text"),
                        QStringLiteral("--outdir"), outDir};
    args += files;
    soffice.start(QStringLiteral("soffice"), args);
    if (!soffice.waitForStarted(10000) || !soffice.waitForFinished(240000)) {
        *error = QStringLiteral("soffice did not run: ") + soffice.errorString();
        soffice.kill();
        return texts;
    }
    for (const QString &file : files) {
        QFile txt(QDir(outDir).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".txt")));
        texts.insert(file, txt.open(QIODevice::ReadOnly) ? QString::fromUtf8(txt.readAll()) : QString());
    }
    return texts;
}

// The main part the corpus manifest names for each file ("main part=..." in its notes), where it
// is not word/document.xml.
QHash<QString, QString> manifestMainParts()
{
    QHash<QString, QString> parts;
    QFile manifest(corpusPath(QStringLiteral("MANIFEST.tsv")));
    if (!manifest.open(QIODevice::ReadOnly))
        return parts;
    static const QRegularExpression mainPart(QStringLiteral("main part=([^;]+);"));
    while (!manifest.atEnd()) {
        const QStringList columns = QString::fromUtf8(manifest.readLine()).split(QLatin1Char('\t'));
        if (columns.size() < 6)
            continue;
        const QRegularExpressionMatch match = mainPart.match(columns.at(5));
        if (match.hasMatch())
            parts.insert(columns.at(0), match.captured(1).trimmed());
    }
    return parts;
}

QByteArray relsWith(const QByteArray &relationships, const QByteArray &rootAttributes = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + QByteArray(relsNs) + "\""
           + rootAttributes + ">" + relationships + "</Relationships>";
}

QByteArray officeDocumentTo(const QByteArray &target, const char *type = officeDocumentRel)
{
    return relsWith("<Relationship Id=\"rId1\" Type=\"" + QByteArray(type) + "\" Target=\"" + target + "\"/>");
}

QByteArray typesWith(const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"" + QByteArray(typesNs) + "\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" + entries + "</Types>";
}

QByteArray utf16WithBom(const QByteArray &latin1)
{
    const QString text = QString::fromLatin1(latin1);
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray settingsWith(const QByteArray &content, const QByteArray &prefix = "w", const char *ns = wordNs)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + prefix + ":settings xmlns:" + prefix + "=\"" + QByteArray(ns)
           + "\">" + content + "</" + prefix + ":settings>";
}

QByteArray protection(const QByteArray &edit, const QByteArray &enforcement)
{
    return "<w:documentProtection w:edit=\"" + edit + "\" w:enforcement=\"" + enforcement + "\"/>";
}

// What every refusal of Package::open holds: the action and the file as given, the file named
// once in the sentence, and no library's English inside it.
void checkOpenRefusal(const EngineStatus &status, const QString &path)
{
    QCOMPARE(status.action, EngineStatus::Action::Open);
    QCOMPARE(status.file, path);
    const QString message = status.message();
    QVERIFY2(message.count(QFileInfo(path).fileName()) == 1, qPrintable(message));
    QVERIFY2(leakedLibraryWords(status).isEmpty(), qPrintable(message + QStringLiteral(" / ") + status.libraryReason));
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void refusesCorpusFiles_data();
    void refusesCorpusFiles();
    void refusesNonPackages_data();
    void refusesNonPackages();
    void refusesBadInput_data();
    void refusesBadInput();
    void namesDamagedPart_data();
    void namesDamagedPart();

    void opensCorpusFiles_data();
    void opensCorpusFiles();
    void findsMainPart_data();
    void findsMainPart();
    void readPartChecksCrc();

    void saveKeepsOtherEntries_data();
    void saveKeepsOtherEntries();
    void saveWithoutChangesWritesNothing();
    void saveRefusesReadOnly_data();
    void saveRefusesReadOnly();
    void saveWriteErrorLeavesOriginal();
    void saveThroughSymlinkKeepsLink();
    void saveAsNewPath();
    void blankPackage();
    void libreOfficeReadsSavedFiles();

private:
    QTemporaryDir work;
    QString fixture(const QString &name, const Parts &parts = {}, const DocxFixtureOptions &options = {});
};

QString TestPackage::fixture(const QString &name, const Parts &parts, const DocxFixtureOptions &options)
{
    const QString path = work.filePath(QStringLiteral("fixtures/") + name);
    if (!DocxFixture::write(path, parts, options))
        return QString();
    return path;
}

void TestPackage::initTestCase()
{
    QVERIFY(work.isValid());
}

// Every broken or odd corpus file: its code, the part at fault, what the user is told of it, and
// the file byte for byte as it was.
void TestPackage::refusesCorpusFiles_data()
{
    if (corpusDir().isEmpty())
        QSKIP("the shared corpus (../shared/corpus) is not there");
    QTest::addColumn<QString>("file");
    QTest::addColumn<EngineStatus::Code>("code");
    QTest::addColumn<QString>("part");    // the part named at fault; empty: none
    QTest::addColumn<QString>("detail");  // what the fault must tell (the edit allowed, the format); empty: nothing

    struct Row { const char *tag; const char *file; EngineStatus::Code code; const char *part; const char *detail; };
    const Row rows[] = {
        {"truncated-no-directory", "poi-truncated62886.docx", EngineStatus::CorruptZip, "", ""},
        {"truncated-763-bytes", "tika-testWORD_truncated.docx", EngineStatus::CorruptZip, "", ""},
        {"corrupt-directory", "poi-clusterfuzz-testcase-minimized-POIXWPFFuzzer-6442791109263360.docx",
         EngineStatus::CorruptZip, "", ""},
        {"encrypted-poi", "poi-bug53475-password-is-pass.docx", EngineStatus::Encrypted, "", ""},
        {"encrypted-tika", "tika-testWORD_protected_passtika.docx", EngineStatus::Encrypted, "", ""},
        {"theme-package", "poi-stress025.docx", EngineStatus::NoMainDocument, "theme/theme/themeManager.xml",
         "themeManager"},
        {"protected-read-only", "poi-documentProtection_readonly_no_password.docx", EngineStatus::ProtectedDocument,
         "", "只读"},
        {"protected-comments", "poi-stress004.docx", EngineStatus::ProtectedDocument, "", "批注"},
        {"protected-forms", "wex-test07.docx", EngineStatus::ProtectedDocument, "", "窗体"},
        {"signed-poi", "poi-xmldsign-signed.docx", EngineStatus::SignedDocument, "", ""},
        {"signed-tika", "tika-testWORD_signed.docx", EngineStatus::SignedDocument, "", ""},
        {"word-2003-xml", "tika-testWORDML_tableInsideParagraph.doc", EngineStatus::LegacyFormat, "", "Word 2003 XML"},
        {"wordperfect", "tika-testWordPerfect_42.doc", EngineStatus::LegacyFormat, "", ""},
        {"word-2", "poi-word2.doc", EngineStatus::LegacyFormat, "", "Word 2.0"},
        {"ole-bad-header", "wex-badfile-01-bad-header.doc", EngineStatus::LegacyFormat, "", "OLE"},
    };
    QSet<QString> listed;
    for (const Row &row : rows) {
        QTest::newRow(row.tag) << QString::fromLatin1(row.file) << row.code << QString::fromLatin1(row.part)
                               << QString::fromUtf8(row.detail);
        listed.insert(QString::fromLatin1(row.file));
    }
    // Every other .doc but the one that is really a .docx is a legacy binary.
    for (const QString &file : QDir(corpusDir()).entryList({QStringLiteral("*.doc")}, QDir::Files, QDir::Name)) {
        if (listed.contains(file) || file == QLatin1String("unstr-eng_spa_mult.doc"))
            continue;
        QTest::newRow(qPrintable(QStringLiteral("legacy-") + file)) << file << EngineStatus::LegacyFormat << QString()
                                                                     << QStringLiteral("旧版 Word 二进制文档");
    }
}

void TestPackage::refusesCorpusFiles()
{
    QFETCH(QString, file);
    QFETCH(EngineStatus::Code, code);
    QFETCH(QString, part);
    QFETCH(QString, detail);
    const QString path = corpusPath(file);
    const FileState before = stateOf(path);
    QVERIFY2(!before.sha.isEmpty(), qPrintable(path));

    Package package;
    const EngineStatus status = Package::open(path, &package);
    QVERIFY2(status.code == code, qPrintable(status.message()));
    QCOMPARE(status.part, part);
    QVERIFY2(status.fault.contains(detail), qPrintable(status.fault));
    checkOpenRefusal(status, path);
    QVERIFY(package.mainPartName().isEmpty());
    QVERIFY(package.partNames().isEmpty());
    QVERIFY(stateOf(path) == before);
}

void TestPackage::refusesNonPackages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // null: no file at all
    QTest::addColumn<EngineStatus::Code>("code");
    QTest::addColumn<QString>("detail");  // what the fault must tell (the format found); empty: nothing
    QTest::addColumn<QString>("part");    // the entry named at fault; empty: none

    QByteArray zip;
    {
        const QString path = fixture(QStringLiteral("whole.docx"));
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            zip = f.readAll();
    }
    QTest::newRow("missing") << QStringLiteral("missing.docx") << QByteArray() << EngineStatus::FileMissing
                             << QString() << QString();
    QTest::newRow("empty") << QStringLiteral("empty.docx") << QByteArray("") << EngineStatus::EmptyFile
                           << QString() << QString();
    QTest::newRow("text") << QStringLiteral("notes.docx") << QByteArray("just some text\n") << EngineStatus::NotZip
                          << QString() << QString();
    QTest::newRow("pdf") << QStringLiteral("paper.docx") << QByteArray("%PDF-1.7\n%\xE2\xE3") << EngineStatus::NotZip
                         << QStringLiteral("PDF") << QString();
    QTest::newRow("rtf") << QStringLiteral("letter.docx") << QByteArray("{\\rtf1\\ansi Hello}") << EngineStatus::LegacyFormat
                         << QStringLiteral("RTF") << QString();
    QTest::newRow("wordperfect") << QStringLiteral("old.docx") << QByteArray("\xFFWPC\x10\x00\x00\x00\x01\x0A")
                                 << EngineStatus::LegacyFormat << QStringLiteral("WordPerfect") << QString();
    QTest::newRow("word-html") << QStringLiteral("page.docx")
                               << QByteArray("<html xmlns:w=\"urn:schemas-microsoft-com:office:word\"><body>x</body></html>")
                               << EngineStatus::LegacyFormat << QStringLiteral("HTML") << QString();
    QTest::newRow("unknown-named-doc") << QStringLiteral("old.doc") << QByteArray("\x01\x02\x03 unknown")
                                       << EngineStatus::LegacyFormat << QString() << QString();
    QTest::newRow("zip-cut-in-half") << QStringLiteral("half.docx") << zip.left(zip.size() / 2) << EngineStatus::CorruptZip
                                     << QString() << QString();
    QByteArray damagedDirectory = zip;
    const int directory = damagedDirectory.lastIndexOf("PK\x01\x02");
    if (directory > 0)
        damagedDirectory[directory + 2] = 'X';
    QTest::newRow("zip-damaged-directory") << QStringLiteral("damaged.docx") << damagedDirectory
                                           << EngineStatus::CorruptZip << QString() << QString();
    QByteArray badOffset = zip;
    const int record = badOffset.indexOf("PK\x01\x02", badOffset.indexOf("PK\x01\x02") + 4);
    if (record > 0)
        badOffset.replace(record + 42, 4, QByteArray("\xF0\xFF\xFF\x0F", 4));
    QTest::newRow("zip-entry-past-end") << QStringLiteral("offset.docx") << badOffset << EngineStatus::CorruptZip
                                        << QString() << QStringLiteral("_rels/.rels");
    // Only the local header says where an entry's data starts; one whose data would start past the
    // end is found on open, not when a save tries to copy the entry.
    QByteArray badLocal = zip;
    const int local = badLocal.lastIndexOf("PK\x03\x04");  // the main part: open() does not read it
    if (local > 0)
        badLocal.replace(local + 28, 2, QByteArray("\xFF\xFF", 2));
    QTest::newRow("zip-local-header-past-end") << QStringLiteral("local.docx") << badLocal << EngineStatus::CorruptZip
                                               << QString() << QStringLiteral("word/document.xml");
}

// Files that are not a zip, or not a whole one: refused on their first bytes, left as they are.
void TestPackage::refusesNonPackages()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(EngineStatus::Code, code);
    QFETCH(QString, detail);
    QFETCH(QString, part);
    const QString folder = work.filePath(QStringLiteral("raw"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    if (!bytes.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    const FileState before = stateOf(path);
    Package package;
    const EngineStatus status = Package::open(path, &package);
    QVERIFY2(status.code == code, qPrintable(status.message()));
    QCOMPARE(status.part, part);
    QVERIFY2(status.fault.contains(detail), qPrintable(status.fault));
    checkOpenRefusal(status, path);
    QVERIFY(stateOf(path) == before);
    QCOMPARE(QFileInfo::exists(path), !bytes.isNull());

    const EngineStatus folderStatus = Package::open(folder, &package);
    QCOMPARE(folderStatus.code, EngineStatus::FileUnreadable);
}

void TestPackage::refusesBadInput_data()
{
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<QStringList>("leaveOut");
    QTest::addColumn<EngineStatus::Code>("code");
    QTest::addColumn<QString>("part");        // the part named at fault; empty: none
    QTest::addColumn<XmlError>("xmlError");
    QTest::addColumn<QString>("detail");      // what the fault must tell; empty: nothing

    const QString main = QStringLiteral("word/document.xml");
    const QString rels = QStringLiteral("_rels/.rels");
    const QString types = QStringLiteral("[Content_Types].xml");
    const QString settings = QStringLiteral("word/settings.xml");

    const XmlError none = XmlError::None;
    QTest::newRow("no-content-types") << Parts() << QStringList{types} << EngineStatus::NoMainDocument << types
                                      << none << QString();
    QTest::newRow("no-package-relationships") << Parts() << QStringList{rels} << EngineStatus::NoMainDocument << rels
                                              << none << QString();
    QTest::newRow("no-office-document-relationship")
        << Parts{{rels, relsWith("")}} << QStringList() << EngineStatus::NoMainDocument << QString() << none
        << QString();
    QTest::newRow("main-part-missing") << Parts{{rels, officeDocumentTo("word/missing.xml")}} << QStringList()
                                       << EngineStatus::NoMainDocument << QStringLiteral("word/missing.xml") << none
                                       << QString();
    QTest::newRow("main-part-not-word")
        << Parts{{types, typesWith("<Override PartName=\"/word/document.xml\" "
                                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>")}}
        << QStringList() << EngineStatus::NoMainDocument << main << none << QStringLiteral("spreadsheetml");
    QTest::newRow("main-part-plain-xml") << Parts{{types, typesWith("")}} << QStringList()
                                         << EngineStatus::NoMainDocument << main << none
                                         << QStringLiteral("application/xml");
    QTest::newRow("rels-not-xml") << Parts{{rels, "<Relationships"}} << QStringList() << EngineStatus::MalformedXml
                                  << rels << XmlError::BadStartTag << QString();
    QTest::newRow("rels-wrong-namespace")
        << Parts{{rels, "<Relationships xmlns=\"urn:other\"><Relationship Id=\"r\" Type=\"" + QByteArray(officeDocumentRel)
                            + "\" Target=\"word/document.xml\"/></Relationships>"}}
        << QStringList() << EngineStatus::MalformedXml << rels << XmlError::WrongRoot << QStringLiteral("Relationships");
    // An entity declared in the DTD must never be expanded, let alone fetched.
    QTest::newRow("rels-with-dtd")
        << Parts{{rels, "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY t SYSTEM \"file:///etc/passwd\">]>"
                        "<Relationships xmlns=\"" + QByteArray(relsNs) + "\"><Relationship Id=\"r\" Type=\""
                            + QByteArray(officeDocumentRel) + "\" Target=\"word/&t;\"/></Relationships>"}}
        << QStringList() << EngineStatus::MalformedXml << rels << XmlError::Doctype << QString();
    QTest::newRow("content-types-not-xml") << Parts{{types, "<Types><Default"}} << QStringList()
                                           << EngineStatus::MalformedXml << types << XmlError::BadStartTag << QString();
    QTest::newRow("settings-not-xml") << Parts{{settings, "<w:settings"}} << QStringList() << EngineStatus::MalformedXml
                                      << settings << XmlError::BadStartTag << QString();

    const struct { const char *tag; QByteArray settings; const char *reason; } protections[] = {
        {"protected-read-only-1", settingsWith(protection("readOnly", "1")), "只读"},
        {"protected-enforcement-true", settingsWith(protection("readOnly", "true")), "只读"},
        {"protected-enforcement-on", settingsWith(protection("comments", "on")), "批注"},
        {"protected-tracked-changes", settingsWith(protection("trackedChanges", "1")), "修订"},
        {"protected-forms", settingsWith(protection("forms", "1")), "窗体"},
        {"protected-other-prefix",
         settingsWith("<x:documentProtection x:edit=\"readOnly\" x:enforcement=\"1\"/>", "x"), "只读"},
        {"protected-strict",
         settingsWith("<w:documentProtection w:edit=\"readOnly\" w:enforcement=\"true\"/>", "w",
                      "http://purl.oclc.org/ooxml/wordprocessingml/main"),
         "只读"},
        {"write-password",
         settingsWith("<w:writeProtection w:cryptProviderType=\"rsaAES\" w:hashValue=\"abc=\" w:saltValue=\"x=\"/>"),
         "密码"},
    };
    for (const auto &row : protections)
        QTest::newRow(row.tag) << Parts{{settings, row.settings}} << QStringList() << EngineStatus::ProtectedDocument
                               << QString() << none << QString::fromUtf8(row.reason);

    const QByteArray originRel = relsWith(
        "<Relationship Id=\"rId1\" Type=\"" + QByteArray(officeDocumentRel) + "\" Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin\" "
        "Target=\"_xmlsignatures/origin.sigs\"/>");
    const QByteArray signatureRel = relsWith(
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/signature\" "
        "Target=\"sig1.xml\"/>");
    QTest::newRow("signed") << Parts{{rels, originRel},
                                     {QStringLiteral("_xmlsignatures/origin.sigs"), QByteArray("")},
                                     {QStringLiteral("_xmlsignatures/_rels/origin.sigs.rels"), signatureRel},
                                     {QStringLiteral("_xmlsignatures/sig1.xml"), QByteArray("<Signature/>")}}
                            << QStringList() << EngineStatus::SignedDocument << QString() << none << QString();
}

// Packages that are broken or that Word would not let a user change, built to show one rule each.
void TestPackage::refusesBadInput()
{
    QFETCH(Parts, parts);
    QFETCH(QStringList, leaveOut);
    QFETCH(EngineStatus::Code, code);
    QFETCH(QString, part);
    QFETCH(XmlError, xmlError);
    QFETCH(QString, detail);
    DocxFixtureOptions options;
    options.leaveOut = leaveOut;
    const QString path = fixture(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".docx"), parts, options);
    QVERIFY(!path.isEmpty());
    const FileState before = stateOf(path);

    Package package;
    const EngineStatus status = Package::open(path, &package);
    QVERIFY2(status.code == code, qPrintable(status.message()));
    QCOMPARE(status.part, part);
    QVERIFY2(status.xmlError == xmlError, qPrintable(status.message()));
    QVERIFY2(status.fault.contains(detail), qPrintable(status.fault));
    if (code == EngineStatus::MalformedXml && xmlError != XmlError::WrongRoot)
        QVERIFY2(!status.libraryReason.isEmpty() || xmlError == XmlError::Doctype, qPrintable(status.message()));
    checkOpenRefusal(status, path);
    QVERIFY(package.mainPartName().isEmpty());
    QVERIFY(stateOf(path) == before);
}

void TestPackage::namesDamagedPart_data()
{
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<QByteArray>("damage");  // the first byte of this text is flipped in the file; empty: none
    QTest::addColumn<EngineStatus::Code>("code");
    QTest::addColumn<QString>("part");
    QTest::addColumn<qint64>("offset");      // in the part; -1: not known
    QTest::addColumn<int>("line");           // 0: not known
    QTest::addColumn<XmlError>("xmlError");

    const QString rels = QStringLiteral("_rels/.rels");
    const QString types = QStringLiteral("[Content_Types].xml");
    const QByteArray goodRels = officeDocumentTo("word/document.xml");
    const QByteArray target = "Target=\"word/document.xml\"";
    QTest::newRow("corrupt-entry") << Parts{{rels, goodRels}} << target << EngineStatus::CorruptZip << rels
                                   << qint64(-1) << 0 << XmlError::None;
    const QByteArray mismatched = "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"" + QByteArray(relsNs) + "\">\n"
                                  "<Relationship Id=\"r\" Type=\"" + QByteArray(officeDocumentRel) + "\" " + target
                                  + "></Relation>\n</Relationships>";
    QTest::newRow("malformed-part") << Parts{{rels, mismatched}} << QByteArray() << EngineStatus::MalformedXml << rels
                                    << qint64(mismatched.indexOf("</Relation>") + 2) << 3 << XmlError::TagMismatch;
    // pugixml counts in the UTF-8 it converts UTF-16 to: not a place in the part, so none is given.
    QTest::newRow("malformed-utf16-part")
        << Parts{{rels, utf16WithBom(QByteArray(mismatched).replace("?>", " encoding=\"UTF-16\"?>"))}} << QByteArray()
        << EngineStatus::MalformedXml << rels << qint64(-1) << 0 << XmlError::TagMismatch;
    const QByteArray wrongRoot = "<?xml version=\"1.0\"?>\n\n<Typez xmlns=\"" + QByteArray(typesNs) + "\"/>";
    QTest::newRow("wrong-root-content-types") << Parts{{types, wrongRoot}} << QByteArray() << EngineStatus::MalformedXml
                                              << types << qint64(wrongRoot.indexOf("<Typez")) << 3 << XmlError::WrongRoot;
    // 17 MiB of spaces deflate over 1000 to 1: past what a real part comes near.
    QByteArray padded = typesWith("");
    padded.insert(padded.indexOf("</Types>"), QByteArray(17 << 20, ' '));
    QTest::newRow("too-large-part") << Parts{{types, padded}} << QByteArray() << EngineStatus::TooLarge << types
                                    << qint64(-1) << 0 << XmlError::None;
}

// A damaged package part is named in the status with where in it the fault lies, and the
// sentence built from it names the file once and carries no library's English (an open once
// read "无法打开“a.docx”：主文档部件无法读取。XML 格式错误…" and the window named the file again).
void TestPackage::namesDamagedPart()
{
    QFETCH(Parts, parts);
    QFETCH(QByteArray, damage);
    QFETCH(EngineStatus::Code, code);
    QFETCH(QString, part);
    QFETCH(qint64, offset);
    QFETCH(int, line);
    QFETCH(XmlError, xmlError);
    DocxFixtureOptions options;
    if (!damage.isEmpty())
        options.storedParts = {part};  // its bytes stand in the file as they are
    const QString path = fixture(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".docx"), parts, options);
    QVERIFY(!path.isEmpty());
    if (!damage.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const int at = bytes.indexOf(damage);
        QVERIFY(at > 0);
        bytes[at] = char(bytes.at(at) ^ 0x20);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    Package package;
    const EngineStatus status = Package::open(path, &package);
    QVERIFY2(status.code == code, qPrintable(status.message()));
    QCOMPARE(status.part, part);
    QCOMPARE(status.offset, offset);
    QCOMPARE(status.line, line);
    QVERIFY2(status.xmlError == xmlError, qPrintable(status.message()));
    QVERIFY(!status.fault.isEmpty());
    if (code != EngineStatus::TooLarge && xmlError != XmlError::WrongRoot)
        QVERIFY2(!status.libraryReason.isEmpty(), qPrintable(status.message()));
    QVERIFY2(status.message().contains(part), qPrintable(status.message()));
    checkOpenRefusal(status, path);
}

void TestPackage::opensCorpusFiles_data()
{
    if (corpusDir().isEmpty())
        QSKIP("the shared corpus (../shared/corpus) is not there");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("mainPart");

    const QSet<QString> refused = {
        QStringLiteral("poi-truncated62886.docx"), QStringLiteral("tika-testWORD_truncated.docx"),
        QStringLiteral("poi-clusterfuzz-testcase-minimized-POIXWPFFuzzer-6442791109263360.docx"),
        QStringLiteral("poi-bug53475-password-is-pass.docx"), QStringLiteral("tika-testWORD_protected_passtika.docx"),
        QStringLiteral("poi-stress025.docx"), QStringLiteral("poi-documentProtection_readonly_no_password.docx"),
        QStringLiteral("poi-stress004.docx"), QStringLiteral("wex-test07.docx"),
        QStringLiteral("poi-xmldsign-signed.docx"), QStringLiteral("tika-testWORD_signed.docx"),
    };
    const QHash<QString, QString> named = manifestMainParts();
    QStringList files = QDir(corpusDir()).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
    files.append(QStringLiteral("unstr-eng_spa_mult.doc"));  // a .docx under a .doc name
    for (const QString &file : files) {
        if (refused.contains(file))
            continue;
        QTest::newRow(qPrintable(file)) << file << named.value(file, QStringLiteral("word/document.xml"));
    }
    // The manifest's own word for the odd ones, checked here so a change to it is noticed.
    QCOMPARE(named.value(QStringLiteral("d2p-renamed_document_xml.docx")), QStringLiteral("word/blah_blah.xml"));
    QCOMPARE(named.value(QStringLiteral("docxrs-indent.docx")), QStringLiteral("word/document2.xml"));
    QCOMPARE(named.value(QStringLiteral("docx4j-HelloWordOnline.docx")), QStringLiteral("word/document22.xml"));
}

// Every readable corpus document opens, names the main part its manifest gives, reads it, and is
// left exactly as it was.
void TestPackage::opensCorpusFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, mainPart);
    const QString path = corpusPath(file);
    const FileState before = stateOf(path);

    Package package;
    const EngineStatus status = Package::open(path, &package);
    QVERIFY2(status, qPrintable(status.message()));
    QCOMPARE(package.mainPartName(), mainPart);
    QCOMPARE(package.path(), QFileInfo(path).absoluteFilePath());
    QVERIFY(package.partNames().contains(mainPart));

    QByteArray xml;
    const EngineStatus read = package.readPart(mainPart, &xml);
    QVERIFY2(read, qPrintable(read.message()));
    const QByteArray start = xml.left(64).trimmed();
    QVERIFY2(start.startsWith('<') || start.startsWith("\xEF\xBB\xBF"), start.constData());
    QVERIFY(xml.contains("document"));
    QVERIFY(stateOf(path) == before);
}

void TestPackage::findsMainPart_data()
{
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<QString>("mainPart");

    const QString rels = QStringLiteral("_rels/.rels");
    const QString types = QStringLiteral("[Content_Types].xml");
    const QByteArray body = DocxFixture::document(DocxFixture::paragraph(QStringLiteral("x")));
    auto overrideFor = [](const QByteArray &part, const QByteArray &type = wordMainType) {
        return "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
    };

    QTest::newRow("absolute-target") << Parts{{rels, officeDocumentTo("/word/document.xml")}}
                                     << QStringLiteral("word/document.xml");
    QTest::newRow("dot-segments") << Parts{{rels, officeDocumentTo("./word/../word/document.xml")}}
                                  << QStringLiteral("word/document.xml");
    // Part names compare without regard to case: the target, the override and the entry differ.
    QTest::newRow("case-differs") << Parts{{rels, officeDocumentTo("Word/Document.XML")},
                                           {types, typesWith(overrideFor("/WORD/document.xml"))}}
                                  << QStringLiteral("word/document.xml");
    QTest::newRow("renamed-main") << Parts{{rels, officeDocumentTo("word/body.xml")},
                                           {types, typesWith(overrideFor("/word/body.xml"))},
                                           {QStringLiteral("word/body.xml"), body}}
                                  << QStringLiteral("word/body.xml");
    QTest::newRow("type-by-default-extension")
        << Parts{{rels, officeDocumentTo("word/main.wml")},
                 {types, typesWith("<Default Extension=\"WML\" ContentType=\"" + QByteArray(wordMainType) + "\"/>")},
                 {QStringLiteral("word/main.wml"), body}}
        << QStringLiteral("word/main.wml");
    QTest::newRow("percent-encoded-target") << Parts{{rels, officeDocumentTo("word/my%20doc.xml")},
                                                     {types, typesWith(overrideFor("/word/my%20doc.xml"))},
                                                     {QStringLiteral("word/my doc.xml"), body}}
                                            << QStringLiteral("word/my doc.xml");
    QTest::newRow("strict-relationship")
        << Parts{{rels, officeDocumentTo("word/document.xml", "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument")}}
        << QStringLiteral("word/document.xml");
    QTest::newRow("template") << Parts{{types, typesWith(overrideFor("/word/document.xml",
                                                                     "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"))}}
                              << QStringLiteral("word/document.xml");
    QTest::newRow("macro-enabled") << Parts{{types, typesWith(overrideFor("/word/document.xml",
                                                                          "application/vnd.ms-word.document.macroEnabled.main+xml"))}}
                                   << QStringLiteral("word/document.xml");
    QTest::newRow("prefixed-relationships")
        << Parts{{rels, "<?xml version=\"1.0\"?><p:Relationships xmlns:p=\"" + QByteArray(relsNs) + "\">"
                        "<p:Relationship Id=\"r1\" Type=\"" + QByteArray(officeDocumentRel) + "\" Target=\"word/document.xml\"/>"
                        "</p:Relationships>"}}
        << QStringLiteral("word/document.xml");
    QTest::newRow("bom-in-relationships") << Parts{{rels, "\xEF\xBB\xBF" + officeDocumentTo("word/document.xml")}}
                                          << QStringLiteral("word/document.xml");
    QTest::newRow("utf16-content-types")
        << Parts{{types, utf16WithBom(typesWith(overrideFor("/word/document.xml")).replace("UTF-8", "UTF-16"))}}
        << QStringLiteral("word/document.xml");
    // A first officeDocument relationship to a part that is not there does not hide a good one.
    QTest::newRow("second-relationship")
        << Parts{{rels, relsWith("<Relationship Id=\"a\" Type=\"" + QByteArray(officeDocumentRel) + "\" Target=\"word/gone.xml\"/>"
                                 "<Relationship Id=\"b\" Type=\"" + QByteArray(officeDocumentRel) + "\" Target=\"word/document.xml\"/>")}}
        << QStringLiteral("word/document.xml");
    QTest::newRow("protection-not-enforced")
        << Parts{{QStringLiteral("word/settings.xml"), settingsWith(protection("readOnly", "0"))}}
        << QStringLiteral("word/document.xml");
    QTest::newRow("protection-edit-none")
        << Parts{{QStringLiteral("word/settings.xml"), settingsWith(protection("none", "1"))}}
        << QStringLiteral("word/document.xml");
    // The prefix is w, but the namespace is not WordprocessingML's: not a protection.
    QTest::newRow("protection-foreign-namespace")
        << Parts{{QStringLiteral("word/settings.xml"),
                  settingsWith("<q:documentProtection xmlns:q=\"urn:other\" q:edit=\"readOnly\" q:enforcement=\"1\"/>")}}
        << QStringLiteral("word/document.xml");
    QTest::newRow("write-protection-recommended-only")
        << Parts{{QStringLiteral("word/settings.xml"), settingsWith("<w:writeProtection w:recommended=\"1\"/>")}}
        << QStringLiteral("word/document.xml");
    QTest::newRow("signature-origin-without-signatures")
        << Parts{{rels, relsWith("<Relationship Id=\"rId1\" Type=\"" + QByteArray(officeDocumentRel) + "\" Target=\"word/document.xml\"/>"
                                 "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin\" "
                                 "Target=\"_xmlsignatures/origin.sigs\"/>")},
                 {QStringLiteral("_xmlsignatures/origin.sigs"), QByteArray("")}}
        << QStringLiteral("word/document.xml");
}

void TestPackage::findsMainPart()
{
    QFETCH(Parts, parts);
    QFETCH(QString, mainPart);
    const QString path = fixture(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".docx"), parts);
    QVERIFY(!path.isEmpty());
    Package package;
    const EngineStatus status = Package::open(path, &package);
    QVERIFY2(status, qPrintable(status.message()));
    QCOMPARE(package.mainPartName(), mainPart);
    QByteArray xml;
    QVERIFY(package.readPart(QLatin1Char('/') + mainPart.toUpper(), &xml));
    QVERIFY(xml.contains("<w:body>"));
}

// A damaged entry must not be taken for the part: libzip checks the CRC only at the end of the data.
void TestPackage::readPartChecksCrc()
{
    const QByteArray text = "Unmistakable stored text that the test damages";
    DocxFixtureOptions options;
    options.storedParts = {QStringLiteral("word/document.xml")};
    const QString path = fixture(QStringLiteral("crc.docx"), {{QStringLiteral("word/document.xml"),
                                                               DocxFixture::document(DocxFixture::paragraph(QString::fromLatin1(text)))}},
                                 options);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int at = bytes.indexOf(text);
    QVERIFY(at > 0);
    bytes[at] = 'u';
    file.seek(0);
    file.write(bytes);
    file.close();

    Package package;
    QVERIFY(Package::open(path, &package));
    QByteArray xml;
    const EngineStatus status = package.readPart(QStringLiteral("word/document.xml"), &xml);
    QCOMPARE(status.code, EngineStatus::CorruptZip);
    QCOMPARE(status.part, QStringLiteral("word/document.xml"));
    QCOMPARE(status.file, package.path());
    QVERIFY(!status.libraryReason.isEmpty());
    QVERIFY2(leakedLibraryWords(status).isEmpty(), qPrintable(status.message()));
    QVERIFY(xml.isEmpty());
    const EngineStatus missing = package.readPart(QStringLiteral("word/nothing.xml"), &xml);
    QCOMPARE(missing.code, EngineStatus::InvalidArgument);
    QCOMPARE(missing.part, QStringLiteral("word/nothing.xml"));
}

void TestPackage::saveKeepsOtherEntries_data()
{
    QTest::addColumn<QString>("source");

    DocxFixtureOptions stored;
    stored.storedParts = {QStringLiteral("word/styles.xml"), QStringLiteral("word/document.xml")};
    stored.order = QStringList{QStringLiteral("word/styles.xml")};
    QTest::newRow("fixture-stored-entries")
        << fixture(QStringLiteral("stored.docx"),
                   {{QStringLiteral("word/styles.xml"), "<w:styles xmlns:w=\"" + QByteArray(wordNs) + "\"/>"},
                    {QStringLiteral("word/media/image1.png"), QByteArray(3000, '\x89')}},
                   stored);
    if (corpusDir().isEmpty())
        return;
    const struct { const char *tag; const char *file; } rows[] = {
        {"renamed-main", "d2p-renamed_document_xml.docx"},
        {"word-online-document2", "docxrs-indent.docx"},
        {"data-descriptors", "poi-60329.docx"},
        {"all-stored", "mammoth-embedded-style-map.docx"},
        {"zip64-local-extras", "d2p-created-in-pages-bulleted-lists.docx"},
        {"directory-entries-ns0", "pandoc-ns0-reference.docx"},
        {"main-part-first-bom", "mammoth-utf8-bom.docx"},
        {"trash-entries", "unstr-test_document_from_office365.docx"},
        {"strict", "oxsdk-Strict01.docx"},
        {"google-docs", "d2p-test-docx2python-conversion-google_docs.docx"},
        {"large-12mb-main", "poi-bug65649.docx"},
    };
    for (const auto &row : rows)
        QTest::newRow(row.tag) << corpusPath(QString::fromLatin1(row.file));
}

// Saving a changed main part rewrites that entry only: every other entry keeps its compressed
// bytes, method, CRC and place, and the file keeps its permissions.
void TestPackage::saveKeepsOtherEntries()
{
    QFETCH(QString, source);
    QVERIFY(!source.isEmpty());
    const QString folder = work.filePath(QStringLiteral("save-") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + QFileInfo(source).fileName();
    QVERIFY(copyFile(source, path));
    const QFile::Permissions permissions = QFileInfo(path).permissions();

    QString error;
    const QVector<RawEntry> before = rawEntries(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Package package;
    EngineStatus status = Package::open(path, &package);
    QVERIFY2(status, qPrintable(status.message()));
    const QString main = package.mainPartName();
    QByteArray xml;
    QVERIFY(package.readPart(main, &xml));
    const QByteArray changed = withMarker(xml);
    QVERIFY(!changed.isEmpty());
    status = package.save({{main, changed}});
    QVERIFY2(status, qPrintable(status.message()));

    const QVector<RawEntry> after = rawEntries(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after.at(i).name, before.at(i).name);
        if (before.at(i).name == main)
            continue;
        QCOMPARE(after.at(i).method, before.at(i).method);
        QCOMPARE(after.at(i).crc, before.at(i).crc);
        QVERIFY2(after.at(i).compressed == before.at(i).compressed, qPrintable(before.at(i).name));
    }
    // The rewritten part is deflated at the level chosen for it: libzip 1.7 silently fell back to
    // level 9 for a replaced entry that was deflated before.
    const auto mainEntry = std::find_if(after.cbegin(), after.cend(), [&](const RawEntry &e) { return e.name == main; });
    QVERIFY(mainEntry != after.cend());
    QCOMPARE(mainEntry->method, int(ZIP_CM_DEFLATE));
    QCOMPARE(mainEntry->compressed.size(), deflatedSize(changed, ZipArchive::deflateLevel));
    if (ZipArchive::deflateLevel != 9 && changed.size() > 100000)
        QVERIFY(mainEntry->compressed.size() != deflatedSize(changed, 9));
    QCOMPARE(QFileInfo(path).permissions(), permissions);
    QCOMPARE(listing(folder), QStringList{QFileInfo(path).fileName()});

    // libzip's strict consistency check between local headers and the directory holds too.
    int code = 0;
    zip_t *strict = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    QVERIFY2(strict, qPrintable(QStringLiteral("libzip error %1").arg(code)));
    zip_discard(strict);

    // The package now holds what it wrote, and a fresh open reads the same.
    QByteArray reread;
    QVERIFY(package.readPart(main, &reread));
    QCOMPARE(reread, changed);
    Package reopened;
    QVERIFY(Package::open(path, &reopened));
    QCOMPARE(reopened.mainPartName(), main);
    QVERIFY(reopened.readPart(main, &reread));
    QCOMPARE(reread, changed);

    // A second save starts from what the first one wrote.
    const QByteArray again = withMarker(changed, QStringLiteral("again"));
    QVERIFY(package.save({{main, again}}));
    Package third;
    QVERIFY(Package::open(path, &third));
    QVERIFY(third.readPart(main, &reread));
    QCOMPARE(reread, again);
    QCOMPARE(rawEntries(path, &error).size(), before.size());
}

void TestPackage::saveWithoutChangesWritesNothing()
{
    const QString path = fixture(QStringLiteral("unchanged.docx"));
    const FileState before = stateOf(path);
    QTest::qSleep(20);  // a write would show in the modification time
    Package package;
    QVERIFY(Package::open(path, &package));
    QVERIFY(package.save({}));
    QVERIFY(stateOf(path) == before);
}

void TestPackage::saveRefusesReadOnly_data()
{
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<bool>("folderReadOnly");
    QTest::newRow("read-only-file") << true << false;
    QTest::newRow("read-only-folder") << false << true;
}

// Like Word with the read-only attribute: refused even for root, nothing written, nothing left.
void TestPackage::saveRefusesReadOnly()
{
    QFETCH(bool, fileReadOnly);
    QFETCH(bool, folderReadOnly);
    const QString path = fixture(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral("/doc.docx"));
    QVERIFY(!path.isEmpty());
    const QString folder = QFileInfo(path).absolutePath();
    Package package;
    QVERIFY(Package::open(path, &package));
    QByteArray xml;
    QVERIFY(package.readPart(package.mainPartName(), &xml));

    const QFile::Permissions folderWas = QFileInfo(folder).permissions();
    if (fileReadOnly)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    if (folderReadOnly)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    const FileState before = stateOf(path);
    QTest::qSleep(20);

    const EngineStatus status = package.save({{package.mainPartName(), withMarker(xml)}});
    QFile::setPermissions(folder, folderWas);
    QCOMPARE(status.code, EngineStatus::SaveFailed);
    QCOMPARE(status.action, EngineStatus::Action::Save);
    QCOMPARE(status.file, path);
    // The folder is named when it is the folder that is read-only.
    QCOMPARE(status.fault.contains(QDir::toNativeSeparators(folder)), folderReadOnly);
    QVERIFY2(status.message().contains(QStringLiteral("doc.docx")), qPrintable(status.message()));
    QVERIFY(stateOf(path) == before);
    QCOMPARE(listing(folder), QStringList{QStringLiteral("doc.docx")});
}

// A write that fails half way (here the file size limit, as a full disk would) leaves the
// original and no temporary file behind.
void TestPackage::saveWriteErrorLeavesOriginal()
{
    const QString path = fixture(QStringLiteral("write-error/doc.docx"));
    const QString folder = QFileInfo(path).absolutePath();
    Package package;
    QVERIFY(Package::open(path, &package));
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += DocxFixture::paragraph(QString::number(i * 7919));
    const FileState before = stateOf(path);

    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 16384;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const EngineStatus status = package.save({{package.mainPartName(), DocxFixture::document(big)}});
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(status.code, EngineStatus::SaveFailed);
    QCOMPARE(status.action, EngineStatus::Action::Save);
    QCOMPARE(status.file, path);
    QVERIFY(!status.libraryReason.isEmpty());  // the system's own words, "File too large"
    QVERIFY2(leakedLibraryWords(status).isEmpty(), qPrintable(status.message()));
    QVERIFY(stateOf(path) == before);
    QCOMPARE(listing(folder), QStringList{QStringLiteral("doc.docx")});
    // The package still holds the document as it was on disk.
    QByteArray xml;
    QVERIFY(package.readPart(package.mainPartName(), &xml));
    QVERIFY(xml.contains("Hello world"));
}

void TestPackage::saveThroughSymlinkKeepsLink()
{
    const QString target = fixture(QStringLiteral("link/real.docx"));
    const QString link = QFileInfo(target).absolutePath() + QStringLiteral("/alias.docx");
    QVERIFY(QFile::link(target, link));
    Package package;
    QVERIFY(Package::open(link, &package));
    QByteArray xml;
    QVERIFY(package.readPart(package.mainPartName(), &xml));
    QVERIFY(package.save({{package.mainPartName(), withMarker(xml)}}));
    QVERIFY(QFileInfo(link).isSymLink());
    Package real;
    QVERIFY(Package::open(target, &real));
    QVERIFY(real.readPart(real.mainPartName(), &xml));
    QVERIFY(xml.contains(marker));
}

void TestPackage::saveAsNewPath()
{
    const QString path = fixture(QStringLiteral("save-as/original.docx"));
    const FileState before = stateOf(path);
    Package package;
    QVERIFY(Package::open(path, &package));
    QByteArray xml;
    QVERIFY(package.readPart(package.mainPartName(), &xml));

    const QString copy = QFileInfo(path).absolutePath() + QStringLiteral("/copy.docx");
    EngineStatus status = package.saveAs(copy, {{package.mainPartName(), withMarker(xml)}});
    QVERIFY2(status, qPrintable(status.message()));
    QCOMPARE(package.path(), copy);
    QVERIFY(stateOf(path) == before);

    // Later saves go to the new path.
    QVERIFY(package.readPart(package.mainPartName(), &xml));
    QVERIFY(package.save({{package.mainPartName(), withMarker(xml, QStringLiteral("SECOND"))}}));
    QVERIFY(stateOf(path) == before);
    Package reopened;
    QVERIFY(Package::open(copy, &reopened));
    QVERIFY(reopened.readPart(reopened.mainPartName(), &xml));
    QVERIFY(xml.contains(marker));
    QVERIFY(xml.contains("SECOND"));

    status = package.saveAs(QFileInfo(path).absolutePath() + QStringLiteral("/no-such-folder/x.docx"), {});
    QCOMPARE(status.code, EngineStatus::SaveFailed);
    QCOMPARE(package.path(), copy);
}

void TestPackage::blankPackage()
{
    Package blank = Package::blank();
    QCOMPARE(blank.mainPartName(), QStringLiteral("word/document.xml"));
    QVERIFY(blank.path().isEmpty());
    QCOMPARE(blank.save({}).code, EngineStatus::SaveFailed);

    const QString path = work.filePath(QStringLiteral("blank/new.docx"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const EngineStatus status = blank.saveAs(path, {});
    QVERIFY2(status, qPrintable(status.message()));
    Package reopened;
    const EngineStatus open = Package::open(path, &reopened);
    QVERIFY2(open, qPrintable(open.message()));
    QCOMPARE(reopened.mainPartName(), QStringLiteral("word/document.xml"));
    QByteArray xml;
    QVERIFY(reopened.readPart(reopened.mainPartName(), &xml));
    QVERIFY(xml.contains("<w:body>"));
}

// LibreOffice, as an independent reader, opens what we saved and shows the changed main text.
void TestPackage::libreOfficeReadsSavedFiles()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    const QString folder = work.filePath(QStringLiteral("libreoffice"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/out")));
    QStringList saved;

    QStringList sources = {fixture(QStringLiteral("lo-fixture.docx"), {{QStringLiteral("word/document.xml"),
                                                                        DocxFixture::document(DocxFixture::paragraph(QStringLiteral("Fixture text")))}})};
    if (!corpusDir().isEmpty()) {
        sources << corpusPath(QStringLiteral("d2p-renamed_document_xml.docx"))
                << corpusPath(QStringLiteral("docxrs-indent.docx"))
                << corpusPath(QStringLiteral("d2p-created-in-pages-bulleted-lists.docx"))
                << corpusPath(QStringLiteral("poi-60329.docx"));
    }
    for (const QString &source : sources) {
        const QString path = folder + QLatin1Char('/') + QFileInfo(source).fileName();
        QVERIFY(copyFile(source, path));
        Package package;
        QVERIFY(Package::open(path, &package));
        QByteArray xml;
        QVERIFY(package.readPart(package.mainPartName(), &xml));
        QVERIFY(package.save({{package.mainPartName(), withMarker(xml)}}));
        saved << path;
    }
    Package blank = Package::blank();
    QByteArray xml;
    QVERIFY(blank.readPart(blank.mainPartName(), &xml));
    const QString blankPath = folder + QStringLiteral("/blank.docx");
    QVERIFY(blank.saveAs(blankPath, {{blank.mainPartName(), withMarker(xml)}}));
    saved << blankPath;

    QString error;
    const QMap<QString, QString> texts = libreOfficeText(saved, folder + QStringLiteral("/out"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString &path : saved) {
        const QString text = texts.value(path);
        QVERIFY2(text.contains(QLatin1String(marker)), qPrintable(path + QStringLiteral(": ") + text.left(200)));
    }
    QVERIFY(texts.value(saved.first()).contains(QStringLiteral("Fixture text")));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
