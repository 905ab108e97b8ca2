#include "engine/package/package.h"

#include "engine/package/atomicfile.h"
#include "engine/package/packagecheck.h"
#include "engine/package/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
            QString reason;
            zipStale = false;
            zip.open(bytes, &reason);
        }
        return zip;
    }

    EngineStatus write(const QString &target, const QHash<QString, QByteArray> &changedParts);
};

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

EngineStatus failure(EngineStatus::Code code, const QString &message)
{
    return EngineStatus::error(code, message);
}

QString trimmedPartName(QString name)
{
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

// A part's bytes, its declared sizes checked before anything is allocated for it. `where` names
// the file in the messages; a part too large for the engine is told apart from a damaged one.
EngineStatus readCheckedPart(const ZipArchive &zip, int index, const QString &where, QByteArray *out)
{
    const QString part = zip.name(index);
    QString reason;
    switch (zip.checkSizes(index, &reason)) {
    case ZipArchive::SizeCheck::Fits:
        break;
    case ZipArchive::SizeCheck::TooLarge:
        return failure(EngineStatus::TooLarge, QStringLiteral("文件“%1”中的“%2”%3，因此未作处理。")
                                                   .arg(where, part, reason));
    case ZipArchive::SizeCheck::Impossible:
        return failure(EngineStatus::CorruptZip,
                       QStringLiteral("文件“%1”已损坏：其中的“%2”%3。").arg(where, part, reason));
    }
    if (!zip.read(index, out, &reason))
        return failure(EngineStatus::CorruptZip,
                       QStringLiteral("文件“%1”已损坏：无法解压其中的“%2”（%3）。").arg(where, part, reason));
    return EngineStatus::ok();
}

// The lock file an office suite keeps beside a document it has open: LibreOffice's
// ".~lock.NAME#", or Word's owner file "~$NAME" (whose name Word shortens by one character for a
// seven-character base name and by two for a longer one). Empty when there is none.
QString officeLockBeside(const QString &file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const int baseLength = info.completeBaseName().size();
    const QString word = QStringLiteral("~$") + (baseLength <= 6 ? name : name.mid(baseLength == 7 ? 1 : 2));
    for (const QString &lock : {QStringLiteral(".~lock.%1#").arg(name), word}) {
        const QString path = info.absolutePath() + QLatin1Char('/') + lock;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            return lock;
    }
    return QString();
}

EngineStatus refusedAsInUse(const QString &path, const QString &lock, const QString &what)
{
    return failure(EngineStatus::InUse,
                   QStringLiteral("文件“%1”正被其他程序打开（旁边有它的锁定文件“%2”），%3。请先在那个程序中关闭它；"
                                  "若它已经关闭，删除这个锁定文件后再试。")
                       .arg(shown(path), lock, what));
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
    PackageReader(const QString &path, const ZipArchive &zip) : path(path), zip(zip) {}

    EngineStatus readXmlPart(const QString &partName, QByteArray *out) const
    {
        const int index = findPart(zip, partName);
        if (index < 0)
            return failure(EngineStatus::CorruptZip,
                           QStringLiteral("文件“%1”已损坏：无法读取其中的“%2”。").arg(shown(path), partName));
        return readCheckedPart(zip, index, shown(path), out);
    }

    EngineStatus malformed(const QString &partName, const QString &reason) const
    {
        return failure(EngineStatus::MalformedXml,
                       QStringLiteral("文件“%1”已损坏：其中的“%2”不是格式正确的 XML（%3）。")
                           .arg(shown(path), partName, reason));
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
        QString reason;
        if (!Opc::parseRelationships(xml, out, &reason))
            return malformed(relsName, reason);
        return EngineStatus::ok();
    }

    EngineStatus findMainPart(QString *mainPart)
    {
        const QString notWord = QStringLiteral("文件“%1”不是 Word 文档：%2。");
        const QString typesName = QStringLiteral("[Content_Types].xml");
        if (findPart(zip, typesName) < 0 || findPart(zip, QStringLiteral("_rels/.rels")) < 0)
            return failure(EngineStatus::NoMainDocument,
                           notWord.arg(shown(path), QStringLiteral("这个压缩包不是 Office 文档包（缺少“%1”）")
                                                         .arg(findPart(zip, typesName) < 0 ? typesName
                                                                                           : QStringLiteral("_rels/.rels"))));
        QByteArray typesXml;
        EngineStatus status = readXmlPart(typesName, &typesXml);
        if (!status)
            return status;
        Opc::ContentTypes types;
        QString reason;
        if (!types.parse(typesXml, &reason))
            return malformed(typesName, reason);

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
            return failure(EngineStatus::NoMainDocument,
                           notWord.arg(shown(path), QStringLiteral("包中没有主文档部分")));
        if (foundType.isEmpty() && findPart(zip, found) < 0)
            return failure(EngineStatus::NoMainDocument,
                           notWord.arg(shown(path), QStringLiteral("包中找不到主文档部分“%1”").arg(found)));
        return failure(EngineStatus::NoMainDocument,
                       notWord.arg(shown(path), QStringLiteral("它的主部分“%1”是 %2，不是 Word 正文")
                                                    .arg(found, foundType.isEmpty() ? QStringLiteral("未知类型")
                                                                                    : foundType)));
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
                    return failure(EngineStatus::SignedDocument,
                                   QStringLiteral("文件“%1”带有数字签名，修改会使签名失效，因此未作更改。")
                                       .arg(shown(path)));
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
            QString restriction, reason;
            if (!Opc::settingsProtection(xml, &isProtected, &restriction, &reason))
                return malformed(settingsName, reason);
            if (isProtected)
                return failure(EngineStatus::ProtectedDocument,
                               QStringLiteral("文件“%1”设置了编辑保护（%2），因此未作更改。")
                                   .arg(shown(path), restriction));
        }
        return EngineStatus::ok();
    }

private:
    const QString &path;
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
    const QString unchanged = QStringLiteral("原文件未作任何改动。");
    const QFileInfo given(target);
    const QFileInfo info(given.exists() ? given.canonicalFilePath() : given.absoluteFilePath());
    const QString folder = info.absolutePath();
    if (info.exists() && info.isDir())
        return failure(EngineStatus::SaveFailed,
                       QStringLiteral("无法保存“%1”：这是一个文件夹。").arg(shown(target)));
    if (!QFileInfo(folder).isDir())
        return failure(EngineStatus::SaveFailed,
                       QStringLiteral("无法保存“%1”：文件夹“%2”不存在。").arg(shown(target), shown(folder)));
    if (info.exists() && !isWritable(info.filePath()))
        return failure(EngineStatus::SaveFailed,
                       QStringLiteral("无法保存“%1”：文件是只读的。%2").arg(shown(target), unchanged));
    if (!isWritable(folder))
        return failure(EngineStatus::SaveFailed,
                       QStringLiteral("无法保存“%1”：所在文件夹“%2”是只读的。%3")
                           .arg(shown(target), shown(folder), unchanged));

    const bool sameFile = !path.isEmpty() && QDir::cleanPath(target) == path;
    if (info.exists()) {
        const QString lock = officeLockBeside(info.absoluteFilePath());
        if (!lock.isEmpty())
            return refusedAsInUse(target, lock, QStringLiteral("为免覆盖它的修改，没有保存"));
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
            QString reason;
            if (!replaced.at(i) && !opened.verify(i, &reason))
                return failure(EngineStatus::CorruptZip,
                               QStringLiteral("无法保存“%1”：文件已损坏，其中的“%2”无法完整读出（%3）。%4")
                                   .arg(shown(target), opened.name(i), reason, unchanged));
        }
        QString reason;
        if (!opened.rewrite(changes, &newBytes, &reason))
            return failure(EngineStatus::SaveFailed,
                           QStringLiteral("无法保存“%1”：生成文档失败（%2）。%3").arg(shown(target), reason, unchanged));
    }

    QString reason;
    FileIdentity written;
    switch (replaceFile(info.filePath(), newBytes, sameFile ? identity : FileIdentity(), &reason, &written)) {
    case WriteOutcome::Written:
        break;
    case WriteOutcome::Failed:
        return failure(EngineStatus::SaveFailed,
                       QStringLiteral("无法保存“%1”：写入失败（%2）。%3").arg(shown(target), reason, unchanged));
    case WriteOutcome::ChangedMeanwhile:
        return failure(EngineStatus::ChangedOnDisk,
                       QStringLiteral("没有保存“%1”：%2。本次的修改未写入，以免覆盖别人的保存。").arg(shown(target), reason));
    }
    identity = written;

    // From here on the package is what the file holds.
    zip.close();  // drops its reference to the old bytes first
    bytes = newBytes;
    zipStale = true;
    return EngineStatus::ok();
}

Package::Package() : d(std::make_unique<Data>()) {}
Package::~Package() = default;
Package::Package(Package &&) noexcept = default;
Package &Package::operator=(Package &&) noexcept = default;

EngineStatus Package::open(const QString &path, Package *out)
{
    *out = Package();
    const QString file = absolutePath(path);
    const QByteArray name = QFile::encodeName(file);
    struct stat st;
    if (::stat(name.constData(), &st) < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return failure(EngineStatus::FileMissing, QStringLiteral("找不到文件“%1”。").arg(shown(path)));
        return failure(EngineStatus::FileUnreadable, QStringLiteral("无法读取文件“%1”（%2）。")
                                                          .arg(shown(path), QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (S_ISDIR(st.st_mode))
        return failure(EngineStatus::FileUnreadable,
                       QStringLiteral("无法读取“%1”：这是一个文件夹，不是文档。").arg(shown(path)));
    // A named pipe, a device or a socket would hold the reader forever or hand it endless bytes.
    const QString notRegular = QStringLiteral("无法读取“%1”：它不是普通文件（%2），不是文档。");
    const auto kind = [](mode_t mode) {
        return S_ISFIFO(mode) ? QStringLiteral("命名管道")
               : S_ISSOCK(mode) ? QStringLiteral("套接字")
               : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("设备")
                                                 : QStringLiteral("特殊文件");
    };
    if (!S_ISREG(st.st_mode))
        return failure(EngineStatus::FileUnreadable, notRegular.arg(shown(path), kind(st.st_mode)));
    const QString lock = officeLockBeside(file);
    if (!lock.isEmpty())
        return refusedAsInUse(path, lock, QStringLiteral("为免覆盖它的修改，没有打开"));

    const auto unreadable = [&path](int error) {
        return failure(EngineStatus::FileUnreadable, QStringLiteral("无法读取文件“%1”（%2）。")
                                                          .arg(shown(path), QString::fromLocal8Bit(std::strerror(error))));
    };
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return unreadable(errno);
    struct stat before;
    if (::fstat(fd, &before) < 0 || !S_ISREG(before.st_mode)) {
        const int error = errno;
        ::close(fd);
        return S_ISREG(before.st_mode) ? unreadable(error)
                                       : failure(EngineStatus::FileUnreadable, notRegular.arg(shown(path), kind(before.st_mode)));
    }
    if (before.st_size > std::numeric_limits<int>::max() - 1) {
        ::close(fd);
        return failure(EngineStatus::TooLarge, QStringLiteral("文件“%1”有 %2 MiB，太大，无法处理。")
                                                   .arg(shown(path)).arg(before.st_size >> 20));
    }
    QByteArray bytes(int(before.st_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return unreadable(error);
        }
        done += n;
    }
    struct stat after;
    const bool steady = ::fstat(fd, &after) == 0 && FileIdentity::of(after) == FileIdentity::of(before);
    ::close(fd);
    if (!steady)
        return failure(EngineStatus::FileUnreadable,
                       QStringLiteral("无法读取文件“%1”：读取时它正被其他程序改写，请稍后再试。").arg(shown(path)));
    if (bytes.isEmpty())
        return failure(EngineStatus::EmptyFile,
                       QStringLiteral("文件“%1”是空的（0 字节），不是 Word 文档。").arg(shown(path)));

    const FileFormat format = sniffFileFormat(bytes, file);
    switch (format.kind) {
    case FileFormat::Zip:
        break;
    case FileFormat::EncryptedPackage:
        return failure(EngineStatus::Encrypted,
                       QStringLiteral("文件“%1”设置了打开密码（已加密），无法处理。").arg(shown(path)));
    case FileFormat::Legacy:
        return failure(EngineStatus::LegacyFormat,
                       QStringLiteral("文件“%1”是%2，不是 .docx 格式，无法处理。").arg(shown(path), format.description));
    case FileFormat::Unknown:
        return failure(EngineStatus::NotZip,
                       format.description.isEmpty()
                           ? QStringLiteral("文件“%1”不是 Word 文档（.docx），无法识别它的格式。").arg(shown(path))
                           : QStringLiteral("文件“%1”是%2，不是 Word 文档（.docx）。").arg(shown(path), format.description));
    }

    Package package;
    Data &data = *package.d;
    data.bytes = bytes;
    QString reason;
    switch (data.zip.open(data.bytes, &reason)) {
    case ZipArchive::OpenResult::Ok:
        break;
    case ZipArchive::OpenResult::NotZip:
    case ZipArchive::OpenResult::Corrupt:
        // It starts like a zip, so whatever libzip cannot read is damage, not another format.
        return failure(EngineStatus::CorruptZip,
                       QStringLiteral("文件“%1”已损坏：压缩包不完整或结构错误（%2）。").arg(shown(path), reason));
    }

    PackageReader reader(path, data.zip);
    EngineStatus status = reader.findMainPart(&data.mainPart);
    if (!status)
        return status;
    status = reader.checkSignature();
    if (!status)
        return status;
    status = reader.checkProtection(data.mainPart);
    if (!status)
        return status;

    data.path = file;
    data.identity = FileIdentity::of(before);
    removeStaleTemporaryFiles(file);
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
    QString reason;
    if (!ZipArchive::build(entries, &package.d->bytes, &reason)
        || package.d->zip.open(package.d->bytes, &reason) != ZipArchive::OpenResult::Ok)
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
    const QString where = d && !d->path.isEmpty() ? shown(d->path) : QStringLiteral("新文档");
    const int index = d ? findPart(d->archive(), name) : -1;
    if (index < 0)
        return failure(EngineStatus::InvalidArgument,
                       QStringLiteral("文件“%1”中没有“%2”这一部分。").arg(where, trimmedPartName(name)));
    return readCheckedPart(d->archive(), index, where, out);
}

EngineStatus Package::save(const QHash<QString, QByteArray> &changedParts) const
{
    if (!d || d->path.isEmpty())
        return failure(EngineStatus::SaveFailed, QStringLiteral("无法保存：这个文档还没有保存位置，请先另存为。"));
    // Nothing changed, nothing written: the file keeps its bytes and its modification time.
    if (changedParts.isEmpty())
        return EngineStatus::ok();
    return d->write(d->path, changedParts);
}

EngineStatus Package::saveAs(const QString &path, const QHash<QString, QByteArray> &changedParts)
{
    if (!d || !d->archive().isOpen())
        return failure(EngineStatus::SaveFailed, QStringLiteral("无法保存“%1”：没有打开的文档。").arg(shown(path)));
    const QString target = absolutePath(path);
    const EngineStatus status = d->write(target, changedParts);
    if (status)
        d->path = target;
    return status;
}
