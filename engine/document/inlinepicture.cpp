// Putting a picture inline at the start of the main text: the main part, its relationships and
// the content types, each changed by splicing new markup in, every other byte kept.
#include "engine/document/inlinepicture.h"

#include "engine/document/docxdocument.h"
#include "engine/document/picture.h"
#include "engine/package/packagecheck.h"
#include "engine/xml/blockwalk.h"

#include <QSet>

#include <algorithm>

namespace {

using xml::Scanner;

// DrawingML comes in the two flavours of the standard, like WordprocessingML itself.
struct DrawingNamespaces
{
    const char *wordprocessingDrawing;
    const char *main;
    const char *picture;
    const char *relationships;
    const char *imageRelationship;
};

// The members are filled by position and are all plain strings, so a swapped pair would still
// compile. Keep the order of the struct here and in the strict set.
const DrawingNamespaces transitionalNamespaces = {
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/main",
    "http://schemas.openxmlformats.org/drawingml/2006/picture",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
};

const DrawingNamespaces strictNamespaces = {
    "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing",
    "http://purl.oclc.org/ooxml/drawingml/main",
    "http://purl.oclc.org/ooxml/drawingml/picture",
    "http://purl.oclc.org/ooxml/officeDocument/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/image",
};

// An inch is 1440 twips or 914400 EMU, and 914400 / 1440 = 635.
constexpr qint64 emuPerTwip = 635;

// A part the insertion has to change but cannot read as XML; `status` says why where a parser did.
EngineStatus unreadable(const QString &part,
                        EngineStatus status = EngineStatus::error(EngineStatus::MalformedXml,
                                                                  QStringLiteral("不是格式正确的 XML")))
{
    // The default status serves findRootEnd(), which reports failure only as a bool. A status that
    // came from a parser is passed in, so its own reason is kept and just gains the action and the
    // part name.
    return status.during(EngineStatus::Action::InsertPicture).inPart(part);
}

QByteArray escapedAttribute(const QString &text)
{
    // Each character is looked at once, so the ampersand of an entity just written is not escaped
    // again: "a&b<1>.png" becomes "a&amp;b&lt;1&gt;.png". The apostrophe is left as it is, so the
    // result must go between double quotes, as the callers here do.
    QByteArray out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters have no place in an attribute; a file name rarely holds any.
            if (c.unicode() >= 0x20)
                out += QString(c).toUtf8();
            break;
        }
    }
    return out;
}

QByteArray prefixOf(const Scanner &s)
{
    // The result is empty for an element in the default namespace. Callers then have to leave out
    // the colon as well, since "<:r>" is not a valid name.
    return QByteArray(s.qualifiedName(), s.prefixLength());
}

bool attributeNumber(const Scanner &s, xml::Ns ns, const char *local, qint64 *out)
{
    // A missing attribute leaves *out as it was, while one that is not a whole number sets it to
    // 0; both return false. A measure with a unit, such as "21cm", counts as not a number, so the
    // page size is then treated as unknown.
    const xml::Attribute *a = s.attribute(ns, local);
    if (!a)
        return false;
    bool ok = false;
    *out = QByteArray(a->value, a->valueLength).trimmed().toLongLong(&ok);
    return ok;
}

// Where the picture's run goes in the main part, and what else the part says that matters.
struct MainPlace
{
    bool strict = false;
    bool found = false;          // a paragraph to put the run in
    QByteArray wordPrefix;       // of that paragraph (or of the body when there is none)
    // This stays -1 when there is no body. It can also hold the place after the body's start tag
    // while emptyElement is set for a paragraph found later, so emptyElement has to be tested
    // first.
    int insertAt = -1;           // where the run (or a new paragraph) goes
    bool emptyElement = false;   // the paragraph (or body) is written <w:p/>: it must be opened
    int emptyStart = 0;          // the bytes of that start tag
    int emptyEnd = 0;
    QByteArray emptyName;        // its qualified name
    qint64 textWidthEmu = 0;     // the page's text area in the first section; 0 when unknown
    qint64 textHeightEmu = 0;
};

// Finds the first paragraph of the first body, as the main text reads it: through tables and
// content controls, not into text boxes.
class MainReader : public BlockWalk::Visitor
{
public:
    explicit MainReader(MainPlace *place) : place(place) {}

    BlockWalk::Step document(Scanner &s)
    {
        // The flavour is decided by the namespace bound to this element's own prefix, "xmlns:w"
        // for <w:document> or plain "xmlns" without a prefix. Declarations for other prefixes are
        // passed over, and with no matching one the transitional set is used.
        const QByteArray prefix = prefixOf(s);
        for (const xml::Attribute &a : s.attributes()) {
            const QByteArray name(a.name, a.nameLength);
            if (a.declaration && name == (prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix))
                place->strict = QByteArray(a.value, a.valueLength).contains("purl.oclc.org");
        }
        return BlockWalk::Step::Enter;
    }

    BlockWalk::Step body(Scanner &s)
    {
        // A second body ends the walk, so it cannot replace the place found in the first.
        if (bodySeen)
            return BlockWalk::Step::Stop;
        bodySeen = true;
        place->wordPrefix = prefixOf(s);
        if (s.isEmptyElement()) {
            openEmpty(s);
            return BlockWalk::Step::Stop;
        }
        // This is the fallback for a body with no paragraph: the new one goes right after the
        // body's start tag. If the walk reaches a paragraph, paragraph() replaces both this offset
        // and the prefix.
        place->insertAt = s.tokenEnd();
        return BlockWalk::Step::Enter;
    }

    // The start of a paragraph's content is after its properties.
    BlockWalk::Step paragraph(Scanner &s)
    {
        place->found = true;
        place->wordPrefix = prefixOf(s);
        if (s.isEmptyElement()) {
            openEmpty(s);
            return BlockWalk::Step::Stop;
        }
        // The scanner is moved on by hand to the first child or the end tag. Text, comments and
        // other tokens before that are passed over, and either outcome stops the walk, so only the
        // first paragraph is used.
        for (;;) {
            switch (s.next()) {
            case Scanner::StartElement:
                if (BlockWalk::isWord(s, "pPr")) {
                    // A run placed before w:pPr would break the schema, which wants the properties
                    // first. skipElement() ends on the closing tag, so tokenEnd() is the offset
                    // after </w:pPr>; for <w:pPr/> it is the offset after that tag itself.
                    if (!s.isEmptyElement() && !BlockWalk::skipElement(s))
                        return BlockWalk::Step::Fail;
                    place->insertAt = s.tokenEnd();
                } else {
                    // Without properties the run goes before whatever child comes first: in
                    // <w:p><w:r> it lands between the two tags.
                    place->insertAt = s.tokenBegin();
                }
                return BlockWalk::Step::Stop;
            case Scanner::EndElement:
                // A paragraph written <w:p></w:p> has no child to go before, so the run goes
                // before its end tag.
                place->insertAt = s.tokenBegin();
                return BlockWalk::Step::Stop;
            case Scanner::Error:
            case Scanner::EndOfInput:
                return BlockWalk::Step::Fail;
            default:
                break;
            }
        }
    }

private:
    void openEmpty(const Scanner &s)
    {
        // An empty element has no inside to insert into. Its end offset and its name, prefix
        // included, are kept so that prepare() can turn <w:p/> into a start tag, the content and a
        // matching end tag.
        place->emptyElement = true;
        place->emptyStart = s.tokenBegin();
        place->emptyEnd = s.tokenEnd();
        place->emptyName = QByteArray(s.qualifiedName(), s.qualifiedNameLength());
    }

    MainPlace *place;
    bool bodySeen = false;
};

// The largest wp:docPr id in a part and the first section's page (when `place` is given): Word
// wants every drawing's id unique in the document.
EngineStatus scanPart(const QByteArray &xml, qint64 *maxDocPrId, MainPlace *place)
{
    Scanner s(xml.constData(), xml.size());
    // Without a place the section counts as seen already, so a header or another part adds its
    // drawing ids but never changes the page size.
    bool sectionSeen = place == nullptr;
    qint64 pageWidth = 0, pageHeight = 0, left = 0, right = 0, top = 0, bottom = 0, gutter = 0;
    bool haveSize = false, haveMargins = false;
    for (;;) {
        const Scanner::Token token = s.next();
        if (token == Scanner::Error)
            return s.status();
        if (token == Scanner::EndOfInput)
            break;
        if (token != Scanner::StartElement)
            continue;
        qint64 id = 0;
        // The maximum is only ever raised, so one variable can be carried through several parts.
        // It is updated at once, which means that ids read before an error still count.
        if (s.localIs("docPr") && attributeNumber(s, xml::Ns::None, "id", &id))
            *maxDocPrId = std::max(*maxDocPrId, id);
        if (sectionSeen || !BlockWalk::isWord(s, "sectPr"))
            continue;
        sectionSeen = true;
        for (int depth = s.isEmptyElement() ? 0 : 1; depth > 0;) {
            const Scanner::Token inner = s.next();
            if (inner == Scanner::Error || inner == Scanner::EndOfInput)
                return s.status() ? EngineStatus::error(EngineStatus::MalformedXml) : s.status();
            if (inner == Scanner::EndElement) {
                --depth;
                continue;
            }
            if (inner != Scanner::StartElement)
                continue;
            ++depth;
            if (depth != 2)
                continue;
            if (BlockWalk::isWord(s, "pgSz")) {
                // Both values must be there and be numbers, otherwise the size stays unknown and
                // the picture is not scaled to the page.
                haveSize = attributeNumber(s, xml::Ns::Word, "w", &pageWidth)
                           && attributeNumber(s, xml::Ns::Word, "h", &pageHeight);
            } else if (BlockWalk::isWord(s, "pgMar")) {
                haveMargins = attributeNumber(s, xml::Ns::Word, "left", &left)
                              && attributeNumber(s, xml::Ns::Word, "right", &right)
                              && attributeNumber(s, xml::Ns::Word, "top", &top)
                              && attributeNumber(s, xml::Ns::Word, "bottom", &bottom);
                // The result is ignored on purpose: the gutter is optional, and without one it
                // stays 0 and takes nothing off the width.
                attributeNumber(s, xml::Ns::Word, "gutter", &gutter);
            }
        }
    }
    if (place && haveSize && haveMargins) {
        // A negative top or bottom margin means the same distance, with text allowed to overlap.
        const qint64 width = pageWidth - left - right - gutter;
        const qint64 height = pageHeight - std::abs(top) - std::abs(bottom);
        // For a Letter page 12240 twips wide with margins of 1800 on each side, the width is 8640
        // twips, or 5486400 EMU. Margins that leave no room keep both sizes at 0, which prepare()
        // takes as no limit.
        if (width > 0 && height > 0) {
            place->textWidthEmu = width * emuPerTwip;
            place->textHeightEmu = height * emuPerTwip;
        }
    }
    return EngineStatus::ok();
}

// Where children can be added to a part's root element.
struct RootEnd
{
    QByteArray prefix;
    QByteArray name;
    int insertAt = -1;
    bool emptyElement = false;
    int startEnd = 0;
};

bool findRootEnd(const QByteArray &xml, RootEnd *out)
{
    // The first start tag is the root, so a declaration or comments before it do not matter. For a
    // root written as an empty element startEnd is filled and insertAt stays -1; withChildren()
    // depends on emptyElement to choose between them.
    Scanner s(xml.constData(), xml.size());
    for (;;) {
        const Scanner::Token token = s.next();
        if (token == Scanner::Error || token == Scanner::EndOfInput)
            return false;
        if (token != Scanner::StartElement)
            continue;
        out->prefix = prefixOf(s);
        out->name = QByteArray(s.qualifiedName(), s.qualifiedNameLength());
        if (s.isEmptyElement()) {
            out->emptyElement = true;
            out->startEnd = s.tokenEnd();
            return true;
        }
        if (!BlockWalk::skipElement(s))
            return false;
        // The end tag just read is the root's: new children go right before it.
        out->insertAt = s.tokenBegin();
        return true;
    }
}

QByteArray withChildren(const QByteArray &xml, const RootEnd &root, const QByteArray &children)
{
    QByteArray out = xml;
    if (root.emptyElement) {
        // XML allows nothing between the slash and the bracket, so the last two bytes of the tag
        // are "/>". Replacing just those keeps the attributes: <Types xmlns="..."/> becomes <Types
        // xmlns="...">children</Types>.
        int slash = root.startEnd - 2;
        out.replace(slash, 2, ">" + children + "</" + root.name + ">");
    } else {
        out.insert(root.insertAt, children);
    }
    return out;
}

QString findName(const QStringList &names, const QString &name)
{
    // Part names in a package are compared without regard to case. The package's own spelling is
    // returned, so a changed part goes back under the name it already has; an empty result means
    // there is none.
    for (const QString &n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    return QString();
}

QString folderOf(const QString &partName)
{
    // The slash is kept, so "word/document.xml" gives "word/" and a file name can be appended
    // directly. A main part at the top of the package gives an empty folder, which every part name
    // starts with.
    const int slash = partName.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? partName.left(slash + 1) : QString();
}

// A prefix for one of our namespaces that cannot be mistaken for the paragraph's own.
QByteArray ownPrefix(const QByteArray &wanted, const QByteArray &wordPrefix)
{
    // If the text itself uses the prefix "a", the drawing gets "a1". The four prefixes wanted
    // differ from each other, so at most one is changed and they stay distinct.
    QByteArray prefix = wanted;
    while (prefix == wordPrefix)
        prefix += '1';
    return prefix;
}

QByteArray drawingRun(const MainPlace &place, const DrawingNamespaces &ns, const QByteArray &relationshipId,
                      qint64 docPrId, const QString &description, qint64 cx, qint64 cy)
{
    // The colon is part of this value, so text in the default namespace gets <r><drawing> and
    // prefixed text gets <w:r><w:drawing>.
    const QByteArray w = place.wordPrefix.isEmpty() ? QByteArray() : place.wordPrefix + ':';
    const QByteArray wp = ownPrefix("wp", place.wordPrefix);
    const QByteArray a = ownPrefix("a", place.wordPrefix);
    const QByteArray pic = ownPrefix("pic", place.wordPrefix);
    const QByteArray r = ownPrefix("r", place.wordPrefix);
    // The same text is used for wp:extent, the space taken in the line, and for a:ext, the size of
    // the picture's shape. The two have to agree, or the picture would not fit its frame.
    const QByteArray size = "cx=\"" + QByteArray::number(cx) + "\" cy=\"" + QByteArray::number(cy) + "\"";
    const QByteArray name = escapedAttribute(description);
    const QByteArray id = QByteArray::number(docPrId);
    QByteArray run;
    run += "<" + w + "r><" + w + "drawing>";
    // All four namespaces are declared on the inline element itself, so the run does not depend on
    // what the root of the part declares and the root need not be touched.
    run += "<" + wp + ":inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" xmlns:" + wp + "=\""
           + ns.wordprocessingDrawing + "\" xmlns:" + a + "=\"" + ns.main + "\" xmlns:" + pic + "=\"" + ns.picture
           + "\" xmlns:" + r + "=\"" + ns.relationships + "\">";
    run += "<" + wp + ":extent " + size + "/>";
    run += "<" + wp + ":effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>";
    run += "<" + wp + ":docPr id=\"" + id + "\" name=\"" + QStringLiteral("图片 %1").arg(docPrId).toUtf8()
           + "\" descr=\"" + name + "\"/>";
    run += "<" + wp + ":cNvGraphicFramePr><" + a + ":graphicFrameLocks noChangeAspect=\"1\"/></" + wp
           + ":cNvGraphicFramePr>";
    run += "<" + a + ":graphic><" + a + ":graphicData uri=\"" + ns.picture + "\">";
    run += "<" + pic + ":pic><" + pic + ":nvPicPr><" + pic + ":cNvPr id=\"0\" name=\"" + name + "\"/><" + pic
           + ":cNvPicPr/></" + pic + ":nvPicPr>";
    // The id here must be the one prepare() gives the new relationship, since it is the only link
    // from the drawing to the image bytes.
    run += "<" + pic + ":blipFill><" + a + ":blip " + r + ":embed=\"" + relationshipId + "\"/><" + a + ":stretch><" + a
           + ":fillRect/></" + a + ":stretch></" + pic + ":blipFill>";
    run += "<" + pic + ":spPr><" + a + ":xfrm><" + a + ":off x=\"0\" y=\"0\"/><" + a + ":ext " + size + "/></" + a
           + ":xfrm><" + a + ":prstGeom prst=\"rect\"><" + a + ":avLst/></" + a + ":prstGeom></" + pic + ":spPr>";
    run += "</" + pic + ":pic></" + a + ":graphicData></" + a + ":graphic></" + wp + ":inline>";
    run += "</" + w + "drawing></" + w + "r>";
    return run;
}

} // namespace

EngineStatus InlinePicture::prepare(const DocxDocument &document, const Picture &picture, InlinePicture *out)
{
    *out = InlinePicture();
    const QString mainName = document.mainPartName();
    const QStringList names = document.partNames();

    QByteArray mainXml;
    EngineStatus status = document.readPart(mainName, &mainXml);
    if (!status)
        return status;
    MainPlace place;
    MainReader reader(&place);
    Scanner scanner(mainXml.constData(), mainXml.size());
    const EngineStatus read = BlockWalk::statusOf(BlockWalk::walkDocument(scanner, reader), scanner);
    if (!read)
        return unreadable(mainName, read);
    // An empty body also leaves insertAt at -1, but it can be opened. Only when neither holds is
    // there nowhere to put the picture.
    if (place.insertAt < 0 && !place.emptyElement)
        return unreadable(mainName, EngineStatus::error(EngineStatus::MalformedXml, QStringLiteral("没有正文")));
    qint64 maxDocPrId = 0;
    const EngineStatus scanned = scanPart(mainXml, &maxDocPrId, &place);
    if (!scanned)
        return unreadable(mainName, scanned);
    for (const QString &name : names) {
        // The main part has been scanned already. The others that can hold drawings, such as
        // headers, footers and notes, are looked for in its folder, and their ids must not be
        // reused either.
        if (name == mainName || !name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
            || !name.startsWith(folderOf(mainName)) || name.contains(QLatin1String("_rels/")))
            continue;
        QByteArray xml;
        // A part that cannot be read holds no drawings Word would show either.
        if (document.readPart(name, &xml))
            scanPart(xml, &maxDocPrId, nullptr);
    }
    const DrawingNamespaces &ns = place.strict ? strictNamespaces : transitionalNamespaces;

    // The picture's own part, numbered past every picture the package has.
    const QString mediaFolder = folderOf(mainName) + QStringLiteral("media/");
    // Names are kept in lower case and without extension, so image1.png also rules out
    // image1.jpeg. The first free number is taken: with image1 and image3 present the new file is
    // image2.
    QSet<QString> taken;
    for (const QString &name : names) {
        if (name.startsWith(mediaFolder, Qt::CaseInsensitive)) {
            const QString file = name.mid(mediaFolder.size());
            taken.insert(file.left(file.lastIndexOf(QLatin1Char('.'))).toLower());
        }
    }
    int number = 1;
    while (taken.contains(QStringLiteral("image%1").arg(number)))
        ++number;
    const QString mediaFile = QStringLiteral("image%1.%2").arg(number).arg(picture.extension);
    const QString mediaName = mediaFolder + mediaFile;
    out->parts.insert(mediaName, picture.bytes);

    // Its relationship from the main part.
    const QString relsWanted = Opc::relationshipsPartName(mainName);
    QString relsName = findName(names, relsWanted);
    QByteArray relationshipId;
    // The opening bracket is left out because an existing part may use a prefix that has to come
    // between it and the name. %ID% is filled in once the id is known. The target is relative to
    // the main part's folder, hence "media/" without it.
    const QByteArray relationship = "Relationship Id=\"%ID%\" Type=\"" + QByteArray(ns.imageRelationship)
                                    + "\" Target=\"media/" + escapedAttribute(mediaFile) + "\"/>";
    if (relsName.isEmpty()) {
        relsName = relsWanted;
        // A new relationships part has no other entries, so the first id cannot clash.
        relationshipId = "rId1";
        QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\""
                          + QByteArray(Opc::relationshipsNamespace) + "\"><" + relationship + "</Relationships>";
        out->parts.insert(relsName, rels.replace("%ID%", relationshipId));
    } else {
        QByteArray rels;
        status = document.readPart(relsName, &rels);
        if (!status)
            return status;
        QVector<Relationship> existing;
        RootEnd root;
        const EngineStatus parsed = Opc::parseRelationships(rels, &existing);
        if (!parsed || !findRootEnd(rels, &root))
            return parsed ? unreadable(relsName) : unreadable(relsName, parsed);
        QSet<QString> ids;
        for (const Relationship &r : existing)
            ids.insert(r.id);
        // Counting starts after the number of entries, and the loop deals with gaps: with rId1,
        // rId2 and rId4 it starts at 4, finds that taken and settles on 5. A repeated id would
        // leave the reference in the drawing ambiguous.
        int n = existing.size() + 1;
        while (ids.contains(QStringLiteral("rId%1").arg(n)))
            ++n;
        relationshipId = "rId" + QByteArray::number(n);
        // The new element takes the root's prefix so that it lands in the same namespace; without
        // it, a part with a prefixed root would get an element in no namespace.
        const QByteArray element = "<" + (root.prefix.isEmpty() ? QByteArray() : root.prefix + ':')
                                   + QByteArray(relationship).replace("%ID%", relationshipId);
        out->parts.insert(relsName, withChildren(rels, root, element));
    }

    // Content types for the new parts, where the package has none yet.
    QString typesName = findName(names, QStringLiteral("[Content_Types].xml"));
    if (typesName.isEmpty())
        typesName = QStringLiteral("[Content_Types].xml");
    QByteArray types;
    status = document.readPart(typesName, &types);
    if (!status)
        return status;
    Opc::ContentTypes known;
    RootEnd typesRoot;
    const EngineStatus parsed = known.parse(types);
    if (!parsed || !findRootEnd(types, &typesRoot))
        return parsed ? unreadable(typesName) : unreadable(typesName, parsed);
    const QByteArray t = typesRoot.prefix.isEmpty() ? QByteArray() : typesRoot.prefix + ':';
    QByteArray typeElements;
    // A type already known for the name, for instance from an earlier png picture, is enough, and
    // a second Default for one extension is not allowed. The extension comes from the readers in
    // picture.cpp, so it needs no escaping.
    if (known.typeOf(mediaName).isEmpty())
        typeElements += "<" + t + "Default Extension=\"" + picture.extension.toUtf8() + "\" ContentType=\""
                        + picture.contentType.toUtf8() + "\"/>";
    if (known.typeOf(relsName).isEmpty())
        typeElements += "<" + t + "Override PartName=\"/" + escapedAttribute(relsName)
                        + "\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>";
    // When both types are known, the part is left out of the changes altogether.
    if (!typeElements.isEmpty())
        out->parts.insert(typesName, withChildren(types, typesRoot, typeElements));

    // The drawing, no larger than the page's text area.
    double scale = 1;
    // The width limit comes first and the height is tested at that scale. In a text area of
    // 5486400 by 8229600 EMU, a picture of 11430000 by 19050000 gets 0.48, which still leaves a
    // height of 9144000, so the scale becomes 0.432. The second scale is always the smaller, so
    // the width still fits.
    if (place.textWidthEmu > 0 && picture.widthEmu() > place.textWidthEmu)
        scale = double(place.textWidthEmu) / double(picture.widthEmu());
    if (place.textHeightEmu > 0 && picture.heightEmu() * scale > place.textHeightEmu)
        scale = double(place.textHeightEmu) / double(picture.heightEmu());
    // The conversion drops the fraction, so a very thin picture could reach 0. One of 9144000000
    // by 91 EMU scaled to a width of 5486400 leaves a height of about 0.05, which is raised to 1.
    out->widthEmu = std::max<qint64>(1, qint64(picture.widthEmu() * scale));
    out->heightEmu = std::max<qint64>(1, qint64(picture.heightEmu() * scale));
    // The id is one more than the largest found in the parts scanned, or 1 when they hold no
    // drawing with a positive id.
    const QByteArray run = drawingRun(place, ns, relationshipId, maxDocPrId + 1, picture.fileName, out->widthEmu,
                                      out->heightEmu);
    const QByteArray w = place.wordPrefix.isEmpty() ? QByteArray() : place.wordPrefix + ':';
    // Without a paragraph anywhere the picture gets one of its own.
    const QByteArray inserted = place.found ? run : "<" + w + "p>" + run + "</" + w + "p>";
    out->mainXml = mainXml;
    // The offsets belong to the part as it was read, so this has to be the only splice. <w:p/>
    // becomes <w:p>run</w:p>, and an empty body is opened the same way around the new paragraph.
    if (place.emptyElement)
        out->mainXml.replace(place.emptyEnd - 2, 2, ">" + inserted + "</" + place.emptyName + ">");
    else
        out->mainXml.insert(place.insertAt, inserted);
    return EngineStatus::ok();
}
