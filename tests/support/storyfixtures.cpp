/*
 * Builds small documents as maps from part path to XML bytes, with "KEY" placed in headers,
 * footers, notes, comments or text boxes. caseFor chooses a document by name, puts it together
 * from the builders above it, and records how often the keyword occurs and which texts are
 * expected once KEY has become NEW. The parts are tied together by ids: ref derives a relationship
 * id from the part name, and noteReference points at the note that notes writes. caseNames repeats
 * the names caseFor knows, so the two must be changed together.
 */
#include "support/storyfixtures.h"

#include "support/docxfixture.h"

namespace StoryFixture {

namespace {

// Every prefix the builders use must be declared here, because header() puts this one string on
// each root it writes; an undeclared prefix makes the part unreadable to a namespace-aware parser.
const QByteArray wordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                          "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                          "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                          "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
                          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

} // namespace

QByteArray p(const QByteArray &text)
{
    // The text goes in unescaped, so it must already be valid XML character data.
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// "KEY" in three runs of different formatting.
QByteArray splitKey(const QByteArray &before)
{
    // No single w:t holds the keyword: K is bold, E italic and Y plain. A search that looks at one
    // w:t at a time finds nothing, while splitKey("脚注 ") reads as "脚注 KEY".
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + before + "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>K</w:t></w:r>"
           "<w:r><w:rPr><w:i/></w:rPr><w:t>E</w:t></w:r><w:r><w:t>Y</w:t></w:r></w:p>";
}

QByteArray header(const QByteArray &root, const QByteArray &content)
{
    // Despite the name this serves any part with a w: root: "hdr", "ftr", "settings" and
    // "comments" all pass through here.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:" + root + ' ' + wordNs + '>' + content
        + "</w:" + root + '>';
}

// A VML text box (Word's older shape), anchored in a paragraph.
QByteArray vmlTextBox(const QByteArray &text)
{
    return "<w:p><w:r><w:pict><v:shape style=\"width:120pt;height:40pt\"><v:textbox><w:txbxContent>" + p(text)
        + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
}

// A text box as Word 2010 and later write it: the DrawingML shape, and its VML copy for older readers.
QByteArray alternateTextBox(const QByteArray &text)
{
    // The text is written twice, once in mc:Choice and once in mc:Fallback, and a reader shows
    // only one of them. caseFor therefore counts a keyword in it as one occurrence, though the
    // bytes hold two.
    return "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor distT=\"0\" distB=\"0\" "
           "distL=\"0\" distR=\"0\" simplePos=\"0\" relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" "
           "allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0"
           "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset>"
           "</wp:positionV><wp:extent cx=\"1828800\" cy=\"457200\"/><wp:wrapNone/><wp:docPr id=\"7\" name=\"Box\"/>"
           "<a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
           "<wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1828800\" "
           "cy=\"457200\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></wps:spPr><wps:txbx>"
           "<w:txbxContent>" + p(text) + "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData>"
           "</a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape style=\"width:144pt;"
           "height:36pt\"><v:textbox><w:txbxContent>" + p(text) + "</w:txbxContent></v:textbox></v:shape></w:pict>"
           "</mc:Fallback></mc:AlternateContent></w:r></w:p>";
}

// An "s" added to kind names the root, so "footnote" gives w:footnotes. real lands directly inside
// the note and must be whole paragraphs or tables, not runs.
QByteArray notes(const QByteArray &kind, const QByteArray &real)
{
    // The separators Word draws itself hold no text a reader sees: "KEY" there must stay.
    return header(kind + "s", "<w:" + kind + " w:type=\"separator\" w:id=\"-1\">" + p("KEY") + "</w:" + kind + ">"
                                  "<w:" + kind + " w:type=\"continuationNotice\" w:id=\"0\">" + p("KEY") + "</w:" + kind + ">"
                                  "<w:" + kind + " w:id=\"1\">" + real + "</w:" + kind + ">");
}

QByteArray noteReference(const QByteArray &kind)
{
    // The id must stay equal to that of the real note in notes(), or the reference points at
    // nothing. The element name comes from kind: "endnote" gives w:endnoteReference.
    return "<w:p><w:r><w:t xml:space=\"preserve\">正文</w:t></w:r><w:r><w:rPr><w:vertAlign w:val=\"superscript\"/>"
           "</w:rPr><w:" + kind + "Reference w:id=\"1\"/></w:r></w:p>";
}

QByteArray sectPr(const QByteArray &references)
{
    // References come before w:pgSz, the order the schema demands. w:titlePg is what makes a
    // header of type "first" take effect.
    return "<w:sectPr>" + references + "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:titlePg/></w:sectPr>";
}

QByteArray ref(const char *kind, const char *type, const char *part)
{
    // ref("header", "default", "header1") writes a w:headerReference with r:id "rId_header1". It
    // resolves only if the package's relationships give word/header1.xml the same id.
    return QByteArray("<w:") + kind + "Reference w:type=\"" + type + "\" r:id=\"rId_" + part + "\"/>";
}

// An unknown name matches no branch and returns an empty Case: no parts, zero counts, nothing
// expected.
Case caseFor(const QString &name)
{
    Case c;
    const QByteArray plainSect = sectPr(ref("header", "default", "header1"));
    // Each caller ends its body with the section properties, which must be the last element there.
    auto withBody = [&](const QByteArray &body) { c.parts.insert(QStringLiteral("word/document.xml"), DocxFixture::document(body)); };
    if (name == QLatin1String("header-split")) {
        withBody(p("正文") + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", splitKey("页眉 ")));
        // The keyword counts once although it is spread over three runs.
        c.inStories = 1;
        c.expected << QStringLiteral("页眉 NEW");
    } else if (name == QLatin1String("first-and-even")) {
        withBody(p("正文") + sectPr(ref("header", "first", "header1") + ref("footer", "even", "footer1")
                                    + ref("footer", "default", "footer2")));
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("首页 KEY")));
        c.parts.insert(QStringLiteral("word/footer1.xml"), header("ftr", p("偶数页 KEY")));
        c.parts.insert(QStringLiteral("word/footer2.xml"), header("ftr", p("页脚 KEY KEY")));
        // Without w:evenAndOddHeaders in the settings part, the footer of type "even" is not used.
        c.parts.insert(QStringLiteral("word/settings.xml"),
                       header("settings", "<w:evenAndOddHeaders/>"));
        // One in the first-page header, one in the even footer and two in the default footer.
        c.inStories = 4;
        c.expected << QStringLiteral("首页 NEW") << QStringLiteral("偶数页 NEW") << QStringLiteral("页脚 NEW NEW");
    } else if (name == QLatin1String("header-shared-by-two-sections")) {
        // A section's properties sit in its last paragraph, except for the final section, whose
        // properties end the body. Both name the same header part, so its keyword is stored, and
        // counted, once.
        withBody("<w:p><w:pPr>" + plainSect + "</w:pPr><w:r><w:t>第一节</w:t></w:r></w:p>" + p("第二节 KEY") + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("共用 KEY")));
        c.inStories = 1;
        c.inMain = 1;
        c.expected << QStringLiteral("共用 NEW") << QStringLiteral("第二节 NEW");
    } else if (name == QLatin1String("text-box-in-header")) {
        withBody(p("正文") + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("页眉") + vmlTextBox("框 KEY")));
        c.inStories = 1;
        c.expected << QStringLiteral("框 NEW");
    } else if (name == QLatin1String("footnote-with-table")) {
        withBody(noteReference("footnote") + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("页眉")));
        // The note holds a split keyword and a second one in a table cell, which makes two. Those
        // in the separators are left out of the count.
        c.parts.insert(QStringLiteral("word/footnotes.xml"),
                       notes("footnote", splitKey("脚注 ") + "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid>"
                                         "<w:tr><w:tc>" + p("格 KEY") + "</w:tc></w:tr></w:tbl>" + p("")));
        c.inStories = 2;
        c.expected << QStringLiteral("脚注 NEW") << QStringLiteral("格 NEW");
    } else if (name == QLatin1String("endnote")) {
        withBody(noteReference("endnote") + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("页眉")));
        c.parts.insert(QStringLiteral("word/endnotes.xml"), notes("endnote", p("尾注 KEY")));
        c.inStories = 1;
        c.expected << QStringLiteral("尾注 NEW");
    } else if (name == QLatin1String("comment")) {
        // Id 0 joins the range start, the range end, the reference and the w:comment in the
        // comments part; all four must agree.
        withBody("<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>批注处</w:t></w:r><w:commentRangeEnd w:id=\"0\"/>"
                 "<w:r><w:commentReference w:id=\"0\"/></w:r></w:p>" + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("页眉")));
        c.parts.insert(QStringLiteral("word/comments.xml"),
                       header("comments", "<w:comment w:id=\"0\" w:author=\"A\">" + p("批注 KEY") + "</w:comment>"));
        c.inStories = 1;
        c.expected << QStringLiteral("批注 NEW");   // read from the part: LibreOffice 7.4 aborts on comments
    } else if (name == QLatin1String("alternate-content-text-box")) {
        // The box lies inside word/document.xml, yet its text counts as a story. The bytes hold
        // KEY three times: once in the main text and twice in the box, giving inMain 1 and
        // inStories 1.
        withBody(p("正文 KEY") + alternateTextBox("框 KEY") + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("页眉")));
        c.inStories = 1;
        c.inMain = 1;
        c.expected << QStringLiteral("正文 NEW") << QStringLiteral("框 NEW");
    }
    return c;
}

const QStringList &caseNames()
{
    // A name without a matching branch in caseFor would yield an empty Case.
    static const QStringList names{
        QStringLiteral("header-split"), QStringLiteral("first-and-even"), QStringLiteral("header-shared-by-two-sections"),
        QStringLiteral("text-box-in-header"), QStringLiteral("footnote-with-table"), QStringLiteral("endnote"),
        QStringLiteral("comment"), QStringLiteral("alternate-content-text-box"),
    };
    return names;
}

} // namespace StoryFixture
