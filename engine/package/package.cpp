#include "engine/package/package.h"

#include "engine/base/systemerror.h"
#include "engine/base/atomicfile.h"
#include "engine/package/officelock.h"
#include "engine/package/packagecheck.h"
#include "engine/package/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct Package::Data
{
    QString path;          // absolute, '/' separators; empty for a blank document not saved yet
    QByteArray bytes;      // the file as read: the only copy, the archive reads from it
    ZipArchive zip;
    bool zipStale = false; // `bytes` were just written: `zip` is opened over them when next needed
    QString mainPart;
    FileIdentity identity; // the file as read or last written: another program's save changes it

    // A document is mostly closed right after its save: reading the new archive's directory
    // waits until something asks for it.
    ZipArchive &archive()
    {
        if (zipStale) {
            zipStale = false;
            zip.open(bytes);
        }
        return zip;
    }

    // Reads and checks the file at `path`, filling in everything; the failure without the file.
    EngineStatus read(const QString &path);
    // Writes the package with `changedParts` to `target`; the failure without the file.
    EngineStatus write(const QString &target, const QHash<QString, QByteArray> &changedParts);
};

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A save refused before anything was written.
EngineStatus refusedSave(EngineStatus::Code code, const QString &fault)
{
    return EngineStatus::error(code, fault).leavingFileUnchanged();
}

// A file that cannot be read because of system error `error`.
EngineStatus unreadableFile(int error)
{
    const QString phrase = systemErrorPhrase(error);
    const QString fault = phrase.isEmpty() ? QStringLiteral("无法读取这个文件") : QStringLiteral("无法读取这个文件（%1）").arg(phrase);
    return EngineStatus::error(EngineStatus::FileUnreadable, fault).because(systemErrorText(error));
}

QString trimmedPartName(QString name)
{
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

int findPart(const ZipArchive &zip, const QString &partName)
{
    const QString name = trimmedPartName(partName);
    if (name.isEmpty())
        return -1;
    const int index = zip.indexOf(name);
    return index >= 0 ? index : zip.indexOf(Opc::percentDecoded(name));
}

// The package checks that follow the file's signature, each a step Word takes before it lets a
// user edit the document.
class PackageReader
{
public:
    explicit PackageReader(const ZipArchive &zip) : zip(zip) {}

    EngineStatus readXmlPart(const QString &partName, QByteArray *out) const
    {
        const int index = findPart(zip, partName);
        if (index < 0)
            return EngineStatus::error(EngineStatus::CorruptZip, QStringLiteral("无法读取")).inPart(partName);
        return zip.read(index, out);
    }

    // The relationships of `sourcePart` ("" for the package); a part without any is fine.
    EngineStatus relationships(const QString &sourcePart, QVector<Relationship> *out) const
    {
        out->clear();
        const QString relsName = Opc::relationshipsPartName(sourcePart);
        if (findPart(zip, relsName) < 0)
            return EngineStatus::ok();
        QByteArray xml;
        EngineStatus status = readXmlPart(relsName, &xml);
        if (!status)
            return status;
        status = Opc::parseRelationships(xml, out);
        return status.inPart(relsName);
    }

    EngineStatus findMainPart(QString *mainPart)
    {
        const QString typesName = QStringLiteral("[Content_Types].xml");
        const QString relsName = QStringLiteral("_rels/.rels");
        if (findPart(zip, typesName) < 0 || findPart(zip, relsName) < 0)
            return EngineStatus::error(EngineStatus::NoMainDocument, QStringLiteral("不存在，这个压缩包不是 Office 文档包"))
                .inPart(findPart(zip, typesName) < 0 ? typesName : relsName);
        QByteArray typesXml;
        EngineStatus status = readXmlPart(typesName, &typesXml);
        if (!status)
            return status;
        Opc::ContentTypes types;
        status = types.parse(typesXml);
        if (!status)
            return status.inPart(typesName);

        status = relationships(QString(), &packageRels);
        if (!status)
            return status;
        packageRelsRead = true;
        QString found;  // the first officeDocument target, for the message when none is Word's
        QString foundType;
        for (const Relationship &rel : packageRels) {
            if (rel.external || !Opc::isOfficeDocumentRelationship(rel.type))
                continue;
            const int index = findPart(zip, Opc::resolveTarget(QString(), rel.target));
            if (index < 0) {
                if (found.isEmpty())
                    found = rel.target;
                continue;
            }
            const QString name = zip.name(index);
            const QString type = types.typeOf(name);
            if (Opc::isWordMainContentType(type)) {
                *mainPart = name;
                return EngineStatus::ok();
            }
            if (found.isEmpty()) {
                found = name;
                foundType = type;
            }
        }
        if (found.isEmpty())
            return EngineStatus::error(EngineStatus::NoMainDocument, QStringLiteral("它不是 Word 文档，包中没有主文档部分"));
        if (foundType.isEmpty() && findPart(zip, found) < 0)
            return EngineStatus::error(EngineStatus::NoMainDocument, QStringLiteral("被指定为主文档部分，包中却没有它")).inPart(found);
        return EngineStatus::error(EngineStatus::NoMainDocument,
                                   foundType.isEmpty() ? QStringLiteral("是主部分，但类型未知，不是 Word 正文")
                                                       : QStringLiteral("是主部分，但类型是 %1，不是 Word 正文").arg(foundType))
            .inPart(found);
    }

    // Word keeps a signed document's signature valid by refusing to save over it unless the user
    // removes the signature first; an edit here would silently break it.
    EngineStatus checkSignature()
    {
        // The package's relationships were read when looking for the main part.
        EngineStatus status = EngineStatus::ok();
        if (!packageRelsRead) {
            status = relationships(QString(), &packageRels);
            if (!status)
                return status;
            packageRelsRead = true;
        }
        for (const Relationship &rel : packageRels) {
            if (rel.external || !Opc::isSignatureOriginRelationship(rel.type))
                continue;
            const int origin = findPart(zip, Opc::resolveTarget(QString(), rel.target));
            if (origin < 0)
                continue;
            const QString originName = zip.name(origin);
            QVector<Relationship> signatures;
            status = relationships(originName, &signatures);
            if (!status)
                return status;
            for (const Relationship &signature : signatures) {
                if (!signature.external && Opc::isSignatureRelationship(signature.type)
                    && findPart(zip, Opc::resolveTarget(originName, signature.target)) >= 0)
                    return EngineStatus::error(EngineStatus::SignedDocument,
                                               QStringLiteral("文档带有数字签名，修改会使签名失效，因此未作更改"));
            }
        }
        return EngineStatus::ok();
    }

    EngineStatus checkProtection(const QString &mainPart) const
    {
        QVector<Relationship> mainRels;
        EngineStatus status = relationships(mainPart, &mainRels);
        if (!status)
            return status;
        for (const Relationship &rel : mainRels) {
            if (rel.external || !Opc::isSettingsRelationship(rel.type))
                continue;
            const int index = findPart(zip, Opc::resolveTarget(mainPart, rel.target));
            if (index < 0)
                continue;
            const QString settingsName = zip.name(index);
            QByteArray xml;
            status = readXmlPart(settingsName, &xml);
            if (!status)
                return status;
            bool isProtected = false;
            QString restriction;
            status = Opc::settingsProtection(xml, &isProtected, &restriction);
            if (!status)
                return status.inPart(settingsName);
            if (isProtected)
                return EngineStatus::error(EngineStatus::ProtectedDocument,
                                           QStringLiteral("文档设置了编辑保护（%1），因此未作更改").arg(restriction));
        }
        return EngineStatus::ok();
    }

private:
    const ZipArchive &zip;
    QVector<Relationship> packageRels;
    bool packageRelsRead = false;
};

QString absolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Word honours the read-only attribute even for an administrator; so do we, by the mode bits,
// because our tests (and some users) run as root, where access() says yes to everything.
bool isWritable(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) < 0)
        return false;
    if (!(st.st_mode & S_IWUSR))
        return false;
    return ::access(name.constData(), W_OK) == 0;
}

} // namespace

EngineStatus Package::Data::write(const QString &target, const QHash<QString, QByteArray> &changedParts)
{
    const QFileInfo given(target);
    const QFileInfo info(given.exists() ? given.canonicalFilePath() : given.absoluteFilePath());
    const QString folder = info.absolutePath();
    if (info.exists() && info.isDir())
        return EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("这是一个文件夹"));
    if (!QFileInfo(folder).isDir())
        return EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("文件夹“%1”不存在").arg(shown(folder)));
    if (info.exists() && !isWritable(info.filePath()))
        return refusedSave(EngineStatus::SaveFailed, QStringLiteral("文件是只读的"));
    if (!isWritable(folder))
        return refusedSave(EngineStatus::SaveFailed, QStringLiteral("所在文件夹“%1”是只读的").arg(shown(folder)));

    const bool sameFile = !path.isEmpty() && QDir::cleanPath(target) == path;
    if (info.exists()) {
        const EngineStatus locked = refuseIfOpenInOffice(info.absoluteFilePath(), EngineStatus::Action::Save);
        if (!locked)
            return locked;
    }

    const ZipArchive &opened = archive();
    QByteArray newBytes = bytes;
    if (!changedParts.isEmpty()) {
        // Existing parts are replaced in place; new ones go at the end in name order, so the
        // same save always writes the same archive.
        QStringList names = changedParts.keys();
        std::sort(names.begin(), names.end());
        QVector<ZipArchive::Entry> changes;
        QVector<bool> replaced(opened.count(), false);
        for (const QString &name : names) {
            const int index = findPart(opened, name);
            ZipArchive::Entry entry;
            entry.name = index >= 0 ? opened.name(index) : trimmedPartName(name);
            entry.data = changedParts.value(name);
            changes.append(entry);
            if (index >= 0)
                replaced[index] = true;
        }
        // Every entry copied as it is must read back whole (its CRC-32 needs it inflated): a
        // damaged one would be carried into a file that claims to be fine.
        for (int i = 0; i < opened.count(); ++i) {
            if (replaced.at(i))
                continue;
            EngineStatus status = opened.verify(i);
            if (!status)
                return status.leavingFileUnchanged();
        }
        EngineStatus status = opened.rewrite(changes, &newBytes);
        if (!status)
            return status.leavingFileUnchanged();
    }

    // The atomic write says itself whether the file was left as it was.
    FileIdentity written;
    const EngineStatus status = replaceFile(info.filePath(), newBytes, sameFile ? identity : FileIdentity(), &written);
    if (!status)
        return status;
    identity = written;

    // From here on the package is what the file holds.
    zip.close();  // drops its reference to the old bytes first
    bytes = newBytes;
    zipStale = true;
    return EngineStatus::ok();
}

EngineStatus Package::Data::read(const QString &given)
{
    const QString file = absolutePath(given);
    const QByteArray name = QFile::encodeName(file);
    struct stat st;
    if (::stat(name.constData(), &st) < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return EngineStatus::error(EngineStatus::FileMissing).because(systemErrorText(error));
        return unreadableFile(error);
    }
    if (S_ISDIR(st.st_mode))
        return EngineStatus::error(EngineStatus::FileUnreadable, QStringLiteral("这是一个文件夹，不是文档"));
    // A named pipe, a device or a socket would hold the reader forever or hand it endless bytes.
    const auto notRegular = [](mode_t mode) {
        const QString kind = S_ISFIFO(mode) ? QStringLiteral("命名管道")
                             : S_ISSOCK(mode) ? QStringLiteral("套接字")
                             : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("设备")
                                                               : QStringLiteral("特殊文件");
        return EngineStatus::error(EngineStatus::FileUnreadable, QStringLiteral("它不是普通文件（%1），不是文档").arg(kind));
    };
    if (!S_ISREG(st.st_mode))
        return notRegular(st.st_mode);
    const EngineStatus locked = refuseIfOpenInOffice(file, EngineStatus::Action::Open);
    if (!locked)
        return locked;

    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return unreadableFile(errno);
    struct stat before;
    if (::fstat(fd, &before) < 0 || !S_ISREG(before.st_mode)) {
        const int error = errno;
        ::close(fd);
        return S_ISREG(before.st_mode) ? unreadableFile(error) : notRegular(before.st_mode);
    }
    if (before.st_size > std::numeric_limits<int>::max() - 1) {
        ::close(fd);
        return EngineStatus::error(EngineStatus::TooLarge,
                                   QStringLiteral("文件有 %1 MiB，太大，无法处理").arg(before.st_size >> 20));
    }
    QByteArray content(int(before.st_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return unreadableFile(error);
        }
        done += n;
    }
    struct stat after;
    const bool steady = ::fstat(fd, &after) == 0 && FileIdentity::of(after) == FileIdentity::of(before);
    ::close(fd);
    if (!steady)
        return EngineStatus::error(EngineStatus::FileUnreadable, QStringLiteral("读取时它正被其他程序改写，请稍后再试"));
    if (content.isEmpty())
        return EngineStatus::error(EngineStatus::EmptyFile, QStringLiteral("文件是空的（0 字节），不是 Word 文档"));

    const FileFormat format = sniffFileFormat(content, file);
    switch (format.kind) {
    case FileFormat::Zip:
        break;
    case FileFormat::EncryptedPackage:
        return EngineStatus::error(EngineStatus::Encrypted, QStringLiteral("文档设置了打开密码（已加密），无法处理"));
    case FileFormat::Legacy:
        return EngineStatus::error(EngineStatus::LegacyFormat,
                                   QStringLiteral("它是%1，不是 .docx 格式，无法处理").arg(format.description));
    case FileFormat::Unknown:
        return EngineStatus::error(EngineStatus::NotZip,
                                   format.description.isEmpty()
                                       ? QStringLiteral("它不是 Word 文档（.docx），无法识别它的格式")
                                       : QStringLiteral("它是%1，不是 Word 文档（.docx）").arg(format.description));
    }

    bytes = content;
    EngineStatus status = zip.open(bytes);
    if (status.code == EngineStatus::NotZip) {
        // It starts like a zip, so whatever libzip cannot read is damage, not another format.
        status.code = EngineStatus::CorruptZip;
        status.fault = QStringLiteral("文件已损坏，压缩包不完整或结构错误");
    }
    if (!status)
        return status;

    PackageReader reader(zip);
    status = reader.findMainPart(&mainPart);
    if (!status)
        return status;
    status = reader.checkSignature();
    if (!status)
        return status;
    status = reader.checkProtection(mainPart);
    if (!status)
        return status;

    path = file;
    identity = FileIdentity::of(before);
    return EngineStatus::ok();
}

Package::Package() : d(std::make_unique<Data>()) {}
Package::~Package() = default;
Package::Package(Package &&) noexcept = default;
Package &Package::operator=(Package &&) noexcept = default;

EngineStatus Package::open(const QString &path, Package *out)
{
    *out = Package();
    Package package;
    // A document damaged by a save that was cut off is first made whole again.
    EngineStatus status = restoreInterruptedSave(path);
    if (status)
        status = package.d->read(path);
    if (!status)
        return status.during(EngineStatus::Action::Open).inFile(path);
    removeStaleTemporaryFiles(package.d->path);
    *out = std::move(package);
    return EngineStatus::ok();
}

Package Package::blank()
{
    static const char contentTypes[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/settings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
        "</Types>";
    static const char packageRels[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/>"
        "</Relationships>";
    static const char documentRels[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
        "Target=\"settings.xml\"/>"
        "</Relationships>";
    // One empty paragraph and an A4 page, as a new document in a Chinese Word starts.
    static const char document[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:body><w:p/>"
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
        "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
        "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>"
        "</w:body></w:document>";
    static const char styles[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:docDefaults><w:rPrDefault><w:rPr>"
        "<w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"宋体\" w:hAnsi=\"Calibri\" w:cs=\"Times New Roman\"/>"
        "<w:sz w:val=\"21\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\" w:bidi=\"ar-SA\"/>"
        "</w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
        "<w:qFormat/><w:pPr><w:widowControl w:val=\"0\"/><w:jc w:val=\"both\"/></w:pPr></w:style>"
        "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
        "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/>"
        "<w:unhideWhenUsed/></w:style>"
        "</w:styles>";
    static const char settings[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:defaultTabStop w:val=\"420\"/><w:characterSpacingControl w:val=\"compressPunctuation\"/>"
        "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
        "w:val=\"15\"/></w:compat>"
        "</w:settings>";

    const QVector<ZipArchive::Entry> entries = {
        {QStringLiteral("[Content_Types].xml"), QByteArray(contentTypes), false},
        {QStringLiteral("_rels/.rels"), QByteArray(packageRels), false},
        {QStringLiteral("word/document.xml"), QByteArray(document), false},
        {QStringLiteral("word/_rels/document.xml.rels"), QByteArray(documentRels), false},
        {QStringLiteral("word/styles.xml"), QByteArray(styles), false},
        {QStringLiteral("word/settings.xml"), QByteArray(settings), false},
    };
    Package package;
    if (!ZipArchive::build(entries, &package.d->bytes) || !package.d->zip.open(package.d->bytes))
        return Package();
    package.d->mainPart = QStringLiteral("word/document.xml");
    return package;
}

QString Package::path() const
{
    return d ? d->path : QString();
}

QString Package::mainPartName() const
{
    return d ? d->mainPart : QString();
}

QStringList Package::partNames() const
{
    return d ? d->archive().names() : QStringList();
}

EngineStatus Package::readPart(const QString &name, QByteArray *out) const
{
    out->clear();
    const QString file = d ? d->path : QString();
    const int index = d ? findPart(d->archive(), name) : -1;
    if (index < 0)
        return EngineStatus::error(EngineStatus::InvalidArgument, QStringLiteral("不存在"))
            .inPart(trimmedPartName(name))
            .inFile(file);
    EngineStatus status = d->archive().read(index, out);
    return status.inFile(file);
}

EngineStatus Package::save(const QHash<QString, QByteArray> &changedParts) const
{
    if (!d || d->path.isEmpty())
        return EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("这个文档还没有保存位置，请先另存为"))
            .during(EngineStatus::Action::Save);
    // Nothing changed, nothing written: the file keeps its bytes and its modification time.
    if (changedParts.isEmpty())
        return EngineStatus::ok();
    EngineStatus status = d->write(d->path, changedParts);
    return status.during(EngineStatus::Action::Save).inFile(d->path);
}

EngineStatus Package::saveAs(const QString &path, const QHash<QString, QByteArray> &changedParts)
{
    if (!d || !d->archive().isOpen())
        return EngineStatus::error(EngineStatus::SaveFailed, QStringLiteral("没有打开的文档"))
            .during(EngineStatus::Action::Save)
            .inFile(path);
    const QString target = absolutePath(path);
    EngineStatus status = d->write(target, changedParts);
    if (!status)
        return status.during(EngineStatus::Action::Save).inFile(target);
    d->path = target;
    return status;
}
