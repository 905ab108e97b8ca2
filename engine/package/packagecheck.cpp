#include "engine/package/packagecheck.h"

#include "engine/package/asciicase.h"
#include "engine/package/compoundfile.h"
#include "engine/xml/xmlscanner.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace {

bool startsWith(const QByteArray &bytes, const char *signature, int length)
{
    return bytes.size() >= length && std::memcmp(bytes.constData(), signature, size_t(length)) == 0;
}

const char oleSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

FileFormat describeOle(const QByteArray &bytes)
{
    QStringList names;
    if (!oleEntryNames(bytes, &names)) {
        // The directory cannot be walked; the stream name may still be readable in the raw bytes.
        const QByteArray encryptedName("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
        if (bytes.contains(encryptedName))
            return {FileFormat::EncryptedPackage, QStringLiteral("加密的 Word 文档")};
        return {FileFormat::Legacy, QStringLiteral("已损坏的 Office 二进制文件（OLE 复合文档）")};
    }
    if (names.contains(QLatin1String("EncryptedPackage"), Qt::CaseInsensitive))
        return {FileFormat::EncryptedPackage, QStringLiteral("加密的 Word 文档")};
    if (names.contains(QLatin1String("WordDocument"), Qt::CaseInsensitive))
        return {FileFormat::Legacy, QStringLiteral("旧版 Word 二进制文档（.doc）")};
    if (names.contains(QLatin1String("Workbook"), Qt::CaseInsensitive)
        || names.contains(QLatin1String("Book"), Qt::CaseInsensitive))
        return {FileFormat::Legacy, QStringLiteral("Excel 工作簿（.xls）")};
    if (names.contains(QLatin1String("PowerPoint Document"), Qt::CaseInsensitive))
        return {FileFormat::Legacy, QStringLiteral("PowerPoint 演示文稿（.ppt）")};
    return {FileFormat::Legacy, QStringLiteral("Office 二进制文件（OLE 复合文档）")};
}

FileFormat describeMarkup(const QByteArray &bytes)
{
    // Markup formats name themselves near the top; a lower-case ASCII look is enough.
    const QByteArray head = bytes.left(64 * 1024).toLower();
    if (head.contains("schemas.microsoft.com/office/word/2003/wordml"))
        return {FileFormat::Legacy, QStringLiteral("Word 2003 XML 文档")};
    if (head.contains("schemas.microsoft.com/office/2006/xmlpackage"))
        return {FileFormat::Legacy, QStringLiteral("Word XML 文档（单个 XML 文件）")};
    if (head.contains("<html") || head.contains("urn:schemas-microsoft-com:office:word"))
        return {FileFormat::Legacy, QStringLiteral("网页文件（HTML）")};
    return {FileFormat::Unknown, QStringLiteral("XML 文件")};
}

} // namespace

bool oleEntryNames(const QByteArray &bytes, QStringList *names)
{
    names->clear();
    CompoundFile file(bytes);
    if (!file.open())
        return false;
    *names = file.entryNames();
    return !names->isEmpty();
}

FileFormat sniffFileFormat(const QByteArray &bytes, const QString &fileName)
{
    if (startsWith(bytes, "PK\x03\x04", 4) || startsWith(bytes, "PK\x05\x06", 4) || startsWith(bytes, "PK\x07\x08", 4))
        return {FileFormat::Zip, QStringLiteral("ZIP 压缩包")};
    if (startsWith(bytes, oleSignature, 8))
        return describeOle(bytes);
    if (startsWith(bytes, "\xDB\xA5", 2))
        return {FileFormat::Legacy, QStringLiteral("Word 2.0 文档")};
    if (startsWith(bytes, "\x31\xBE\x00\x00", 4))
        return {FileFormat::Legacy, QStringLiteral("Word 1.x / Write 文档")};
    if (startsWith(bytes, "\xFFWPC", 4))
        return {FileFormat::Legacy, QStringLiteral("WordPerfect 文档")};
    if (startsWith(bytes, "{\\rtf", 5))
        return {FileFormat::Legacy, QStringLiteral("RTF 文档")};
    if (startsWith(bytes, "%PDF", 4))
        return {FileFormat::Unknown, QStringLiteral("PDF 文件")};
    if (startsWith(bytes, "MIME-Version:", 13))
        return {FileFormat::Legacy, QStringLiteral("单个文件网页（MHT）")};

    int start = startsWith(bytes, "\xEF\xBB\xBF", 3) ? 3 : 0;
    while (start < bytes.size() && (bytes.at(start) == ' ' || bytes.at(start) == '\t' || bytes.at(start) == '\r'
                                     || bytes.at(start) == '\n'))
        ++start;
    if (start < bytes.size() && bytes.at(start) == '<')
        return describeMarkup(bytes);

    // Older word processors' files (WordPerfect 4, Works, Word for DOS) carry no signature to speak
    // of; one that is named like a Word document is most likely one of them.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("dot") || suffix == QLatin1String("wpd")
        || suffix == QLatin1String("wps") || suffix == QLatin1String("rtf"))
        return {FileFormat::Legacy, QStringLiteral("旧版文字处理软件的文档")};
    return {FileFormat::Unknown, QString()};
}

namespace Opc {

const char *const relationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
const char *const contentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";

namespace {

const char *const wordNamespaces[] = {
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "http://purl.oclc.org/ooxml/wordprocessingml/main",
};

bool typeIs(const QString &type, const char *transitional, const char *strict)
{
    return type.compare(QLatin1String(transitional), Qt::CaseInsensitive) == 0
           || (strict && type.compare(QLatin1String(strict), Qt::CaseInsensitive) == 0);
}

// The namespace a prefix stands for at `node`, looked up through the declarations in scope.
std::string namespaceOf(pugi::xml_node node, const std::string &prefix)
{
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    const std::string declaration = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (n.type() != pugi::node_element)
            continue;
        if (pugi::xml_attribute a = n.attribute(declaration.c_str()))
            return a.value();
    }
    return std::string();
}

void splitName(const char *qualified, std::string *prefix, std::string *local)
{
    const char *colon = std::strchr(qualified, ':');
    if (colon) {
        prefix->assign(qualified, colon);
        local->assign(colon + 1);
    } else {
        prefix->clear();
        local->assign(qualified);
    }
}

bool elementIs(pugi::xml_node node, const char *ns, const char *local)
{
    if (node.type() != pugi::node_element)
        return false;
    std::string prefix, name;
    splitName(node.name(), &prefix, &name);
    return name == local && namespaceOf(node, prefix) == ns;
}

bool isWordElement(pugi::xml_node node, const char *local)
{
    for (const char *ns : wordNamespaces) {
        if (elementIs(node, ns, local))
            return true;
    }
    return false;
}

// A WordprocessingML attribute: prefixed, in the same namespace as its element.
pugi::xml_attribute wordAttribute(pugi::xml_node node, const char *local)
{
    for (pugi::xml_attribute a : node.attributes()) {
        std::string prefix, name;
        splitName(a.name(), &prefix, &name);
        if (prefix.empty() || prefix == "xmlns" || name != local)
            continue;
        const std::string ns = namespaceOf(node, prefix);
        for (const char *wordNs : wordNamespaces) {
            if (ns == wordNs)
                return a;
        }
    }
    return pugi::xml_attribute();
}

// What pugixml's status says is wrong, as the engine's code and in the user's words.
struct PugiFault
{
    XmlError error;
    const char *fault;
};

PugiFault pugiFault(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_unrecognized_tag: return {XmlError::UnknownMarkup, "无法识别的标记"};
    case pugi::status_bad_pi: return {XmlError::BadPi, "XML 声明或处理指令的格式不正确"};
    case pugi::status_bad_comment: return {XmlError::BadComment, "注释的格式不正确"};
    case pugi::status_bad_cdata: return {XmlError::BadCdata, "CDATA 段的格式不正确"};
    case pugi::status_bad_doctype: return {XmlError::Doctype, "文档类型声明（DTD）的格式不正确"};
    case pugi::status_bad_pcdata: return {XmlError::BadText, "文本的格式不正确"};
    case pugi::status_bad_start_element: return {XmlError::BadStartTag, "开始标签的格式不正确"};
    case pugi::status_bad_attribute: return {XmlError::BadAttribute, "属性的格式不正确"};
    case pugi::status_bad_end_element: return {XmlError::BadEndTag, "结束标签的格式不正确"};
    case pugi::status_end_element_mismatch: return {XmlError::TagMismatch, "结束标签与开始标签不对应"};
    case pugi::status_append_invalid_root: return {XmlError::OutsideRoot, "根元素之外还有内容"};
    case pugi::status_no_document_element: return {XmlError::NoRoot, "文档中没有根元素"};
    case pugi::status_ok:
    case pugi::status_file_not_found:
    case pugi::status_io_error:
    case pugi::status_out_of_memory:
    case pugi::status_internal_error:
        break;
    }
    // pugixml stopped before the end for a reason of its own (memory, say): the part was not read whole.
    return {XmlError::UnexpectedEnd, "未能读到结尾"};
}

// A part that is not well-formed, the fault at byte `offset` of `xml` (-1: not known).
EngineStatus malformed(XmlError error, const QString &fault, const QByteArray &xml, qint64 offset,
                       const QString &libraryWords = QString())
{
    EngineStatus status = EngineStatus::error(EngineStatus::MalformedXml, fault).because(libraryWords);
    status.xmlError = error;
    if (offset >= 0 && offset <= xml.size()) {
        status.offset = offset;
        xml::lineAndColumn(xml.constData(), int(offset), &status.line, &status.column);
    }
    return status;
}

// A small package part as pugixml reads it. Its offsets count bytes of the part only when the part
// is UTF-8: pugixml counts in the UTF-8 it converts any other encoding to.
struct ParsedPart
{
    pugi::xml_document doc;
    bool utf8 = false;

    qint64 byteOffset(ptrdiff_t offset) const { return utf8 && offset >= 0 ? qint64(offset) : -1; }
};

// Parses a small package part. pugixml never expands a DTD or fetches anything, but a part
// that carries one is refused outright: no writer of these parts puts one there.
EngineStatus loadXml(const QByteArray &xml, ParsedPart *part)
{
    const pugi::xml_parse_result result =
        part->doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_doctype);
    part->utf8 = result.encoding == pugi::encoding_utf8;
    if (!result) {
        const PugiFault fault = pugiFault(result.status);
        return malformed(fault.error, QString::fromUtf8(fault.fault), xml, part->byteOffset(result.offset),
                         QString::fromUtf8(result.description()));
    }
    for (pugi::xml_node node : part->doc.children()) {
        if (node.type() == pugi::node_doctype)
            return malformed(XmlError::Doctype, QStringLiteral("含有文档类型声明（DTD），为安全起见不予处理"), xml,
                             part->byteOffset(xml.indexOf("<!DOCTYPE")));
    }
    if (!part->doc.document_element())
        return malformed(XmlError::NoRoot, QStringLiteral("文档中没有根元素"), xml, part->byteOffset(xml.size()));
    return EngineStatus::ok();
}

// A well-formed part whose root element is not `local` in the namespace it must be in; `what`
// names the part's kind for the user.
EngineStatus wrongRoot(const ParsedPart &part, const QByteArray &xml, const char *local, const QString &what)
{
    const pugi::xml_node root = part.doc.document_element();
    std::string prefix, name;
    splitName(root.name(), &prefix, &name);
    const QString shown = QString::fromUtf8(root.name());
    const QString fault = name == local
        ? QStringLiteral("根元素 <%1> 不在%2的命名空间中").arg(shown, what)
        : QStringLiteral("根元素是 <%1>，而%2的根元素应为 <%3>").arg(shown, what, QString::fromLatin1(local));
    // pugixml places an element at its name; the status places it at its "<".
    const ptrdiff_t at = root.offset_debug();
    return malformed(XmlError::WrongRoot, fault, xml, part.byteOffset(at > 0 ? at - 1 : -1));
}

// A small package part whose root element must be `local` in namespace `ns`: loaded into `part`,
// or the status says why it is not such a part (`what` names its kind for the user).
EngineStatus loadRoot(const QByteArray &xml, const char *ns, const char *local, const QString &what, ParsedPart *part)
{
    const EngineStatus status = loadXml(xml, part);
    if (!status)
        return status;
    if (!elementIs(part->doc.document_element(), ns, local))
        return wrongRoot(*part, xml, local, what);
    return EngineStatus::ok();
}

bool onOff(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("on");
}

} // namespace

QString percentDecoded(const QString &partName)
{
    if (!partName.contains(QLatin1Char('%')))
        return partName;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(partName.toUtf8()));
}

bool isOfficeDocumentRelationship(const QString &type)
{
    return typeIs(type, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                  "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument");
}

bool isSettingsRelationship(const QString &type)
{
    return typeIs(type, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings",
                  "http://purl.oclc.org/ooxml/officeDocument/relationships/settings");
}

bool isSignatureOriginRelationship(const QString &type)
{
    return typeIs(type, "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin",
                  nullptr);
}

bool isSignatureRelationship(const QString &type)
{
    return typeIs(type, "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/signature",
                  nullptr);
}

bool isWordMainContentType(const QString &contentType)
{
    static const char *const types[] = {
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
        "application/vnd.ms-word.document.macroEnabled.main+xml",
        "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
    };
    // Media types compare without case, and a parameter does not change the type.
    const QString bare = contentType.section(QLatin1Char(';'), 0, 0).trimmed();
    for (const char *type : types) {
        if (bare.compare(QLatin1String(type), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString resolveTarget(const QString &sourcePart, const QString &target)
{
    QString path = target;
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    const int cut = path.indexOf(queryOrFragment);
    if (cut >= 0)
        path.truncate(cut);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments;
    if (!path.startsWith(QLatin1Char('/'))) {
        segments = sourcePart.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!segments.isEmpty())
            segments.removeLast();  // the source part's own name
    }
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (segments.isEmpty())
                return QString();
            segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    return segments.join(QLatin1Char('/'));
}

QString relationshipsPartName(const QString &partName)
{
    const int slash = partName.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? partName.left(slash + 1) : QString();
    const QString name = slash >= 0 ? partName.mid(slash + 1) : partName;
    return folder + QStringLiteral("_rels/") + name + QStringLiteral(".rels");
}

EngineStatus parseRelationships(const QByteArray &xml, QVector<Relationship> *out)
{
    out->clear();
    ParsedPart parsed;
    const EngineStatus status = loadRoot(xml, relationshipsNamespace, "Relationships", QStringLiteral("关系部件"), &parsed);
    if (!status)
        return status;
    for (pugi::xml_node child : parsed.doc.document_element().children()) {
        if (!elementIs(child, relationshipsNamespace, "Relationship"))
            continue;
        Relationship r;
        r.id = QString::fromUtf8(child.attribute("Id").value());
        r.type = QString::fromUtf8(child.attribute("Type").value()).trimmed();
        r.target = QString::fromUtf8(child.attribute("Target").value()).trimmed();
        r.external = QString::fromUtf8(child.attribute("TargetMode").value()).compare(
                         QLatin1String("External"), Qt::CaseInsensitive) == 0;
        out->append(r);
    }
    return EngineStatus::ok();
}

EngineStatus ContentTypes::parse(const QByteArray &xml)
{
    defaults.clear();
    overrides.clear();
    ParsedPart parsed;
    const EngineStatus status = loadRoot(xml, contentTypesNamespace, "Types", QStringLiteral("内容类型清单"), &parsed);
    if (!status)
        return status;
    for (pugi::xml_node child : parsed.doc.document_element().children()) {
        const QString type = QString::fromUtf8(child.attribute("ContentType").value()).trimmed();
        if (elementIs(child, contentTypesNamespace, "Default")) {
            const QString extension = QString::fromUtf8(child.attribute("Extension").value()).trimmed();
            defaults.insert(lowerAscii(extension), type);
        } else if (elementIs(child, contentTypesNamespace, "Override")) {
            QString part = QString::fromUtf8(child.attribute("PartName").value()).trimmed();
            while (part.startsWith(QLatin1Char('/')))
                part.remove(0, 1);
            overrides.insert(lowerAscii(percentDecoded(part)), type);
        }
    }
    return EngineStatus::ok();
}

QString ContentTypes::typeOf(const QString &partName) const
{
    const QString key = lowerAscii(percentDecoded(partName));
    const auto override = overrides.constFind(key);
    if (override != overrides.constEnd())
        return override.value();
    const int slash = key.lastIndexOf(QLatin1Char('/'));
    const int dot = key.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return QString();
    return defaults.value(key.mid(dot + 1));
}

EngineStatus settingsProtection(const QByteArray &xml, bool *isProtected, QString *restriction)
{
    *isProtected = false;
    restriction->clear();
    ParsedPart parsed;
    const EngineStatus status = loadXml(xml, &parsed);
    if (!status)
        return status;
    const pugi::xml_node root = parsed.doc.document_element();
    if (!isWordElement(root, "settings"))
        return EngineStatus::ok();
    for (pugi::xml_node child : root.children()) {
        if (isWordElement(child, "documentProtection")) {
            if (!onOff(QString::fromUtf8(wordAttribute(child, "enforcement").value())))
                continue;
            // Without an edit restriction the element protects nothing (Word's own reading).
            const QString edit = QString::fromUtf8(wordAttribute(child, "edit").value()).trimmed();
            if (edit.isEmpty() || edit == QLatin1String("none"))
                continue;
            *isProtected = true;
            if (edit == QLatin1String("readOnly"))
                *restriction = QStringLiteral("只读，不允许任何更改");
            else if (edit == QLatin1String("comments"))
                *restriction = QStringLiteral("只允许插入批注");
            else if (edit == QLatin1String("trackedChanges"))
                *restriction = QStringLiteral("只允许修订");
            else if (edit == QLatin1String("forms"))
                *restriction = QStringLiteral("只允许填写窗体");
            else
                *restriction = QStringLiteral("限制编辑（%1）").arg(edit);
            return EngineStatus::ok();
        }
        if (isWordElement(child, "writeProtection")) {
            // A password to modify: Word opens the document read-only without it.
            if (wordAttribute(child, "hashValue") || wordAttribute(child, "hash")) {
                *isProtected = true;
                *restriction = QStringLiteral("需要密码才能修改");
                return EngineStatus::ok();
            }
        }
    }
    return EngineStatus::ok();
}

} // namespace Opc
