// Finding the stories of a part by byte range, and searching them with the main text's machinery:
// each story is lifted into a small document of its own whose body holds its bytes as they are,
// and put back where it came from.
#include "engine/document/storypart.h"

#include "engine/text/maintext.h"
#include "engine/xml/xmlscanner.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("StoryPart", text);
}

bool isWord(const xml::Scanner &s, const char *local)
{
    return s.ns() == xml::Ns::Word && s.localIs(local);
}

bool isMc(const xml::Scanner &s, const char *local)
{
    return s.ns() == xml::Ns::Mc && s.localIs(local);
}

// One namespace declaration as written: the prefix it binds and the whole attribute.
struct Declaration
{
    QByteArray prefix;
    QByteArray text;
};

// The declarations of the element the scanner is on.
void declarationsOf(const xml::Scanner &s, std::vector<Declaration> *out)
{
    out->clear();
    for (const xml::Attribute &a : s.attributes()) {
        if (!a.declaration)
            continue;
        const QByteArray name(a.name, a.nameLength);
        const QByteArray value(a.value, a.valueLength);
        const char quote = value.contains('"') ? '\'' : '"';
        out->push_back(Declaration{a.prefixLength ? name.mid(a.prefixLength + 1) : QByteArray(),
                                   ' ' + name + '=' + quote + value + quote});
    }
}

// What the open elements of the walk are to it.
enum class Frame : std::uint8_t { Other, Container, Alternate, FirstChoice, LaterBranch, Section };

// An on/off property (w:titlePg, w:evenAndOddHeaders): on unless its w:val says otherwise.
bool isOn(const xml::Scanner &s)
{
    const xml::Attribute *value = s.attribute(xml::Ns::Word, "val");
    return !value || !(value->valueIs("0") || value->valueIs("false") || value->valueIs("off"));
}

struct Open
{
    Frame frame = Frame::Other;
    std::vector<Declaration> declarations;
    int segment = -1;   // Container: its entry in PartStories::containers
};

// An mc:AlternateContent being read: the text boxes of its first choice, which the later
// branches copy in the same order.
struct Alternate
{
    std::vector<int> primaries;
    int branches = 0;
    int inBranch = 0;
};

// Every declaration in scope (the open elements' and `own`), each prefix once.
QByteArray declarationsInScope(const std::vector<Open> &open, const std::vector<Declaration> &own)
{
    std::vector<Declaration> scope;
    auto add = [&scope](const std::vector<Declaration> &declarations) {
        for (const Declaration &d : declarations) {
            bool replaced = false;
            for (Declaration &s : scope) {
                if (s.prefix == d.prefix) {
                    s = d;
                    replaced = true;
                }
            }
            if (!replaced)
                scope.push_back(d);
        }
    };
    for (const Open &o : open)
        add(o.declarations);
    add(own);
    QByteArray out;
    for (const Declaration &d : scope)
        out += d.text;
    return out;
}

StoryType referenceType(bool header, const xml::Scanner &s)
{
    const xml::Attribute *type = s.attribute(xml::Ns::Word, "type");
    if (type && type->valueIs("first"))
        return header ? StoryType::FirstPageHeader : StoryType::FirstPageFooter;
    if (type && type->valueIs("even"))
        return header ? StoryType::EvenPagesHeader : StoryType::EvenPagesFooter;
    return header ? StoryType::PrimaryHeader : StoryType::PrimaryFooter;
}

QString relationshipId(const xml::Scanner &s)
{
    for (const xml::Attribute &a : s.attributes()) {
        if (!a.declaration && a.ns == xml::Ns::Other && a.localIs("id"))
            return QString::fromUtf8(a.value, a.valueLength);
    }
    return QString();
}

// Whether a note or comment element the scanner is on holds text a reader sees: notes of a type
// other than normal are the separators and continuation notices Word draws itself.
bool isRealNote(const xml::Scanner &s)
{
    const xml::Attribute *type = s.attribute(xml::Ns::Word, "type");
    return !type || type->valueIs("normal");
}

// The element that wraps the segments: bound to WordprocessingML under a prefix of its own, so
// that the body holds the segment's bytes with their own prefixes untouched.
const char wrapperPrefix[] = "velqorStory";
const QByteArray documentStart = QByteArrayLiteral(
    "<velqorStory:document xmlns:velqorStory=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">");
const QByteArray documentEnd = QByteArrayLiteral("</velqorStory:document>");
const QByteArray bodyEnd = QByteArrayLiteral("</velqorStory:body>");

QByteArray bodyStart(const StorySegment &segment)
{
    return QByteArrayLiteral("<velqorStory:body") + segment.declarations
        + (segment.preserveSpace ? QByteArrayLiteral(" xml:space=\"preserve\">") : QByteArrayLiteral(">"));
}

// The small document holding the segments, one body each.
EngineStatus wrap(const QByteArray &xml, const QVector<StorySegment> &segments, MainText *out)
{
    QByteArray wrapped = documentStart;
    for (const StorySegment &segment : segments) {
        const QByteArray content = QByteArray::fromRawData(xml.constData() + segment.begin, segment.end - segment.begin);
        if (content.contains(wrapperPrefix)) {
            return EngineStatus::error(EngineStatus::Unsupported,
                                       tr("文档中用到了本程序保留的命名空间前缀 velqorStory，无法在页眉页脚等处查找"));
        }
        wrapped += bodyStart(segment);
        wrapped += content;
        wrapped += bodyEnd;
    }
    wrapped += documentEnd;
    return MainText::parse(wrapped, out);
}

// One pass over a part's elements, or over some of them read one after the other as fragments.
struct PartWalk
{
    explicit PartWalk(PartStories *stories) : out(stories) {}

    // Reads what `s` holds to its end; its offsets lie `offset` bytes into the part.
    EngineStatus run(xml::Scanner &s, int offset);

    PartStories *out;
    std::vector<Open> open;
    std::vector<Alternate> alternates;
    std::vector<Declaration> own;
    enum class Root { Unknown, Blocks, Notes, Other } root = Root::Unknown;
    // The section being read: where its references start, and whether it has a first page of its own.
    int sectionReferences = -1;
    bool titlePage = false;
};

EngineStatus PartWalk::run(xml::Scanner &s, int offset)
{
    for (;;) {
        const xml::Scanner::Token token = s.next();
        if (token == xml::Scanner::Error)
            return s.status() ? EngineStatus::error(EngineStatus::MalformedXml) : s.status();
        if (token == xml::Scanner::EndOfInput)
            break;
        if (token == xml::Scanner::EndElement) {
            if (open.empty())
                continue;
            const Open &top = open.back();
            if (top.frame == Frame::Section && sectionReferences >= 0) {
                // A first-page header or footer is used only where the section has a first page
                // of its own; otherwise Word neither shows nor searches it.
                if (!titlePage) {
                    auto &references = out->references;
                    references.erase(std::remove_if(references.begin() + sectionReferences, references.end(),
                                                    [](const QPair<StoryType, QString> &r) {
                                                        return r.first == StoryType::FirstPageHeader
                                                            || r.first == StoryType::FirstPageFooter;
                                                    }),
                                     references.end());
                }
                sectionReferences = -1;
            }
            if (top.frame == Frame::Container) {
                StorySegment &segment = out->containers[top.segment];
                segment.end = std::max(segment.begin, offset + s.tokenBegin());
            }
            else if (top.frame == Frame::Alternate)
                alternates.pop_back();
            open.pop_back();
            continue;
        }
        if (token != xml::Scanner::StartElement)
            continue;
        declarationsOf(s, &own);
        Open element;
        element.declarations = own;
        if (open.empty() && root == Root::Unknown) {
            root = isWord(s, "hdr") || isWord(s, "ftr") ? Root::Blocks
                : isWord(s, "footnotes") || isWord(s, "endnotes") || isWord(s, "comments") ? Root::Notes
                                                                                           : Root::Other;
            if (root == Root::Blocks)
                element.frame = Frame::Container;
        } else if (open.size() == 1 && root == Root::Notes
                   && (isWord(s, "footnote") || isWord(s, "endnote") || isWord(s, "comment")) && isRealNote(s)) {
            element.frame = Frame::Container;
        } else if (isWord(s, "headerReference") || isWord(s, "footerReference")) {
            out->references.append({referenceType(isWord(s, "headerReference"), s), relationshipId(s)});
        } else if (isWord(s, "txbxContent")) {
            StorySegment segment;
            segment.declarations = declarationsInScope(open, own);
            segment.preserveSpace = s.preserveSpace();
            segment.begin = offset + s.tokenEnd();
            const bool empty = s.isEmptyElement();
            // Word keeps no text box inside another: one inside is read as part of the outer one.
            if (s.skipElement() != xml::Scanner::EndElement)
                return s.status() ? EngineStatus::error(EngineStatus::MalformedXml) : s.status();
            segment.end = empty ? segment.begin : offset + s.tokenBegin();
            Frame branch = Frame::Other;
            for (auto it = open.rbegin(); it != open.rend(); ++it) {
                if (it->frame == Frame::FirstChoice || it->frame == Frame::LaterBranch) {
                    branch = it->frame;
                    break;
                }
                if (it->frame == Frame::Alternate)
                    break;
            }
            if (branch == Frame::FirstChoice) {
                segment.textBox = out->textBoxCount++;
                alternates.back().primaries.push_back(segment.textBox);
            } else if (branch == Frame::LaterBranch) {
                Alternate &alternate = alternates.back();
                const int k = alternate.inBranch++;
                if (k < int(alternate.primaries.size())) {
                    segment.textBox = alternate.primaries[size_t(k)];
                    segment.mirror = true;
                } else {
                    segment.textBox = out->textBoxCount++;
                }
            } else {
                segment.textBox = out->textBoxCount++;
            }
            out->textBoxes.append(segment);
            continue;
        } else if (isWord(s, "sectPr")) {
            element.frame = Frame::Section;
            sectionReferences = out->references.size();
            titlePage = false;
        } else if (isWord(s, "titlePg")) {
            titlePage = sectionReferences >= 0 && isOn(s);
        } else if (isMc(s, "AlternateContent")) {
            element.frame = Frame::Alternate;
            alternates.push_back(Alternate());
        } else if (!open.empty() && open.back().frame == Frame::Alternate && (isMc(s, "Choice") || isMc(s, "Fallback"))) {
            Alternate &alternate = alternates.back();
            element.frame = alternate.branches++ == 0 && isMc(s, "Choice") ? Frame::FirstChoice : Frame::LaterBranch;
            alternate.inBranch = 0;
        }
        if (element.frame == Frame::Container) {
            StorySegment segment;
            segment.declarations = declarationsInScope(open, own);
            segment.preserveSpace = s.preserveSpace();
            segment.begin = offset + s.tokenEnd();
            segment.end = segment.begin;
            element.segment = out->containers.size();
            out->containers.append(segment);
        }
        open.push_back(std::move(element));
    }
    return EngineStatus::ok();
}

} // namespace

namespace StoryPart {

bool evenAndOddHeaders(const QByteArray &settingsXml)
{
    xml::Scanner s(settingsXml.constData(), settingsXml.size());
    for (;;) {
        const xml::Scanner::Token token = s.next();
        if (token == xml::Scanner::Error || token == xml::Scanner::EndOfInput)
            return false;
        if (token == xml::Scanner::StartElement && isWord(s, "evenAndOddHeaders"))
            return isOn(s);
    }
}

EngineStatus scan(const QByteArray &xml, PartStories *out)
{
    *out = PartStories();
    xml::Scanner s(xml.constData(), xml.size());
    PartWalk walk(out);
    return walk.run(s, 0);
}

EngineStatus scanMainText(const MainText &text, PartStories *out)
{
    const QByteArray &xml = text.readXml();
    std::vector<MainText::StoryBlock> blocks;
    if (!text.storyBlocks(&blocks))
        return scan(xml, out);
    *out = PartStories();
    if (blocks.empty())
        return EngineStatus::ok();
    // The blocks are read as fragments under the root's prefixes, the root's declarations being
    // the only ones around them, so the segments found carry the same declarations as a pass over
    // the whole part gives them.
    xml::Scanner root(xml.constData(), xml.size());
    xml::Scanner::Token token = root.next();
    while (token != xml::Scanner::StartElement && token != xml::Scanner::Error && token != xml::Scanner::EndOfInput)
        token = root.next();
    if (token != xml::Scanner::StartElement)
        return scan(xml, out);
    const xml::Bindings inScope = root.bindings();
    PartWalk walk(out);
    walk.root = PartWalk::Root::Other;
    Open document;
    declarationsOf(root, &document.declarations);
    walk.open.push_back(std::move(document));
    for (const MainText::StoryBlock &block : blocks) {
        xml::Scanner s(xml.constData() + block.begin, block.end - block.begin, inScope, block.preserveSpace);
        const EngineStatus status = walk.run(s, block.begin);
        if (!status)
            return status;
    }
    return EngineStatus::ok();
}

EngineStatus execute(const QByteArray &xml, const QVector<StorySegment> &segments, const QString &findText,
                     const QString &replaceText, const FindOptions &options, ReplaceMode mode, int *count,
                     QByteArray *newXml)
{
    *count = 0;
    if (newXml)
        newXml->clear();
    if (segments.isEmpty())
        return EngineStatus::ok();
    MainText text;
    EngineStatus status = wrap(xml, segments, &text);
    if (!status)
        return status;
    // Counting is a replacement on a copy that is thrown away: the same matcher, every match.
    const ReplaceMode run = newXml ? mode : ReplaceMode::All;
    const QString replacement = newXml ? replaceText : QString();
    bool found = false;
    int replaced = 0;
    status = text.execute(findText, replacement, options, run, &found, &replaced);
    if (!status)
        return status;
    *count = run == ReplaceMode::All ? replaced : int(found);
    if (!newXml || !found || run == ReplaceMode::None || !text.isModified())
        return EngineStatus::ok();

    // Outside its paragraphs the small document is as it was written, so each body's new
    // content lies between the tags that were put around it.
    const QByteArray wrapped = text.toXml();
    QByteArray result;
    result.reserve(xml.size() + wrapped.size() - xml.size() / 2);
    int copied = 0;
    int at = documentStart.size();
    for (const StorySegment &segment : segments) {
        const QByteArray start = bodyStart(segment);
        if (!wrapped.mid(at, start.size()).startsWith(start))
            return EngineStatus::error(EngineStatus::MalformedXml, tr("替换后的文本无法放回原处，文档未作修改"));
        at += start.size();
        const int end = wrapped.indexOf(bodyEnd, at);
        if (end < 0)
            return EngineStatus::error(EngineStatus::MalformedXml, tr("替换后的文本无法放回原处，文档未作修改"));
        result.append(xml.constData() + copied, segment.begin - copied);
        result.append(wrapped.constData() + at, end - at);
        copied = segment.end;
        at = end + bodyEnd.size();
    }
    result.append(xml.constData() + copied, xml.size() - copied);
    *newXml = result;
    return EngineStatus::ok();
}

EngineStatus prepare(const QByteArray &xml, const QVector<StorySegment> &segments, MainText *out)
{
    return wrap(xml, segments, out);
}

EngineStatus plainText(const QByteArray &xml, const QVector<StorySegment> &segments, QString *out)
{
    out->clear();
    if (segments.isEmpty())
        return EngineStatus::ok();
    MainText text;
    const EngineStatus status = wrap(xml, segments, &text);
    if (status)
        *out = text.plainText();
    return status;
}

} // namespace StoryPart
