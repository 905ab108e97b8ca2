// Every story of a .docx, as Word's StoryRanges hands them out: headers and footers the sections
// use, notes, comments and text boxes, each searched and replaced on its own and put back with
// every byte around it as it was; LibreOffice reads the results as an independent reader.
#include "automation/automationobject.h"
#include "engine/model/engine.h"
#include "engine/package/package.h"
#include "word/wordautomation.h"

#include "support/corpus.h"
#include "support/docxfixture.h"
#include "support/libreoffice.h"
#include "support/zipentries.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Parts = QMap<QString, QByteArray>;

const QByteArray wordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                          "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                          "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                          "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
                          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

QByteArray p(const QByteArray &text)
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// "KEY" in three runs of different formatting.
QByteArray splitKey(const QByteArray &before)
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + before + "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>K</w:t></w:r>"
           "<w:r><w:rPr><w:i/></w:rPr><w:t>E</w:t></w:r><w:r><w:t>Y</w:t></w:r></w:p>";
}

QByteArray header(const QByteArray &root, const QByteArray &content)
{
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

QByteArray notes(const QByteArray &kind, const QByteArray &real)
{
    // The separators Word draws itself hold no text a reader sees: "KEY" there must stay.
    return header(kind + "s", "<w:" + kind + " w:type=\"separator\" w:id=\"-1\">" + p("KEY") + "</w:" + kind + ">"
                                  "<w:" + kind + " w:type=\"continuationNotice\" w:id=\"0\">" + p("KEY") + "</w:" + kind + ">"
                                  "<w:" + kind + " w:id=\"1\">" + real + "</w:" + kind + ">");
}

QByteArray noteReference(const QByteArray &kind)
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">正文</w:t></w:r><w:r><w:rPr><w:vertAlign w:val=\"superscript\"/>"
           "</w:rPr><w:" + kind + "Reference w:id=\"1\"/></w:r></w:p>";
}

QByteArray sectPr(const QByteArray &references)
{
    return "<w:sectPr>" + references + "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:titlePg/></w:sectPr>";
}

QByteArray ref(const char *kind, const char *type, const char *part)
{
    return QByteArray("<w:") + kind + "Reference w:type=\"" + type + "\" r:id=\"rId_" + part + "\"/>";
}

// One row of the table: a document with the keyword where the row says, how many times the
// scope finds it, and what a reader of every story sees afterwards.
struct Case
{
    Parts parts;
    int inStories = 0;      // occurrences outside the main text (text box copies once)
    int inMain = 0;
    QStringList expected;   // texts LibreOffice shows somewhere after the replacement
};

Case caseFor(const QString &name)
{
    Case c;
    const QByteArray plainSect = sectPr(ref("header", "default", "header1"));
    auto withBody = [&](const QByteArray &body) { c.parts.insert(QStringLiteral("word/document.xml"), DocxFixture::document(body)); };
    if (name == QLatin1String("header-split")) {
        withBody(p("正文") + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", splitKey("页眉 ")));
        c.inStories = 1;
        c.expected << QStringLiteral("页眉 NEW");
    } else if (name == QLatin1String("first-and-even")) {
        withBody(p("正文") + sectPr(ref("header", "first", "header1") + ref("footer", "even", "footer1")
                                    + ref("footer", "default", "footer2")));
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("首页 KEY")));
        c.parts.insert(QStringLiteral("word/footer1.xml"), header("ftr", p("偶数页 KEY")));
        c.parts.insert(QStringLiteral("word/footer2.xml"), header("ftr", p("页脚 KEY KEY")));
        c.parts.insert(QStringLiteral("word/settings.xml"),
                       header("settings", "<w:evenAndOddHeaders/>"));
        c.inStories = 4;
        c.expected << QStringLiteral("首页 NEW") << QStringLiteral("偶数页 NEW") << QStringLiteral("页脚 NEW NEW");
    } else if (name == QLatin1String("header-shared-by-two-sections")) {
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
        withBody("<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>批注处</w:t></w:r><w:commentRangeEnd w:id=\"0\"/>"
                 "<w:r><w:commentReference w:id=\"0\"/></w:r></w:p>" + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("页眉")));
        c.parts.insert(QStringLiteral("word/comments.xml"),
                       header("comments", "<w:comment w:id=\"0\" w:author=\"A\">" + p("批注 KEY") + "</w:comment>"));
        c.inStories = 1;
        c.expected << QStringLiteral("批注 NEW");   // read from the part: LibreOffice 7.4 aborts on comments
    } else if (name == QLatin1String("alternate-content-text-box")) {
        withBody(p("正文 KEY") + alternateTextBox("框 KEY") + plainSect);
        c.parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("页眉")));
        c.inStories = 1;
        c.inMain = 1;
        c.expected << QStringLiteral("正文 NEW") << QStringLiteral("框 NEW");
    }
    return c;
}

const QStringList caseNames{
    QStringLiteral("header-split"), QStringLiteral("first-and-even"), QStringLiteral("header-shared-by-two-sections"),
    QStringLiteral("text-box-in-header"), QStringLiteral("footnote-with-table"), QStringLiteral("endnote"),
    QStringLiteral("comment"), QStringLiteral("alternate-content-text-box"),
};

QString firstFailure(const WordAutomation &word)
{
    return word.failures()->isEmpty() ? QString() : word.failures()->first().description;
}

// A part of the document at `path` as it is stored now.
QByteArray partOf(const QString &path, const QString &name)
{
    Package package;
    QByteArray xml;
    if (!Package::open(path, &package) || !package.readPart(name, &xml))
        return QByteArray();
    return xml;
}

} // namespace

class TestStories : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storyRanges();
    void eachStory_data();
    void eachStory();
    void readByLibreOffice();
    void outsideTheScopeIsCountedOnly();
    void nothingFoundIsNotWritten();
    void corpusDocumentsWithHeadersAndNotes();

private:
    QTemporaryDir dir;
    QStringList written;   // documents changed with every story in scope, for LibreOffice to read
    QHash<QString, QStringList> expectedTexts;
};

void TestStories::initTestCase()
{
    registerWordEngine();
    QVERIFY(dir.isValid());
}

// StoryRanges, StoryType and NextStoryRange as Word has them, on a document with one of each.
void TestStories::storyRanges()
{
    const QString path = dir.filePath(QStringLiteral("all.docx"));
    Parts parts;
    parts.insert(QStringLiteral("word/document.xml"),
                 DocxFixture::document(p("正文 KEY") + alternateTextBox("框一") + noteReference("footnote")
                                       + "<w:p><w:pPr>" + sectPr(ref("header", "default", "header1") + ref("footer", "default", "footer1"))
                                       + "</w:pPr></w:p>" + p("二")
                                       + sectPr(ref("header", "default", "header2") + ref("header", "first", "header1")
                                                + ref("footer", "default", "footer1"))));
    parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("页眉一") + vmlTextBox("框二")));
    parts.insert(QStringLiteral("word/header2.xml"), header("hdr", p("页眉二")));
    parts.insert(QStringLiteral("word/footer1.xml"), header("ftr", p("页脚")));
    parts.insert(QStringLiteral("word/footnotes.xml"), notes("footnote", p("脚注")));
    QVERIFY(DocxFixture::write(path, parts));

    AutomationObject word(QStringLiteral("Word.Application"));
    AutomationObject *document = word.querySubObject("Documents")->querySubObject("Open(QString)", path);
    QVERIFY(document);
    AutomationObject *ranges = document->querySubObject("StoryRanges");
    QVERIFY(ranges);
    // Main text, footnotes, text frames, primary header, primary footer; header1 is used as the
    // first section's primary header and again as the second's first-page one: one story.
    QCOMPARE(ranges->property("Types").toList(), (QVariantList{1, 2, 5, 7, 9}));
    QCOMPARE(ranges->property("Count").toInt(), 5);

    AutomationObject *header = ranges->querySubObject("Item(int)", 7);
    QVERIFY(header);
    QCOMPARE(header->property("StoryType").toInt(), 7);
    QCOMPARE(header->property("Text").toString(), QStringLiteral("页眉一\r\r"));  // the box is anchored in a paragraph of its own
    AutomationObject *next = header->querySubObject("NextStoryRange");
    QVERIFY(next);
    QCOMPARE(next->property("Text").toString(), QStringLiteral("页眉二\r"));
    QVERIFY(!next->querySubObject("NextStoryRange"));

    AutomationObject *box = ranges->querySubObject("Item(int)", 5);
    QVERIFY(box);
    QCOMPARE(box->property("Text").toString(), QStringLiteral("框一\r"));
    AutomationObject *box2 = box->querySubObject("NextStoryRange");
    QVERIFY(box2);
    QCOMPARE(box2->property("Text").toString(), QStringLiteral("框二\r"));
    QVERIFY(!box2->querySubObject("NextStoryRange"));

    QCOMPARE(ranges->querySubObject("Item(int)", 2)->property("Text").toString(), QStringLiteral("脚注\r"));
    QCOMPARE(ranges->querySubObject("Item(int)", 1)->property("Text").toString(), QStringLiteral("正文 KEY\r\r正文\r\r二\r"));
    QVERIFY(!ranges->querySubObject("Item(int)", 4));  // no comments: Word's complaint
    word.dynamicCall("Quit(bool)", false);
}

void TestStories::eachStory_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : caseNames)
        QTest::newRow(name.toUtf8().constData()) << name;
}

void TestStories::eachStory()
{
    QFETCH(QString, name);
    const Case c = caseFor(name);
    const QString path = dir.filePath(name + QStringLiteral(".docx"));
    QVERIFY(DocxFixture::write(path, c.parts));
    QString error;
    const QVector<RawEntry> before = rawEntries(path, &error);

    StoryCounts counts;
    QVariant result;
    {
        WordAutomation word;
        word.openDocument(path);
        result = word.replaceAllInStories(QStringLiteral("KEY"), QStringLiteral("NEW"), true, false, &counts);
        QVERIFY2(word.failures()->isEmpty(), qPrintable(firstFailure(word)));
    }
    QCOMPARE(result.toInt(), c.inStories + c.inMain);
    QCOMPARE(counts.replaced[StoryCounts::MainText], c.inMain);

    const QVector<RawEntry> after = rawEntries(path, &error);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        const QString name = before.at(i).name;
        QCOMPARE(after.at(i).name, name);
        const QByteArray given = c.parts.value(name);
        if (!given.contains("KEY") && !given.contains("<w:t>K</w:t>")) {
            // A part the keyword was not in keeps its stored bytes.
            QCOMPARE(after.at(i).compressed, before.at(i).compressed);
        } else if (name.endsWith(QLatin1String("notes.xml"))) {
            // The separators keep theirs.
            QCOMPARE(partOf(path, name).count("KEY"), 2);
        } else if (!given.contains("<w:t>K</w:t>")) {
            // Nothing but the keyword changed: every other byte of the part is the fixture's.
            QCOMPARE(partOf(path, name), QByteArray(given).replace("KEY", "NEW"));
        }
    }
    expectedTexts.insert(path, c.expected);
    written << path;
}

void TestStories::readByLibreOffice()
{
    if (written.isEmpty())
        QSKIP("no documents were written");
    // The parts as the engine left them, read with libzip: every story's bytes around the
    // replacements are the fixture's own, and no KEY is left but in the separators.
    const QString out = dir.filePath(QStringLiteral("lo"));
    QDir().mkpath(out);
    QStringList forLibreOffice;
    for (const QString &path : written) {
        if (!path.endsWith(QLatin1String("/comment.docx")))
            forLibreOffice << path;
    }
    if (!convertWithLibreOffice(forLibreOffice, QStringLiteral("fodt"), out))
        QSKIP("LibreOffice is not installed or did not start");
    for (const QString &path : forLibreOffice) {
        const QString converted = QDir(out).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".fodt"));
        QFile file(converted);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(converted));
        // Text spans split the words apart; their tags go so that the text reads through.
        QString text = QString::fromUtf8(file.readAll());
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        for (const QString &expected : expectedTexts.value(path))
            QVERIFY2(text.contains(expected), qPrintable(QFileInfo(path).fileName() + QStringLiteral(": ") + expected));
        QVERIFY2(!text.contains(QStringLiteral("KEY")), qPrintable(QFileInfo(path).fileName()));
    }
}

void TestStories::outsideTheScopeIsCountedOnly()
{
    const Case c = caseFor(QStringLiteral("first-and-even"));
    Parts parts = c.parts;
    parts.insert(QStringLiteral("word/document.xml"),
                 DocxFixture::document(p("正文 KEY") + alternateTextBox("框 KEY")
                                       + sectPr(ref("header", "first", "header1") + ref("footer", "even", "footer1")
                                                + ref("footer", "default", "footer2"))));
    const QString path = dir.filePath(QStringLiteral("off.docx"));
    QVERIFY(DocxFixture::write(path, parts));
    QString error;
    const QVector<RawEntry> before = rawEntries(path, &error);
    QVector<StoryCounts> counts;
    QVariant result;
    {
        WordAutomation word;
        word.openDocument(path);
        result = word.replaceAllCounted(QStringLiteral("KEY"), QStringLiteral("NEW"), true);
        QVERIFY(word.countOutsideMainText({QStringLiteral("KEY"), QStringLiteral("NEW"), QStringLiteral("页")}, true,
                                          false, &counts));
        QVERIFY(word.failures()->isEmpty());
    }
    QCOMPARE(result.toInt(), 1);
    QCOMPARE(counts.size(), 3);
    QCOMPARE(counts.at(0).elsewhere[StoryCounts::HeadersFooters], 4);
    QCOMPARE(counts.at(0).elsewhere[StoryCounts::TextBoxes], 1);   // the copy for older readers not again
    QCOMPARE(counts.at(0).totalElsewhere(), 5);
    QCOMPARE(counts.at(1).totalElsewhere(), 0);
    QCOMPARE(counts.at(2).totalElsewhere(), 3);
    // Only the main part changed.
    const QVector<RawEntry> after = rawEntries(path, &error);
    for (int i = 0; i < before.size(); ++i) {
        if (before.at(i).name != QLatin1String("word/document.xml"))
            QCOMPARE(after.at(i).compressed, before.at(i).compressed);
    }
}

void TestStories::nothingFoundIsNotWritten()
{
    const QString path = dir.filePath(QStringLiteral("nothing.docx"));
    QVERIFY(DocxFixture::write(path, caseFor(QStringLiteral("footnote-with-table")).parts));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    {
        WordAutomation word;
        word.openDocument(path);
        QCOMPARE(word.replaceAllInStories(QStringLiteral("不在文中"), QStringLiteral("x"), true, false).toInt(), 0);
        QVERIFY(word.failures()->isEmpty());
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

// Real documents with headers, footers, notes and text boxes, changed with every story in scope:
// a word of a story outside the main text is replaced everywhere, and LibreOffice opens every
// output and shows the replacement. (None of them holds comments, on which LibreOffice 7.4 aborts.)
void TestStories::corpusDocumentsWithHeadersAndNotes()
{
    const QString corpus = corpusDir();
    if (corpus.isEmpty())
        QSKIP("the shared corpus is not beside the checkout");
    const QStringList names{
        QStringLiteral("pydocx-blk-paras-and-tables.docx"), QStringLiteral("mammoth-text-box.docx"),
        QStringLiteral("poi-checkboxes.docx"), QStringLiteral("oxpt-CoverPage.docx"),
        QStringLiteral("pandoc-equations.docx"),
        QStringLiteral("docx4j-Docx4j_GettingStarted.docx"),
    };
    const QString out = dir.filePath(QStringLiteral("corpus"));
    QVERIFY(QDir().mkpath(out));
    QStringList changed;
    const QString marker = QStringLiteral("ZQXW");
    for (const QString &name : names) {
        const QString source = QDir(corpus).filePath(name);
        if (!QFile::exists(source))
            continue;
        const QString path = QDir(out).filePath(name);
        QVERIFY(QFile::copy(source, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // A word of four letters or more from the first story outside the main text; not one the
        // document's properties hold, which a content control bound to them shows instead.
        QString keyword;
        const QString properties = QString::fromUtf8(partOf(path, QStringLiteral("docProps/core.xml")));
        {
            AutomationObject word(QStringLiteral("Word.Application"));
            AutomationObject *document = word.querySubObject("Documents")->querySubObject("Open(QString)", path);
            QVERIFY2(document, qPrintable(name));
            AutomationObject *ranges = document->querySubObject("StoryRanges");
            const QVariantList types = ranges->property("Types").toList();
            for (const QVariant &type : types) {
                if (type.toInt() == 1 || !keyword.isEmpty())
                    continue;
                const QString text = ranges->querySubObject("Item(int)", type.toInt())->property("Text").toString();
                QRegularExpressionMatchIterator words = QRegularExpression(QStringLiteral("[A-Za-z]{4,}")).globalMatch(text);
                while (keyword.isEmpty() && words.hasNext()) {
                    const QString candidate = words.next().captured();
                    if (!properties.contains(candidate))
                        keyword = candidate;
                }
            }
            word.dynamicCall("Quit(bool)", false);
        }
        if (keyword.isEmpty())
            continue;
        int replaced = 0;
        {
            WordAutomation word;
            word.openDocument(path);
            replaced = word.replaceAllInStories(keyword, marker, true, false).toInt();
            QVERIFY2(word.failures()->isEmpty(), qPrintable(name + QStringLiteral(": ") + firstFailure(word)));
            QVector<StoryCounts> left;
            QVERIFY(word.countOutsideMainText({keyword, marker}, true, false, &left));
            QCOMPARE(left.at(0).totalElsewhere(), 0);
            QVERIFY2(left.at(1).totalElsewhere() > 0, qPrintable(name));
        }
        QVERIFY2(replaced > 0, qPrintable(name + QStringLiteral(": ") + keyword));
        changed << path;
    }
    if (changed.isEmpty())
        QSKIP("none of the corpus documents with stories is there");
    const QString converted = QDir(out).filePath(QStringLiteral("lo"));
    QDir().mkpath(converted);
    if (!convertWithLibreOffice(changed, QStringLiteral("fodt"), converted))
        QSKIP("LibreOffice is not installed or did not start");
    for (const QString &path : changed) {
        QFile file(QDir(converted).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".fodt")));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(QFileInfo(path).fileName() + QStringLiteral(" did not open")));
        QString text = QString::fromUtf8(file.readAll());
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        QVERIFY2(text.contains(marker), qPrintable(QFileInfo(path).fileName()));
    }
}

QTEST_GUILESS_MAIN(TestStories)
#include "tst_stories.moc"
