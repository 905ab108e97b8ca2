// Every story of a .docx, as Word's StoryRanges hands them out: headers and footers the sections
// use, notes, comments and text boxes, each searched and replaced on its own and put back with
// every byte around it as it was; LibreOffice reads the results as an independent reader.
#include "automation/automationobject.h"
#include "engine/document/storypart.h"
#include "engine/text/maintext.h"
#include "engine/text/storynames.h"
#include "engine/model/engine.h"
#include "engine/package/package.h"
#include "word/wordautomation.h"

#include "support/corpus.h"
#include "support/docxfixture.h"
#include "support/libreoffice.h"
#include "support/storyfixtures.h"
#include "support/zipentries.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace StoryFixture;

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
    void hiddenHeadersAreLeftAlone();
    void storyNamesAreNeverMissed();
    void mainPartReadInBlocks_data();
    void mainPartReadInBlocks();
    void corpusMainPartsReadInBlocks();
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
    for (const QString &name : caseNames())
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

// A first-page header without the section's own first page (w:titlePg), and even-page ones
// without the settings' w:evenAndOddHeaders, are neither shown by Word nor searched.
void TestStories::hiddenHeadersAreLeftAlone()
{
    const QString path = dir.filePath(QStringLiteral("unused.docx"));
    Parts parts;
    parts.insert(QStringLiteral("word/document.xml"),
                 DocxFixture::document(p("正文") + "<w:sectPr>" + ref("header", "first", "header1") + ref("footer", "even", "footer1")
                                       + ref("header", "default", "header2") + "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                                       "<w:titlePg w:val=\"0\"/></w:sectPr>"));
    parts.insert(QStringLiteral("word/header1.xml"), header("hdr", p("首页 KEY")));
    parts.insert(QStringLiteral("word/footer1.xml"), header("ftr", p("偶数页 KEY")));
    parts.insert(QStringLiteral("word/header2.xml"), header("hdr", p("页眉 KEY")));
    QVERIFY(DocxFixture::write(path, parts));
    QString error;
    const QVector<RawEntry> before = rawEntries(path, &error);
    StoryCounts counts;
    {
        WordAutomation word;
        word.openDocument(path);
        QCOMPARE(word.replaceAllInStories(QStringLiteral("KEY"), QStringLiteral("NEW"), true, false, &counts).toInt(), 1);
        QVERIFY2(word.failures()->isEmpty(), qPrintable(firstFailure(word)));
    }
    QCOMPARE(counts.replaced[StoryCounts::HeadersFooters], 1);
    const QVector<RawEntry> after = rawEntries(path, &error);
    for (int i = 0; i < before.size(); ++i) {
        if (before.at(i).name != QLatin1String("word/header2.xml"))
            QCOMPARE(after.at(i).compressed, before.at(i).compressed);
    }
}

// The quick look that spares most main parts a reading for their stories never misses a name,
// wherever it lies against the sixteen bytes looked at together, the part's start and its end.
void TestStories::storyNamesAreNeverMissed()
{
    const QByteArray filler = "<w:r w:rsidR=\"00A1\"><w:t>footnoteReference rR xC</w:t></w:r>";
    auto places = [](const QByteArray &xml) { return StoryNames::places(xml.constData(), xml.size()); };
    for (const QByteArray &name : {QByteArray("txbxContent"), QByteArray("headerReference"), QByteArray("footerReference")}) {
        for (int before = 0; before < 40; ++before) {
            for (const int after : {0, 1, 17}) {
                const QByteArray xml = filler.left(before) + name + filler.left(after);
                QCOMPARE(places(xml), std::vector<int>{before});
                QCOMPARE(places(xml + xml), (std::vector<int>{before, int(xml.size()) + before}));
                // One letter short at the part's end, or its first letter another, it is no name.
                QVERIFY2(places(filler.left(before) + name.chopped(1)).empty(), xml.constData());
                QVERIFY2(places(filler.left(before) + '_' + name.mid(1) + filler.left(after)).empty(), xml.constData());
            }
        }
    }
    QVERIFY(places(QByteArray()).empty());
    QVERIFY(places(filler.repeated(100)).empty());
}

// The main part's stories found from the blocks its reading noted are those a pass over the whole
// part finds, segments, declarations and references alike; where the blocks cannot tell (a name
// outside them, prefixes bound below the root) the whole part is read.
void TestStories::mainPartReadInBlocks_data()
{
    QTest::addColumn<QByteArray>("xml");
    for (const QString &name : caseNames())
        QTest::newRow(qPrintable(name)) << caseFor(name).parts.value(QStringLiteral("word/document.xml"));
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                          "xmlns:v=\"urn:schemas-microsoft-com:vml\"";
    auto part = [&ns](const QByteArray &bodyStart, const QByteArray &content) {
        return "<?xml version=\"1.0\"?>\n<w:document " + ns + '>' + bodyStart + content + "</w:body></w:document>";
    };
    const QByteArray box = vmlTextBox("框中 KEY");
    const QByteArray sections = "<w:p><w:pPr><w:sectPr>" + ref("header", "first", "h1") + ref("footer", "default", "f1")
        + "<w:titlePg/></w:sectPr></w:pPr></w:p>" + p("第二节") + "<w:sectPr>" + ref("header", "first", "h2")
        + ref("header", "default", "h3") + "</w:sectPr>";
    QTest::newRow("sections, first page in one") << part("<w:body>", sections + box);
    QTest::newRow("text box in a table cell")
        << part("<w:body>", "<w:tbl><w:tr><w:tc>" + box + "</w:tc></w:tr></w:tbl>" + box);
    QTest::newRow("prefixes bound on the body") << part("<w:body xmlns:x=\"urn:x\">", box + sections);
    QTest::newRow("the word prefix bound again") << part("<w:body>", "<w:sdt><w:sdtContent>"
        "<q:p xmlns:q=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><q:r><q:pict><v:shape><v:textbox>"
        "<q:txbxContent><q:p><q:r><q:t>KEY</q:t></q:r></q:p></q:txbxContent></v:textbox></v:shape></q:pict></q:r></q:p>"
        "</w:sdtContent></w:sdt>" + sections);
    QTest::newRow("space kept on the body") << part("<w:body xml:space=\"preserve\">", box + sections);
    QTest::newRow("names in a comment and in text")
        << part("<w:body>", "<!-- txbxContent headerReference -->" + p("footerReference") + sections);
    QTest::newRow("a text box before the body") << part("<w:background>" + box + "</w:background><w:body>", box);
    QTest::newRow("a text box after the body")
        << "<w:document " + ns + "><w:body>" + box + "</w:body><w:background>" + box + "</w:background></w:document>";
    QTest::newRow("no story") << part("<w:body>", p("正文") + "<w:sectPr/>");
}

void TestStories::mainPartReadInBlocks()
{
    QFETCH(QByteArray, xml);
    MainText text;
    QVERIFY(MainText::parse(xml, &text));
    PartStories whole, blocks;
    QVERIFY(StoryPart::scan(xml, &whole));
    QVERIFY(StoryPart::scanMainText(text, &blocks));
    auto same = [](const QVector<StorySegment> &a, const QVector<StorySegment> &b) {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (a[i].begin != b[i].begin || a[i].end != b[i].end || a[i].declarations != b[i].declarations
                || a[i].preserveSpace != b[i].preserveSpace || a[i].textBox != b[i].textBox || a[i].mirror != b[i].mirror)
                return false;
        }
        return true;
    };
    QVERIFY(same(blocks.textBoxes, whole.textBoxes));
    QVERIFY(same(blocks.containers, whole.containers));
    QCOMPARE(blocks.textBoxCount, whole.textBoxCount);
    QCOMPARE(blocks.references, whole.references);
}

// The same for real documents: every main part of the corpus.
void TestStories::corpusMainPartsReadInBlocks()
{
    const QString corpus = corpusDir();
    if (corpus.isEmpty())
        QSKIP("the shared corpus is not beside the checkout");
    int withStories = 0;
    const QStringList names = QDir(corpus).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        Package package;
        QByteArray xml;
        MainText text;
        if (!Package::open(QDir(corpus).filePath(name), &package) || !package.readPart(package.mainPartName(), &xml)
            || !MainText::parse(xml, &text))
            continue;   // the corpus holds damaged documents on purpose
        PartStories whole, blocks;
        QVERIFY2(StoryPart::scan(xml, &whole), qPrintable(name));
        QVERIFY2(StoryPart::scanMainText(text, &blocks), qPrintable(name));
        QCOMPARE(blocks.textBoxCount, whole.textBoxCount);
        QCOMPARE(blocks.references, whole.references);
        QCOMPARE(blocks.textBoxes.size(), whole.textBoxes.size());
        for (int i = 0; i < whole.textBoxes.size(); ++i) {
            QCOMPARE(blocks.textBoxes[i].begin, whole.textBoxes[i].begin);
            QCOMPARE(blocks.textBoxes[i].end, whole.textBoxes[i].end);
            QCOMPARE(blocks.textBoxes[i].declarations, whole.textBoxes[i].declarations);
            QCOMPARE(blocks.textBoxes[i].mirror, whole.textBoxes[i].mirror);
        }
        if (whole.textBoxCount || !whole.references.isEmpty())
            ++withStories;
    }
    QVERIFY2(withStories > 0, "no main part of the corpus names a story");
}

QTEST_GUILESS_MAIN(TestStories)
#include "tst_stories.moc"
