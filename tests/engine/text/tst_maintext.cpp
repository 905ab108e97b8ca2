// The main text of a document: what it reads, what a replace-all changes, and what it refuses.
#include "engine/text/maintext.h"
#include "engine/text/paragraphmapcodec.h"
#include "engine/text/textsearch.h"
#include "engine/xml/xmlscanner.h"

#include "support/corpus.h"
#include "support/zipentries.h"

#include <QDir>
#include <QRandomGenerator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>


namespace {

const QByteArray wordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A main document part around `body`, with the namespaces the fixtures use.
QByteArray doc(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<w:document xmlns:w=\"" + wordNs + "\""
           " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
           " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
           " xmlns:v=\"urn:schemas-microsoft-com:vml\""
           " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
           " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
           " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
           " xmlns:w16se=\"http://schemas.microsoft.com/office/word/2015/wordml/symex\""
           " mc:Ignorable=\"w16se\"><w:body>"
        + body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

QByteArray run(const QByteArray &text, const QByteArray &props = QByteArray())
{
    return "<w:r>" + (props.isEmpty() ? QByteArray() : "<w:rPr>" + props + "</w:rPr>") + "<w:t>" + text + "</w:t></w:r>";
}

// A run whose spaces at either end count.
QByteArray prun(const QByteArray &text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

QByteArray para(const QByteArray &content)
{
    return "<w:p>" + content + "</w:p>";
}

// A text box holding `text`, written both ways Word writes one.
QByteArray textBox(const QByteArray &text)
{
    const QByteArray box = "<w:txbxContent>" + para(run(text)) + "</w:txbxContent>";
    return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic><a:graphicData>"
           "<wps:wsp><wps:txbx>" + box + "</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>"
           "</mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox>" + box + "</v:textbox></v:shape></w:pict>"
           "</mc:Fallback></mc:AlternateContent></w:r>";
}

QByteArray field(const QByteArray &code, const QByteArray &result)
{
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">" + code
        + "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + result
        + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

MainText parsed(const QByteArray &xml)
{
    MainText text;
    const EngineStatus status = MainText::parse(xml, &text);
    if (!status)
        qWarning() << status.message();
    return text;
}

struct Outcome
{
    bool found = false;
    EngineStatus status;
};

// Applies (find, replacement) pairs in turn twice: to one MainText, and to a MainText read afresh
// from the previous result's XML before each pair. A paragraph edited again works from the map its
// previous edit made rather than from reading it: both must come out byte for byte the same.
void compareChainedEdits(const QByteArray &xml, const QStringList &pairs, const QString &name)
{
    MainText chained = parsed(xml);
    QByteArray fresh = xml;
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
        bool found = false;
        QVERIFY(chained.execute(pairs.at(i), pairs.at(i + 1), FindOptions(), ReplaceMode::All, &found));
        MainText again = parsed(fresh);
        QVERIFY(again.execute(pairs.at(i), pairs.at(i + 1), FindOptions(), ReplaceMode::All, &found));
        fresh = again.toXml();
        QVERIFY2(chained.toXml() == fresh, qPrintable(QStringLiteral("%1: after pair %2 (%3)").arg(name).arg(i / 2 + 1).arg(pairs.at(i))));
        QCOMPARE(chained.plainText(), again.plainText());
    }
}

Outcome replaceAll(MainText *text, const QString &find, const QString &replacement, bool matchCase = true,
                   bool wholeWord = false, ReplaceMode mode = ReplaceMode::All)
{
    FindOptions options;
    options.matchCase = matchCase;
    options.matchWholeWord = wholeWord;
    Outcome outcome;
    outcome.status = text->execute(find, replacement, options, mode, &outcome.found);
    return outcome;
}

} // namespace

class TestMainText : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void replaces_data();
    void replaces();
    void trackedReplacements_data();
    void trackedReplacements();
    void markersBetweenRuns_data();
    void markersBetweenRuns();
    void excludedStories_data();
    void excludedStories();
    void barriers_data();
    void barriers();
    void tables();
    void leftToRight();
    void replaceModes();
    void longTexts();
    void badReplacement();
    void namespaces_data();
    void namespaces();
    void malformed_data();
    void malformed();
    void characterCheckAtEveryPlace_data();
    void characterCheckAtEveryPlace();
    void repeatedStartTagsTakeTheirPlace();
    void textDecodedAtEveryPlace_data();
    void textDecodedAtEveryPlace();
    void unchangedBytes();
    void bytesOutsideChangedParagraph();
    void copiesAreIndependent();
    void editedParagraphEditedAgain();
    void chainedEdits_data();
    void chainedEdits();
    void corpus();
    void corpusChainedEdits();
    void damagedCorpusJudgedAsAWholeRead();
    void searcherFindsWhatIndexOfFinds();
    void compactMapsRoundTrip();
};

void TestMainText::reads_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    QTest::newRow("runs") << para(run("Hello ") + run("world", "<w:b/>")) << "Helloworld";
    QTest::newRow("preserved-spaces") << para("<w:r><w:t xml:space=\"preserve\"> a b </w:t></w:r>") << " a b ";
    // Without xml:space="preserve" the spaces at the ends are not part of the text.
    QTest::newRow("unpreserved-spaces") << para(run("  a b  ") + run("c")) << "a bc";
    QTest::newRow("inherited-preserve") << QByteArray("<w:p xml:space=\"preserve\"><w:r><w:t> a </w:t></w:r></w:p>") << " a ";
    QTest::newRow("paragraphs") << para(run("one")) + para("") + "<w:p/>" + para(run("two")) << "one\n\n\ntwo";
    QTest::newRow("tab-and-breaks")
        << para("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:br w:type=\"page\"/><w:t>d</w:t><w:cr/><w:t>e</w:t></w:r>")
        << "a\tb\nc\nd\ne";
    QTest::newRow("hyphens-and-symbol")
        << para("<w:r><w:t>a</w:t><w:noBreakHyphen/><w:t>b</w:t><w:softHyphen/><w:t>c</w:t><w:sym w:font=\"Symbol\" w:char=\"F061\"/></w:r>")
        << QString::fromUtf8("a\u2011b\u00ADc\uF061");
    QTest::newRow("references") << para(run("&lt;a&gt; &amp; &#x4E2D;&#25991; &quot;&apos;")) << QString::fromUtf8("<a> & 中文 \"'");
    QTest::newRow("cdata") << para("<w:r><w:t><![CDATA[a<b>&c]]></w:t></w:r>") << "a<b>&c";
    QTest::newRow("comment-and-pi") << para("<!-- note --><w:r><?keep me?><w:t>a</w:t></w:r>") << "a";
    QTest::newRow("hyperlink") << para(prun("see ") + "<w:hyperlink r:id=\"rId4\">" + run("site") + "</w:hyperlink>") << "see site";
    QTest::newRow("simple-field") << para("<w:fldSimple w:instr=\" PAGE \">" + run("7") + "</w:fldSimple>") << "7";
    QTest::newRow("complex-field") << para(run("p") + field(" PAGE ", run("7"))) << "p7";
    QTest::newRow("nested-field-in-code")
        << para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> IF </w:instrText></w:r>"
                + field(" MERGEFIELD x ", run("inner"))
                + "<w:r><w:instrText> = 1 </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + run("outer")
                + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
        << "outer";
    QTest::newRow("field-across-paragraphs")
        << para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>TOC</w:instrText></w:r>"
                "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + run("entry 1"))
               + para(run("entry 2") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>") + para(run("after"))
        << "entry 1\nentry 2\nafter";
    QTest::newRow("tracked-insertion") << para(run("a") + "<w:ins w:id=\"1\" w:author=\"x\">" + run("b") + "</w:ins>") << "ab";
    QTest::newRow("move-to") << para("<w:moveTo w:id=\"1\" w:author=\"x\">" + run("b") + "</w:moveTo>") << "b";
    QTest::newRow("content-controls")
        << "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtContent>" + para(run("block") + "<w:sdt><w:sdtPr/><w:sdtContent>" + run("inline") + "</w:sdtContent></w:sdt>") + "</w:sdtContent></w:sdt>"
        << "blockinline";
    QTest::newRow("smart-tag-custom-xml")
        << "<w:customXml w:element=\"b\">" + para("<w:smartTag w:element=\"c\"><w:smartTagPr/>" + run("st") + "</w:smartTag><w:customXml w:element=\"d\">" + run("cx") + "</w:customXml>") + "</w:customXml>"
        << "stcx";
    QTest::newRow("nested-tables")
        << "<w:tbl><w:tblPr/><w:tr><w:tc><w:tcPr/>" + para(run("a")) + "<w:tbl><w:tr><w:tc>" + para(run("b")) + "</w:tc></w:tr></w:tbl>" + para("") + "</w:tc><w:tc>" + para(run("c")) + "</w:tc></w:tr></w:tbl>"
        << "a\nb\n\nc";
    QTest::newRow("emoji-symbol")
        << para("<w:r><w:t>x</w:t><mc:AlternateContent><mc:Choice Requires=\"w16se\"><w16se:symEx w16se:font=\"Segoe UI Emoji\" w16se:char=\"1F600\"/></mc:Choice><mc:Fallback><w:t>\xF0\x9F\x98\x80</w:t></mc:Fallback></mc:AlternateContent><w:t>y</w:t></w:r>")
        << QString::fromUtf8("x😀y");
    QTest::newRow("ruby") << para("<w:r><w:ruby><w:rubyPr/><w:rt>" + run("かん") + "</w:rt><w:rubyBase>" + run("漢") + "</w:rubyBase></w:ruby></w:r>") << QString::fromUtf8("漢");
}

void TestMainText::reads()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    MainText main;
    const EngineStatus status = MainText::parse(doc(body), &main);
    QVERIFY2(status, qPrintable(status.message()));
    QCOMPARE(main.plainText(), text);
    QCOMPARE(main.toXml(), doc(body));
    QVERIFY(!main.isModified());
}

void TestMainText::replaces_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("flags");           // 1 match case, 2 whole word
    QTest::addColumn<QByteArray>("expected");  // the body afterwards; empty: only the text is checked
    QTest::addColumn<QString>("text");

    QTest::newRow("three-formats")
        << para(run("x Ke") + run("yw", "<w:b/>") + run("ord y", "<w:i/>")) << "Keyword" << "NEW" << 1
        << para(run("x NEW") + "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\"> y</w:t></w:r>") << "x NEW y";
    QTest::newRow("takes-first-format")
        << para(run("Key", "<w:b/>") + run("word")) << "Keyword" << "NEW" << 1 << para(run("NEW", "<w:b/>")) << "NEW";
    QTest::newRow("emptied-runs-removed")
        << para(run("a") + run("Ke", "<w:b/>") + run("y", "<w:i/>") + run("word", "<w:u/>") + run("b")) << "Keyword" << "" << 1
        << para(run("a") + run("b")) << "ab";
    QTest::newRow("run-kept-for-other-content")
        << para("<w:r><w:t>Key</w:t></w:r><w:r><w:t>word</w:t><w:drawing/></w:r>") << "Keyword" << "N" << 1
        << para("<w:r><w:t>N</w:t></w:r><w:r><w:drawing/></w:r>") << "N";
    QTest::newRow("tab-in-keyword")
        << para("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>") << "a\tb" << "X" << 1 << para(run("X")) << "X";
    QTest::newRow("tab-in-replacement")
        << para(run("x Keyword y")) << "Keyword" << "A\tB" << 1 << para("<w:r><w:t>x A</w:t><w:tab/><w:t>B y</w:t></w:r>")
        << "x A\tB y";
    QTest::newRow("line-feed-in-replacement")
        << para(run("Keyword")) << "Keyword" << "A\nB" << 1 << para("<w:r><w:t>A</w:t><w:br/><w:t>B</w:t></w:r>") << "A\nB";
    QTest::newRow("replacement-at-tab")
        << para("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>") << "\tb" << "-" << 1 << para("<w:r><w:t>a</w:t><w:t>-</w:t></w:r>") << "a-";
    QTest::newRow("escaped")
        << para(run("Keyword")) << "Keyword" << "A&B<C>\"'" << 1 << para(run("A&amp;B&lt;C&gt;\"'")) << "A&B<C>\"'";
    QTest::newRow("references-kept")
        << para(run("a &amp; Keyword &#x4E2D;")) << "Keyword" << "N" << 1 << para(run("a &amp; N &#x4E2D;"))
        << QString::fromUtf8("a & N 中");
    QTest::newRow("spaces-preserved")
        << para(run("Keyword")) << "Keyword" << " X " << 1 << para("<w:r><w:t xml:space=\"preserve\"> X </w:t></w:r>") << " X ";
    QTest::newRow("space-left-at-end")
        << para(run("a Keyword")) << "Keyword" << "" << 1 << para("<w:r><w:t xml:space=\"preserve\">a </w:t></w:r>") << "a ";
    QTest::newRow("chinese")
        << para(run("请把关键") + run("词替换", "<w:b/>")) << QString::fromUtf8("关键词") << QString::fromUtf8("新词") << 1
        << para(run("请把新词") + run("替换", "<w:b/>")) << QString::fromUtf8("请把新词替换");
    QTest::newRow("hebrew")
        << para("<w:r><w:rPr><w:rtl/></w:rPr><w:t>שלום עולם</w:t></w:r>") << QString::fromUtf8("עולם") << QString::fromUtf8("חבר") << 1
        << para("<w:r><w:rPr><w:rtl/></w:rPr><w:t>שלום חבר</w:t></w:r>") << QString::fromUtf8("שלום חבר");
    QTest::newRow("arabic")
        << para(run("مرحبا بالعالم")) << QString::fromUtf8("بالعالم") << QString::fromUtf8("بكم") << 1
        << para(run("مرحبا بكم")) << QString::fromUtf8("مرحبا بكم");
    QTest::newRow("emoji")
        << para(run("a\xF0\x9F\x98\x80" "b") + run("\xF0\x9F\x98\x80")) << QString::fromUtf8("😀") << QString::fromUtf8("🎉x") << 1
        << para(run("a\xF0\x9F\x8E\x89xb") + run("\xF0\x9F\x8E\x89x")) << QString::fromUtf8("a🎉xb🎉x");
    QTest::newRow("emoji-symbol")
        << para("<w:r><w:t>x</w:t><mc:AlternateContent><mc:Choice Requires=\"w16se\"><w16se:symEx w16se:font=\"Segoe UI Emoji\" w16se:char=\"1F600\"/></mc:Choice><mc:Fallback><w:t>\xF0\x9F\x98\x80</w:t></mc:Fallback></mc:AlternateContent></w:r>")
        << QString::fromUtf8("x😀") << "ok" << 1 << para(run("ok")) << "ok";
    QTest::newRow("doubles-once") << para(run("banana")) << "a" << "aa" << 1 << para(run("baanaanaa")) << "baanaanaa";
    QTest::newRow("no-overlap") << para(run("aaa")) << "aa" << "X" << 1 << para(run("Xa")) << "Xa";
    QTest::newRow("self-including") << para(run("ab ab")) << "ab" << "abab" << 1 << para(run("abab abab")) << "abab abab";
    // Ignoring case, a replacement in lower case takes the case of the text found, as Word's
    // does: all capitals (two cased letters or more, all capitals), or a first capital.
    QTest::newRow("case-folded")
        << para(run("KEYWORD Keyword keyword")) << "keyword" << "x" << 0 << QByteArray() << "X X x";
    QTest::newRow("case-follows-found")
        << para(run("WORD Word word wORD WoRD")) << "word" << "text" << 0 << QByteArray() << "TEXT Text text text Text";
    QTest::newRow("case-follows-one-letter")
        << para(run("A a")) << "a" << "the" << 0 << QByteArray() << "The the";
    QTest::newRow("case-follows-letter-after-digit")
        << para(run("1ST 1st")) << "1st" << "first" << 0 << QByteArray() << "FIRST first";
    QTest::newRow("case-follows-with-chinese")
        << para(run("ABC公司 Abc公司")) << QString::fromUtf8("abc公司") << QString::fromUtf8("xyz集团") << 0 << QByteArray()
        << QString::fromUtf8("XYZ集团 Xyz集团");
    QTest::newRow("case-follows-keeps-format")
        << para(run("K", "<w:b/>") + run("EY")) << "key" << "lock" << 0 << para(run("LOCK", "<w:b/>")) << "LOCK";
    QTest::newRow("case-follows-found-text-code")
        << para(run("WORD")) << "word" << "^& and more" << 0 << QByteArray() << "WORD AND MORE";
    // A replacement with a capital anywhere is written as typed; so is every one when case matters.
    QTest::newRow("case-typed-capital")
        << para(run("WORD word")) << "word" << "Text" << 0 << QByteArray() << "Text Text";
    QTest::newRow("case-matched-as-typed")
        << para(run("Word word")) << "Word" << "text" << 1 << QByteArray() << "text word";
    QTest::newRow("case-no-letters")
        << para(run("WORD")) << "word" << "123" << 0 << QByteArray() << "123";
    QTest::newRow("case-kept")
        << para(run("KEYWORD Keyword keyword")) << "keyword" << "x" << 1 << QByteArray() << "KEYWORD Keyword x";
    QTest::newRow("case-folded-cyrillic-greek")
        << para(run("МОСКВА москва ΣΊΣΥΦΟΣ")) << QString::fromUtf8("Москва") << "M" << 0 << QByteArray()
        << QString::fromUtf8("M M ΣΊΣΥΦΟΣ");
    QTest::newRow("case-folded-final-sigma")
        << para(run("ΣΊΣΥΦΟΣ")) << QString::fromUtf8("σίσυφος") << "S" << 0 << QByteArray() << "S";
    QTest::newRow("case-folded-outside-bmp")
        << para(run("\xF0\x90\x90\x80")) << QString::fromUtf8("\xF0\x90\x90\xA8") << "D" << 0 << QByteArray() << "D";
    QTest::newRow("whole-word")
        << para(run("cat concat cat_ cats (cat) Cat")) << "cat" << "dog" << 3 << QByteArray() << "dog concat cat_ cats (dog) Cat";
    QTest::newRow("whole-word-folded")
        << para(run("Cat cats")) << "cat" << "dog" << 2 << QByteArray() << "Dog cats";
    // Word's word: letters and digits; a hyphen, a dot, a bracket or a space ends it.
    QTest::newRow("whole-word-punctuation")
        << para(run("cat-dog cat. cat1 1cat (cat)")) << "cat" << "x" << 3 << QByteArray() << "x-dog x. cat1 1cat (x)";
    QTest::newRow("whole-word-phrase")
        << para(run("big cat big cats abig cat")) << "big cat" << "x" << 3 << QByteArray() << "x big cats abig cat";
    QTest::newRow("whole-word-across-runs")
        << para(run("the ca") + run("t", "<w:b/>") + prun(" s cats")) << "cat" << "dog" << 3 << QByteArray() << "the dog s cats";
    QTest::newRow("hyperlink")
        << para(prun("see ") + "<w:hyperlink r:id=\"rId4\">" + run("Key") + run("word", "<w:b/>") + "</w:hyperlink>") << "Keyword" << "N" << 1
        << para(prun("see ") + "<w:hyperlink r:id=\"rId4\">" + run("N") + "</w:hyperlink>") << "see N";
    QTest::newRow("field-result")
        << para(field(" DATE ", run("Keyword"))) << "Keyword" << "N" << 1 << para(field(" DATE ", run("N"))) << "N";
    QTest::newRow("field-code-untouched")
        << para(field(" REF Keyword ", run("Keyword"))) << "Keyword" << "N" << 1 << para(field(" REF Keyword ", run("N"))) << "N";
    QTest::newRow("simple-field")
        << para("<w:fldSimple w:instr=\" REF Keyword \">" + run("Keyword") + "</w:fldSimple>") << "Keyword" << "N" << 1
        << para("<w:fldSimple w:instr=\" REF Keyword \">" + run("N") + "</w:fldSimple>") << "N";
    QTest::newRow("tracked-insertion")
        << para(run("Key") + "<w:ins w:id=\"1\" w:author=\"x\">" + run("word") + "</w:ins>") << "Keyword" << "N" << 1
        << para(run("N") + "<w:ins w:id=\"1\" w:author=\"x\"></w:ins>") << "N";
    QTest::newRow("deleted-text-skipped")
        << para(run("Key") + "<w:del w:id=\"1\" w:author=\"x\"><w:r><w:delText>XX</w:delText></w:r></w:del>" + run("word")) << "Keyword" << "N" << 1
        << para(run("N") + "<w:del w:id=\"1\" w:author=\"x\"><w:r><w:delText>XX</w:delText></w:r></w:del>") << "N";
    // Each piece of the text found keeps its own run's formatting; the rest takes the first one's.
    QTest::newRow("found-text-keeps-formats")
        << para(prun("x ") + run("Key", "<w:b/>") + run("word", "<w:i/>") + prun(" z")) << "Keyword" << "[^&]" << 1
        << para(prun("x ") + run("[Key", "<w:b/>") + run("word", "<w:i/>") + run("]", "<w:b/>") + prun(" z"))
        << "x [Keyword] z";
    QTest::newRow("found-text-ends-in-other-run")
        << para(run("Key", "<w:b/>") + run("word", "<w:i/>")) << "Keyword" << "^&" << 1
        << para(run("Key", "<w:b/>") + run("word", "<w:i/>")) << "Keyword";
    QTest::newRow("table-cell")
        << "<w:tbl><w:tr><w:tc>" + para(run("Keyword")) + "</w:tc></w:tr></w:tbl>" << "Keyword" << "N" << 1
        << "<w:tbl><w:tr><w:tc>" + para(run("N")) + "</w:tc></w:tr></w:tbl>" << "N";
    QTest::newRow("nested-table-cell")
        << "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc>" + para(run("Keyword")) + "</w:tc></w:tr></w:tbl>" + para("") + "</w:tc></w:tr></w:tbl>"
        << "Keyword" << "N" << 1
        << "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc>" + para(run("N")) + "</w:tc></w:tr></w:tbl>" + para("") + "</w:tc></w:tr></w:tbl>" << "N\n";
    QTest::newRow("content-control")
        << "<w:sdt><w:sdtContent>" + para(run("Keyword")) + "</w:sdtContent></w:sdt>" << "Keyword" << "N" << 1
        << "<w:sdt><w:sdtContent>" + para(run("N")) + "</w:sdtContent></w:sdt>" << "N";
    QTest::newRow("cdata-rewritten")
        << para("<w:r><w:t><![CDATA[a<Keyword]]></w:t></w:r>") << "Keyword" << "N" << 1 << para(run("a&lt;N")) << "a<N";
    QTest::newRow("every-body")
        << para(run("one Keyword")) + "</w:body><w:body>" + para(run("two Keyword")) << "Keyword" << "N" << 1
        << para(run("one N")) + "</w:body><w:body>" + para(run("two N")) << "one N\ntwo N";
    QTest::newRow("several-paragraphs")
        << para(run("Keyword 1")) + para(run("none")) + para(run("Keyword 2")) << "Keyword" << "N" << 1
        << para(run("N 1")) + para(run("none")) + para(run("N 2")) << "N 1\nnone\nN 2";
}

void TestMainText::replaces()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(int, flags);
    QFETCH(QByteArray, expected);
    QFETCH(QString, text);

    MainText main = parsed(doc(body));
    const Outcome outcome = replaceAll(&main, find, replacement, flags & 1, flags & 2);
    QVERIFY2(outcome.status, qPrintable(outcome.status.message()));
    QVERIFY(outcome.found);
    QVERIFY(main.isModified());
    QCOMPARE(main.plainText(), text);
    if (!expected.isEmpty())
        QCOMPARE(main.toXml(), doc(expected));
    // What was written reads back as what the index says.
    const MainText reread = parsed(main.toXml());
    QCOMPARE(reread.plainText(), text);
}

// The revision marks every tracked row expects: author A, date D, numbers from 10 up.
const QByteArray del10 = "<w:del w:id=\"10\" w:author=\"A\" w:date=\"D\">";
const QByteArray ins11 = "<w:ins w:id=\"11\" w:author=\"A\" w:date=\"D\">";

QByteArray delRun(const QByteArray &text, const QByteArray &props = QByteArray())
{
    return "<w:r>" + (props.isEmpty() ? QByteArray() : "<w:rPr>" + props + "</w:rPr>") + "<w:delText xml:space=\"preserve\">"
        + text + "</w:delText></w:r>";
}

QByteArray insRun(const QByteArray &text, const QByteArray &props = QByteArray())
{
    return "<w:r>" + (props.isEmpty() ? QByteArray() : "<w:rPr>" + props + "</w:rPr>") + "<w:t xml:space=\"preserve\">"
        + text + "</w:t></w:r>";
}

QByteArray revision(const char *kind, int id)
{
    return QByteArray("<w:") + kind + " w:id=\"" + QByteArray::number(id) + "\" w:author=\"A\" w:date=\"D\">";
}

QByteArray markRevision(const char *kind, int id)
{
    return QByteArray("<w:") + kind + " w:id=\"" + QByteArray::number(id) + "\" w:author=\"A\" w:date=\"D\"/>";
}

void TestMainText::trackedReplacements_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("text");      // as it reads with the revisions in it: deletions gone
    QTest::addColumn<int>("nextId");
    const QByteArray centered = "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";

    QTest::newRow("one-run")
        << para(prun("a Keyword b")) << "Keyword" << "NEW"
        << para(prun("a ") + del10 + delRun("Keyword") + "</w:del>" + ins11 + insRun("NEW") + "</w:ins>" + prun(" b"))
        << "a NEW b" << 12;
    QTest::newRow("across-formats")
        << para(run("Key", "<w:b/>") + run("word", "<w:i/>")) << "Keyword" << "NEW"
        << para(del10 + delRun("Key", "<w:b/>") + delRun("word", "<w:i/>") + "</w:del>" + ins11 + insRun("NEW", "<w:b/>")
                + "</w:ins>")
        << "NEW" << 12;
    QTest::newRow("deleted-only")
        << para(prun("a Keyword")) << "Keyword" << ""
        << para(prun("a ") + del10 + delRun("Keyword") + "</w:del>") << "a " << 11;
    QTest::newRow("every-occurrence")
        << para(prun("x y x")) << "x" << "z"
        << para(del10 + delRun("x") + "</w:del>" + ins11 + insRun("z") + "</w:ins>" + insRun(" y ")
                + revision("del", 12) + delRun("x") + "</w:del>" + revision("ins", 13) + insRun("z") + "</w:ins>")
        << "z y z" << 14;
    QTest::newRow("found-text-in-its-formats")
        << para(run("Key", "<w:b/>") + run("word", "<w:i/>")) << "Keyword" << "[^&]"
        << para(del10 + delRun("Key", "<w:b/>") + delRun("word", "<w:i/>") + "</w:del>" + ins11 + insRun("[Key", "<w:b/>")
                + insRun("word", "<w:i/>") + insRun("]", "<w:b/>") + "</w:ins>")
        << "[Keyword]" << 12;
    QTest::newRow("tab-and-field-code")
        << para("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>") << "a\tb" << "c"
        << para(del10 + "<w:r><w:delText xml:space=\"preserve\">a</w:delText><w:tab/><w:delText xml:space=\"preserve\">b</w:delText></w:r></w:del>"
                + ins11 + insRun("c") + "</w:ins>")
        << "c" << 12;
    // Deleted text is not searched: a match goes round it, the old deletion stays as it was.
    QTest::newRow("old-deletion-kept")
        << para(run("Key") + "<w:del w:id=\"3\" w:author=\"x\"><w:r><w:delText>XX</w:delText></w:r></w:del>" + run("word"))
        << "Keyword" << "N"
        << para(del10 + delRun("Key") + "</w:del><w:del w:id=\"3\" w:author=\"x\"><w:r><w:delText>XX</w:delText></w:r></w:del>"
                + revision("del", 11) + delRun("word") + "</w:del>" + revision("ins", 12) + insRun("N") + "</w:ins>")
        << "N" << 13;
    QTest::newRow("only-deleted-text-matches")
        << para("<w:del w:id=\"3\" w:author=\"x\"><w:r><w:delText>Keyword</w:delText></w:r></w:del>" + prun("a"))
        << "Keyword" << "N" << QByteArray() << "a" << 10;
    // A split: the new mark is an inserted one, the paragraph's own stays last.
    QTest::newRow("split")
        << para(centered + prun("a;b")) << ";" << "^p"
        << para("<w:pPr><w:jc w:val=\"center\"/><w:rPr>" + markRevision("ins", 11) + "</w:rPr></w:pPr>" + prun("a") + del10
                + delRun(";") + "</w:del>")
               + para(centered + prun("b"))
        << "a\nb" << 12;
    // A join: the paragraphs stay apart in the file, the first one's mark recorded as deleted; the
    // insertion follows the whole deletion.
    QTest::newRow("join")
        << para(prun("one")) + para(prun("two")) << "e^pt" << "-"
        << para("<w:pPr><w:rPr>" + markRevision("del", 13) + "</w:rPr></w:pPr>" + prun("on") + del10 + delRun("e") + "</w:del>")
               + para(revision("del", 11) + delRun("t") + "</w:del>" + revision("ins", 12) + insRun("-") + "</w:ins>" + prun("wo"))
        << "on-wo" << 14;
}

// With change tracking on, a replacement is recorded as Word records it: the text found deleted
// (w:del, its w:t become w:delText), the replacement inserted right after it (w:ins), each
// revision numbered apart; the untouched bytes stay.
void TestMainText::trackedReplacements()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, expected);
    QFETCH(QString, text);
    QFETCH(int, nextId);

    MainText main = parsed(doc(body));
    RevisionMarks marks{QStringLiteral("A"), QStringLiteral("D"), 10};
    bool found = false;
    const EngineStatus status =
        main.execute(find, replacement, FindOptions{true, false}, ReplaceMode::All, &found, nullptr, &marks);
    QVERIFY2(status, qPrintable(status.message()));
    QCOMPARE(found, !expected.isEmpty());
    // The body alone, so that a difference shows.
    const QByteArray xml = main.toXml();
    const int at = xml.indexOf("<w:p>");
    QCOMPARE(QString::fromUtf8(xml.mid(at, xml.indexOf("<w:sectPr>") - at)),
             QString::fromUtf8(doc(expected.isEmpty() ? body : expected).mid(at, xml.indexOf("<w:sectPr>") - at)));
    QCOMPARE(xml, doc(expected.isEmpty() ? body : expected));
    QCOMPARE(int(marks.nextId), nextId);
    QCOMPARE(main.plainText(), text);
}

void TestMainText::markersBetweenRuns_data()
{
    QTest::addColumn<QByteArray>("marker");

    QTest::newRow("bookmark") << QByteArray("<w:bookmarkStart w:id=\"0\" w:name=\"b\"/><w:bookmarkEnd w:id=\"0\"/>");
    QTest::newRow("proofing") << QByteArray("<w:proofErr w:type=\"spellStart\"/>");
    QTest::newRow("comment-range") << QByteArray("<w:commentRangeStart w:id=\"1\"/>");
    QTest::newRow("permission") << QByteArray("<w:permStart w:id=\"2\" w:edGrp=\"everyone\"/><w:permEnd w:id=\"2\"/>");
    QTest::newRow("rendered-page-break") << QByteArray("<w:r><w:lastRenderedPageBreak/></w:r>");
    QTest::newRow("move-range") << QByteArray("<w:moveToRangeStart w:id=\"3\" w:name=\"m\"/><w:moveToRangeEnd w:id=\"3\"/>");
    QTest::newRow("custom-xml-range") << QByteArray("<w:customXmlInsRangeStart w:id=\"4\"/><w:customXmlInsRangeEnd w:id=\"4\"/>");
    QTest::newRow("deleted-run") << QByteArray("<w:del w:id=\"5\" w:author=\"x\"><w:r><w:delText>gone</w:delText></w:r></w:del>");
    QTest::newRow("empty-run") << QByteArray("<w:r><w:rPr><w:b/></w:rPr></w:r>");
    QTest::newRow("field-code-run") << QByteArray("<w:r><w:instrText>x</w:instrText></w:r>");
    QTest::newRow("comment-pi") << QByteArray("<!-- c --><?p q?>");
}

void TestMainText::markersBetweenRuns()
{
    QFETCH(QByteArray, marker);
    const QByteArray body = para(run("Ke", "<w:b/>") + marker + run("yword", "<w:i/>"));
    MainText main = parsed(doc(body));
    QCOMPARE(main.plainText(), QStringLiteral("Keyword"));
    const Outcome outcome = replaceAll(&main, "Keyword", "N");
    QVERIFY(outcome.found);
    QCOMPARE(main.plainText(), QStringLiteral("N"));
    QCOMPARE(main.toXml(), doc(para(run("N", "<w:b/>") + marker)));
}

void TestMainText::excludedStories_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("text-box") << para(run("a") + textBox("Keyword") + run("b"));
    QTest::newRow("text-box-vml-only")
        << para("<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + para(run("Keyword")) + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>");
    QTest::newRow("text-box-in-fallback-only")
        << para("<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing/></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>"
                + para(run("Keyword")) + "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>");
    QTest::newRow("deleted") << para("<w:del w:id=\"1\" w:author=\"x\"><w:r><w:delText>Keyword</w:delText></w:r></w:del>");
    QTest::newRow("deleted-with-t") << para("<w:del w:id=\"1\" w:author=\"x\"><w:r><w:t>Keyword</w:t></w:r></w:del>");
    QTest::newRow("moved-from") << para("<w:moveFrom w:id=\"1\" w:author=\"x\">" + run("Keyword") + "</w:moveFrom>");
    QTest::newRow("field-code") << para(field(" REF Keyword ", run("x")));
    QTest::newRow("text-in-field-code")
        << para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>" + run("Keyword") + "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                + run("x") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    QTest::newRow("field-without-result") << para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>" + run("Keyword") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    QTest::newRow("alt-chunk") << QByteArray("<w:altChunk r:id=\"rId9\"/>");
    QTest::newRow("section-properties") << para("<w:pPr><w:sectPr><w:pgSz w:w=\"1\"/></w:sectPr></w:pPr>");
    QTest::newRow("ruby-text") << para("<w:r><w:ruby><w:rt>" + run("Keyword") + "</w:rt><w:rubyBase>" + run("x") + "</w:rubyBase></w:ruby></w:r>");
    QTest::newRow("outside-body") << QByteArray("</w:body><w:body>") + para(run("x"));
}

void TestMainText::excludedStories()
{
    QFETCH(QByteArray, body);
    QByteArray xml = doc(body);
    if (QByteArray(QTest::currentDataTag()) == "outside-body")
        xml.replace("<w:body>", "<w:background w:color=\"FFFFFF\"><w:t>Keyword</w:t></w:background><w:body>");
    MainText main = parsed(xml);
    QVERIFY(!main.plainText().contains(QStringLiteral("Keyword")));
    const Outcome outcome = replaceAll(&main, "Keyword", "N");
    QVERIFY(outcome.status);
    QVERIFY(!outcome.found);
    QVERIFY(!main.isModified());
    QCOMPARE(main.toXml(), xml);
}

void TestMainText::barriers_data()
{
    QTest::addColumn<QByteArray>("between");

    QTest::newRow("picture") << QByteArray("<w:r><w:drawing><wp:inline/></w:drawing></w:r>");
    QTest::newRow("vml-picture") << QByteArray("<w:r><w:pict><v:shape/></w:pict></w:r>");
    QTest::newRow("object") << QByteArray("<w:r><w:object/></w:r>");
    QTest::newRow("footnote-reference") << QByteArray("<w:r><w:footnoteReference w:id=\"1\"/></w:r>");
    QTest::newRow("comment-reference") << QByteArray("<w:r><w:commentReference w:id=\"1\"/></w:r>");
    QTest::newRow("equation") << QByteArray("<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>");
    QTest::newRow("text-box") << textBox("x");
    QTest::newRow("field") << field(" PAGE ", run("1"));
    QTest::newRow("empty-field-result") << field(" PAGE ", QByteArray());
    QTest::newRow("paragraph") << QByteArray("</w:p><w:p>");
    QTest::newRow("hyperlink-edge") << QByteArray("<w:hyperlink r:id=\"rId1\">") + run("Y") + "</w:hyperlink>";
}

void TestMainText::barriers()
{
    QFETCH(QByteArray, between);
    // "Key" + [barrier] + "word": the find text "Keyword" must not match across it.
    const QByteArray xml = doc(para(run("Key") + between + run("word")));
    MainText main = parsed(xml);
    QVERIFY(main.plainText().startsWith(QStringLiteral("Key")));
    const Outcome outcome = replaceAll(&main, "Keyword", "N");
    QVERIFY(!outcome.found);
    QCOMPARE(main.toXml(), xml);
    // The text on either side is still found.
    QVERIFY(replaceAll(&main, "word", "W").found);
}

void TestMainText::tables()
{
    const QByteArray cell = "<w:tc>" + para(run("c")) + "</w:tc>";
    const QByteArray inner = "<w:tbl><w:tr>" + cell + "</w:tr></w:tbl>";
    const QByteArray body = "<w:tbl><w:tr><w:tc>" + inner + inner + para("") + "</w:tc>" + cell + "</w:tr></w:tbl>" + para(run("x"))
        + "<w:tbl><w:tr>" + cell + "</w:tr></w:tbl>" + para(run("a") + textBox("y"));
    QCOMPARE(parsed(doc(body)).tableCount(), 4);
    QCOMPARE(parsed(doc(para(run("x")))).tableCount(), 0);
}

void TestMainText::leftToRight()
{
    MainText main = parsed(doc(para(run("a") + run("a", "<w:b/>") + run("a"))));
    QVERIFY(replaceAll(&main, "a", "aa").found);
    QCOMPARE(main.plainText(), QStringLiteral("aaaaaa"));
    QCOMPARE(main.toXml(), doc(para(run("aa") + run("aa", "<w:b/>") + run("aa"))));
    // The inserted text is there for the next pair.
    QVERIFY(replaceAll(&main, "aaa", "b").found);
    QCOMPARE(main.plainText(), QStringLiteral("bb"));

    MainText empty = parsed(doc(para(run("abc"))));
    const Outcome none = replaceAll(&empty, QString(), "x");
    QVERIFY(none.status);
    QVERIFY(!none.found);
    QVERIFY(!empty.isModified());
    QCOMPARE(empty.toXml(), doc(para(run("abc"))));
}

void TestMainText::replaceModes()
{
    const QByteArray xml = doc(para(run("x a")) + para(run("a a")));
    MainText main = parsed(xml);
    Outcome outcome = replaceAll(&main, "a", "b", true, false, ReplaceMode::None);
    QVERIFY(outcome.found);
    QVERIFY(!main.isModified());
    outcome = replaceAll(&main, "zzz", "b", true, false, ReplaceMode::None);
    QVERIFY(!outcome.found);
    outcome = replaceAll(&main, "a", "b", true, false, ReplaceMode::One);
    QVERIFY(outcome.found);
    QCOMPARE(main.plainText(), QStringLiteral("x b\na a"));
    outcome = replaceAll(&main, "a", "c", true, false, ReplaceMode::All);
    QCOMPARE(main.plainText(), QStringLiteral("x b\nc c"));
}

void TestMainText::longTexts()
{
    // Neither text has a length limit: a 20 000-character keyword across two runs, a longer replacement.
    QByteArray half;
    for (int i = 0; i < 1000; ++i)
        half += "abcdefghi" + QByteArray::number(i % 10);
    MainText main = parsed(doc(para(run("x" + half) + run(half + "y", "<w:b/>"))));
    const QString find = QString::fromLatin1(half + half);
    const QString replacement = QString(50000, QLatin1Char('z'));
    QVERIFY(replaceAll(&main, find, replacement).found);
    QCOMPARE(main.plainText(), QLatin1Char('x') + replacement + QLatin1Char('y'));
    QCOMPARE(parsed(main.toXml()).plainText(), main.plainText());
}

void TestMainText::badReplacement()
{
    const QByteArray xml = doc(para(run("Keyword")));
    MainText main = parsed(xml);
    for (const QString &bad : {QStringLiteral("a\x01"), QString(QChar(0xFFFF)), QString(QChar(0xD800)) + "x", QString(QChar(0xDC00))}) {
        const Outcome outcome = replaceAll(&main, "Keyword", bad);
        QCOMPARE(outcome.status.code, EngineStatus::InvalidArgument);
        QVERIFY(!outcome.status.message().isEmpty());
        QVERIFY(!main.isModified());
        QCOMPARE(main.toXml(), xml);
    }
    // Odd find texts simply find nothing.
    for (const QString &odd : {QString(QChar(0xFFFF)), QString(QChar(0xD800)), QStringLiteral("\x01")}) {
        const Outcome outcome = replaceAll(&main, odd, "x");
        QVERIFY(outcome.status);
        QVERIFY(!outcome.found);
    }
}

void TestMainText::namespaces_data()
{
    QTest::addColumn<QByteArray>("xml");

    const QByteArray body = "<p><r><rPr><b/></rPr><t>Key</t></r><r><t>word here</t></r></p>";
    auto prefixed = [&](const QByteArray &prefix, const QByteArray &ns) {
        QByteArray b = body;
        b.replace("<", "<" + prefix + ":").replace("<" + prefix + ":/", "</" + prefix + ":");
        return "<?xml version=\"1.0\"?><" + prefix + ":document xmlns:" + prefix + "=\"" + ns + "\"><" + prefix + ":body>" + b
            + "</" + prefix + ":body></" + prefix + ":document>";
    };
    QTest::newRow("ns0-prefix") << prefixed("ns0", wordNs);
    QTest::newRow("strict") << prefixed("w", "http://purl.oclc.org/ooxml/wordprocessingml/main");
    QTest::newRow("default-namespace")
        << QByteArray("<document xmlns=\"" + wordNs + "\"><body>" + body + "</body></document>");
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF") + doc(para(run("Key", "<w:b/>") + run("word here")));
    QTest::newRow("declared-on-paragraph")
        << QByteArray("<x:document xmlns:x=\"" + wordNs + "\"><x:body><y:p xmlns:y=\"" + wordNs + "\"><y:r><y:t>Keyword here</y:t></y:r></y:p></x:body></x:document>");
    QTest::newRow("prefix-rebound")
        << QByteArray("<w:document xmlns:w=\"" + wordNs + "\"><w:body><w:p><w:r><w:t>Keyword here</w:t></w:r>"
                      "<w:r xmlns:w=\"urn:other\"><w:t>Keyword</w:t></w:r></w:p></w:body></w:document>");
}

void TestMainText::namespaces()
{
    QFETCH(QByteArray, xml);
    MainText main = parsed(xml);
    QCOMPARE(main.plainText(), QStringLiteral("Keyword here"));
    QVERIFY(replaceAll(&main, "Keyword", "N ").found);
    QCOMPARE(main.plainText(), QStringLiteral("N  here"));
    const QByteArray out = main.toXml();
    QCOMPARE(parsed(out).plainText(), QStringLiteral("N  here"));
    // Everything before the first run is untouched (the BOM and declarations included).
    const int firstRun = xml.indexOf(":r>") >= 0 ? xml.indexOf(":r>") : xml.indexOf("<r>");
    QCOMPARE(out.left(firstRun), xml.left(firstRun));
}

void TestMainText::malformed_data()
{
    QTest::addColumn<QByteArray>("xml");

    const QByteArray good = doc(para(run("text")));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no-root") << QByteArray("<?xml version=\"1.0\"?>\n");
    QTest::newRow("unclosed") << QByteArray(good).replace("</w:document>", "");
    QTest::newRow("truncated") << good.left(good.size() / 2);
    QTest::newRow("truncated-in-tag") << good.left(good.indexOf("<w:t>") + 3);
    QTest::newRow("mismatched") << QByteArray(good).replace("</w:t>", "</w:r>");
    QTest::newRow("stray-end-tag") << QByteArray(good).append("</w:p>");
    QTest::newRow("bad-entity") << QByteArray(good).replace("text", "a &nbsp; b");
    QTest::newRow("unterminated-entity") << QByteArray(good).replace("text", "a & b");
    QTest::newRow("bad-char-reference") << QByteArray(good).replace("text", "&#1;");
    QTest::newRow("text-after-root") << QByteArray(good).append("junk");
    QTest::newRow("element-after-root") << QByteArray(good).append("<w:p/>");
    QTest::newRow("control-character") << QByteArray(good).replace("text", "te\x01xt");
    QTest::newRow("bad-utf8") << QByteArray(good).replace("text", "te\xC3\x28xt");
    QTest::newRow("noncharacter") << QByteArray(good).replace("text", "te\xEF\xBF\xBFxt");
    QTest::newRow("lt-in-attribute") << QByteArray(good).replace("<w:p>", "<w:p w:x=\"a<b\">");
    QTest::newRow("unquoted-attribute") << QByteArray(good).replace("<w:p>", "<w:p w:x=1>");
    QTest::newRow("duplicate-attribute") << QByteArray(good).replace("<w:p>", "<w:p w:x=\"1\" w:x=\"2\">");
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += " w:a" + QByteArray::number(i) + "=\"1\"";
    QTest::newRow("duplicate-among-many") << QByteArray(good).replace("<w:p>", "<w:p" + many + " w:a7=\"2\">");
    QTest::newRow("unbound-prefix") << QByteArray(good).replace("<w:p>", "<q:p>").replace("</w:p>", "</q:p>");
    QTest::newRow("unbound-attribute-prefix") << QByteArray(good).replace("<w:p>", "<w:p q:x=\"1\">");
    // Properties seen before and found well-formed are not checked again tag by tag: the same
    // bytes must still fail where a prefix is no longer bound or the end tag names another element.
    const QByteArray props = "<w:jc w:val=\"left\"/><x:ind x:left=\"0\"/>";
    QTest::newRow("repeated-properties-prefix-gone")
        << doc("<w:p xmlns:x=\"urn:x\"><w:pPr>" + props + "</w:pPr></w:p><w:p><w:pPr>" + props + "</w:pPr></w:p>");
    QTest::newRow("repeated-properties-other-element")
        << doc("<w:p xmlns:x=\"urn:x\"><w:pPr>" + props + "</w:pPr><w:rPr>" + props + "</w:pPr></w:p>");
    QTest::newRow("two-colons") << QByteArray(good).replace("<w:p>", "<w:p:x>").replace("</w:p>", "</w:p:x>");
    QTest::newRow("cdata-end-in-text") << QByteArray(good).replace("text", "a]]>b");
    QTest::newRow("double-dash-comment") << QByteArray(good).replace("<w:p>", "<!-- a -- b --><w:p>");
    QTest::newRow("late-declaration") << QByteArray(good).replace("<w:p>", "<?xml version=\"1.0\"?><w:p>");
    QTest::newRow("utf16-declared") << QByteArray(good).replace("UTF-8", "UTF-16");
    QTest::newRow("doctype")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY e \"x\">]>") + good.mid(good.indexOf("<w:document"));
    QTest::newRow("external-entity")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY ent SYSTEM \"file:///etc/passwd\">\n]>")
            + good.mid(good.indexOf("<w:document")).replace("text", "&ent;");
    QTest::newRow("not-a-word-document") << QByteArray("<?xml version=\"1.0\"?><a:theme xmlns:a=\"urn:x\"/>");
}

void TestMainText::malformed()
{
    QFETCH(QByteArray, xml);
    MainText main;
    const EngineStatus status = MainText::parse(xml, &main);
    QCOMPARE(status.code, EngineStatus::MalformedXml);
    // A fault in the XML says where it is; a well-formed part of another kind says so.
    QVERIFY(status.xmlError != XmlError::None);
    if (status.xmlError != XmlError::WrongRoot) {
        QVERIFY(status.offset >= 0 && status.offset <= xml.size());
        QVERIFY(status.line >= 1 && status.column >= 1);
    }
    QVERIFY(!status.fault.isEmpty());
    QVERIFY(main.plainText().isEmpty());
    QVERIFY(main.toXml().isEmpty());
}

void TestMainText::characterCheckAtEveryPlace_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("tab") << QByteArray("\t") << true;
    QTest::newRow("delete") << QByteArray("\x7F") << true;
    QTest::newRow("two-byte") << QByteArray("\xC3\xA9") << true;
    QTest::newRow("cjk") << QByteArray("\xE4\xB8\xAD") << true;
    QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << true;
    QTest::newRow("control") << QByteArray("\x01") << false;
    QTest::newRow("nul") << QByteArray(1, '\0') << false;
    QTest::newRow("bad-continuation") << QByteArray("\xC3\x28") << false;
    QTest::newRow("lone-continuation") << QByteArray("\x80") << false;
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("noncharacter") << QByteArray("\xEF\xBF\xBE") << false;
    QTest::newRow("cut-short") << QByteArray("\xE4\xB8") << false;
}

void TestMainText::characterCheckAtEveryPlace()
{
    // Plain ASCII is checked many bytes at a time: a character anywhere in or after such a block,
    // also in the last few bytes, must be judged as one byte at a time would.
    QFETCH(QByteArray, sequence);
    QFETCH(bool, allowed);
    for (int size = 0; size <= 40; ++size) {
        for (int at = 0; at <= size; ++at) {
            QByteArray data(size, 'a');
            data.insert(at, sequence);
            int bad = -1;
            QString what;
            const bool ok = xml::checkCharacters(data.constData(), data.size(), &bad, &what);
            QVERIFY2(ok == allowed, qPrintable(QStringLiteral("size %1, at %2").arg(size).arg(at)));
            if (!allowed) {
                QCOMPARE(bad, at);
                QVERIFY(!what.isEmpty());
            }
        }
    }
}

void TestMainText::repeatedStartTagsTakeTheirPlace()
{
    // A start tag read before is not read again byte by byte; each repeat must still take the
    // xml:space, the prefixes and the position of the place it stands in.
    const QByteArray tag = "<w:t w:val=\"v\">";
    const QByteArray text = "some text that is long enough";
    const QByteArray xml = doc(para(tag + text + "</w:t>")
                               + "<w:p xml:space=\"preserve\">" + tag + text + "</w:t></w:p>"
                               + para(tag + text + "</w:t>")
                               + "<w:p xmlns:w=\"urn:other\">" + tag + text + "</w:t></w:p>"
                               + para(tag + text + "</w:t>"));
    struct Seen
    {
        xml::Ns ns;
        bool preserve;
    };
    const std::vector<Seen> expected = {{xml::Ns::Word, false}, {xml::Ns::Word, true}, {xml::Ns::Word, false},
                                        {xml::Ns::Other, false}, {xml::Ns::Word, false}};
    xml::Scanner scanner(xml.constData(), xml.size());
    size_t found = 0;
    for (xml::Scanner::Token t = scanner.next(); t != xml::Scanner::EndOfInput; t = scanner.next()) {
        QVERIFY2(t != xml::Scanner::Error, qPrintable(scanner.status().message()));
        if (t != xml::Scanner::StartElement || !scanner.localIs("t"))
            continue;
        QVERIFY(found < expected.size());
        QCOMPARE(xml.mid(scanner.tokenBegin(), scanner.tokenEnd() - scanner.tokenBegin()), tag);
        QCOMPARE(int(scanner.ns()), int(expected[found].ns));
        QCOMPARE(scanner.preserveSpace(), expected[found].preserve);
        QCOMPARE(scanner.attributes().size(), size_t(1));
        const xml::Attribute &a = scanner.attributes().front();
        QCOMPARE(int(a.ns), int(expected[found].ns));
        QCOMPARE(scanner.offsetOf(a.value), scanner.tokenBegin() + tag.indexOf("\"v\"") + 1);
        QVERIFY(a.valueIs("v"));
        ++found;
    }
    QCOMPARE(found, expected.size());
}

void TestMainText::textDecodedAtEveryPlace_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("reference") << QByteArray("&amp;") << QStringLiteral("&");
    QTest::newRow("character-reference") << QByteArray("&#x1F600;") << QStringLiteral("\U0001F600");
    QTest::newRow("crlf") << QByteArray("\r\n") << QStringLiteral("\n");
    QTest::newRow("cr") << QByteArray("\r") << QStringLiteral("\n");
    QTest::newRow("two-byte") << QByteArray("\xC3\xA9") << QStringLiteral("\u00E9");
    QTest::newRow("cjk") << QByteArray("\xE4\xB8\xAD") << QStringLiteral("\u4E2D");
    QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600");
}

void TestMainText::textDecodedAtEveryPlace()
{
    // Plain ASCII is decoded many bytes at a time: whatever stands in or after such a block, also
    // in the last few bytes, must come out as one byte at a time would make it.
    QFETCH(QByteArray, sequence);
    QFETCH(QString, decoded);
    for (int size = 0; size <= 40; ++size) {
        for (int at = 0; at <= size; ++at) {
            QByteArray data;
            for (int i = 0; i < size; ++i)
                data += char('a' + i % 26);
            QString expected = QString::fromLatin1(data);
            data.insert(at, sequence);
            expected.insert(at, decoded);
            QString out = QStringLiteral("kept");
            xml::decodeText(data.constData(), data.constData() + data.size(), &out);
            QCOMPARE(out, QStringLiteral("kept") + expected);
        }
    }
}

void TestMainText::unchangedBytes()
{
    // Odd but well-formed spellings all come back byte for byte.
    const QByteArray xml = "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n<!-- head -->\n<w:document xmlns:w='" + wordNs
        + "' >\n  <w:body >\n    <w:p w:rsidR=\"00A1\" ><w:r><w:t xml:space = 'preserve' >a&#x20;&amp;b</w:t ></w:r></w:p>\n"
          "    <?pi data?><w:p/>\n  </w:body>\n</w:document >\n<!-- tail -->\n";
    MainText main = parsed(xml);
    QCOMPARE(main.plainText(), QStringLiteral("a &b\n"));
    QCOMPARE(main.toXml(), xml);
    QVERIFY(!replaceAll(&main, "zz", "y").found);
    QCOMPARE(main.toXml(), xml);
}

void TestMainText::bytesOutsideChangedParagraph()
{
    const QByteArray before = para(run("first Keyword", "<w:b/>"));
    const QByteArray changed = "<w:p w:rsidR=\"1\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + run("x Key") + run("word y") + "</w:p>";
    const QByteArray after = "<w:tbl><w:tr><w:tc>" + para(run("other")) + "</w:tc></w:tr></w:tbl>";
    const QByteArray xml = doc(before + changed + after);
    MainText main = parsed(xml);
    QVERIFY(replaceAll(&main, "x Keyword", "z").found);
    const QByteArray out = main.toXml();
    const int start = xml.indexOf(changed);
    const int tail = xml.size() - start - changed.size();
    QCOMPARE(out.left(start), xml.left(start));
    QCOMPARE(out.right(tail), xml.right(tail));
    QCOMPARE(out.mid(start, out.size() - start - tail),
             QByteArray("<w:p w:rsidR=\"1\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + run("z") + run(" y").replace("<w:t>", "<w:t xml:space=\"preserve\">") + "</w:p>"));
}

void TestMainText::copiesAreIndependent()
{
    const QByteArray xml = doc(para(run("one Keyword")) + para(run("two")));
    MainText original = parsed(xml);
    MainText copy = original;
    QVERIFY(replaceAll(&copy, "Keyword", "N").found);
    MainText second = copy;
    QVERIFY(replaceAll(&second, "two", "2").found);
    QCOMPARE(original.plainText(), QStringLiteral("one Keyword\ntwo"));
    QCOMPARE(original.toXml(), xml);
    QVERIFY(!original.isModified());
    QCOMPARE(copy.plainText(), QStringLiteral("one N\ntwo"));
    QCOMPARE(second.plainText(), QStringLiteral("one N\n2"));
}

void TestMainText::editedParagraphEditedAgain()
{
    // Many paragraphs, so that edits land in several chunks, each edited twice.
    QByteArray body;
    QString expected;
    for (int i = 0; i < 3000; ++i) {
        body += para(run("p" + QByteArray::number(i)) + prun(" Key") + run("word"));
        expected += QStringLiteral("p%1 second\n").arg(i);
    }
    expected.chop(1);
    MainText main = parsed(doc(body));
    QVERIFY(replaceAll(&main, "Keyword", "first").found);
    QVERIFY(replaceAll(&main, "first", "second").found);
    QCOMPARE(main.plainText(), expected);
    QCOMPARE(parsed(main.toXml()).plainText(), expected);
}

void TestMainText::chainedEdits_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("pairs");

    const QString tab = QStringLiteral("\t");
    QTest::newRow("across-runs")
        << para(run("x Ke") + "<w:bookmarkStart w:id=\"0\" w:name=\"b\"/>" + run("yw", "<w:b/>")
                + "<w:bookmarkEnd w:id=\"0\"/>" + run("ord y", "<w:i/>"))
        << QStringList{"Keyword", " A" + tab + "B ", "A" + tab + "B", "C", " C ", "", "x", "D\nE", "E", "F" + tab};
    QTest::newRow("runs-emptied")
        << para(run("a") + run("b", "<w:b/>") + run("c") + "<w:r><w:t>d</w:t><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                "<w:r><w:instrText>X</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + run("e"))
        << QStringList{"b", "", "ac", "x", "x", tab, "d", "", "e", "ee", "ee", "e"};
    QTest::newRow("inherited-preserve")
        << QByteArray("<w:p><w:r xml:space=\"preserve\"><w:t> a b </w:t></w:r><w:r><w:t xml:space=\"preserve\">c\td</w:t></w:r></w:p>")
        << QStringList{"a", "z", "z b", "q", "c", " y ", " y" + tab, "w"};
    // A new w:t written without the attribute still preserves spaces when its run does.
    QTest::newRow("preserve-from-run")
        << QByteArray("<w:p><w:r xml:space=\"preserve\"><w:t>a b c</w:t></w:r></w:p>")
        << QStringList{"b", "x" + tab + "y", "y", " k", "k c", "m "};
    QTest::newRow("boundaries")
        << para(prun("see ") + "<w:hyperlink r:id=\"rId4\">" + run("site") + "</w:hyperlink>" + field(" PAGE ", run("7"))
                + run("end"))
        << QStringList{"site", "page 7", "7", "", "page", "", "see", "look at", "end", "fin"};
    QTest::newRow("chinese-and-emoji")
        << para(run("甲方") + run("😀", "<w:b/>") + run("乙方"))
        << QStringList{"😀", "和", "甲方和", "", "乙", "丙 ", "方", "😀😀"};
    QTest::newRow("elements")
        << para("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:sym w:font=\"Symbol\" w:char=\"F061\"/></w:r>")
        << QStringList{"a" + tab + "b", "x", "x\nc", "y", "y", "", QString(QChar(0xF061)), "z"};
    // Short paragraphs changed by one replacement share a block; changed again, some by each later
    // replacement, the blocks they leave mostly unused are gathered up.
    QByteArray shortParagraphs;
    for (int i = 0; i < 300; ++i)
        shortParagraphs += para(run(i % 3 == 0 ? "alpha beta" : i % 3 == 1 ? "alpha gamma" : "delta"));
    QTest::newRow("short-paragraphs")
        << shortParagraphs
        << QStringList{"alpha", "a", "beta", "bb", "a gamma", "ag", "delta", "d", "a", "aaa", "bb", "b", "ag", "g"};
    // A long paragraph gets a block of its own, beside short ones sharing one.
    QByteArray longParagraph;
    for (int i = 0; i < 80; ++i)
        longParagraph += run("word" + QByteArray::number(i) + " key ", i % 2 ? "<w:b/>" : "");
    QTest::newRow("long-and-short")
        << para(longParagraph) + para(run("key")) + para(run("other key")) + para(longParagraph)
        << QStringList{"key", "k", "word1", "w", "other k", "o", "k", "key", "w", "ww"};
}

void TestMainText::chainedEdits()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, pairs);
    compareChainedEdits(doc(body), pairs, QString::fromLatin1(QTest::currentDataTag()));
}

void TestMainText::corpus()
{
    const QString dir = corpusDir();
    if (dir.isEmpty())
        QSKIP("The shared corpus (../shared/corpus) is not there.");
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
    int read = 0;
    for (const QString &name : files) {
        QByteArray xml;
        if (!readMainPart(dir + QLatin1Char('/') + name, &xml))
            continue;   // broken, encrypted or not a Word package: the package's business
        MainText main;
        const EngineStatus status = MainText::parse(xml, &main);
        // One carries a DTD; one is a theme package whose "main part" is no Word document.
        if (name.contains(QLatin1String("ExternalEntity")) || name.contains(QLatin1String("stress025"))) {
            QCOMPARE(status.code, EngineStatus::MalformedXml);
            continue;
        }
        QVERIFY2(status, qPrintable(name + QLatin1String(": ") + status.message()));
        ++read;
        QVERIFY2(main.toXml() == xml, qPrintable(name));
        const QString text = main.plainText();

        // Replace the longest word of the text (letters only) and see it replaced everywhere.
        const QRegularExpression wordPattern(QStringLiteral("\\p{L}{3,}"));
        QString word;
        auto it = wordPattern.globalMatch(text);
        while (it.hasNext()) {
            const QString w = it.next().captured();
            if (w.size() > word.size())
                word = w;
        }
        if (word.isEmpty())
            continue;
        const QString marker = QStringLiteral("[%1]").arg(QString(QChar(0x2605)));
        const Outcome outcome = replaceAll(&main, word, marker);
        QVERIFY2(outcome.status && outcome.found, qPrintable(name + QLatin1String(": ") + word));
        QString expected = text;
        expected.replace(word, marker);
        QVERIFY2(main.plainText() == expected, qPrintable(name + QLatin1String(": ") + word));
        MainText reread;
        const EngineStatus again = MainText::parse(main.toXml(), &reread);
        QVERIFY2(again, qPrintable(name + QLatin1String(": ") + again.message()));
        QVERIFY2(reread.plainText() == expected, qPrintable(name));
    }
    QVERIFY(read > 80);
}

void TestMainText::corpusChainedEdits()
{
    const QString dir = corpusDir();
    if (dir.isEmpty())
        QSKIP("The shared corpus (../shared/corpus) is not there.");
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
    int edited = 0;
    for (const QString &name : files) {
        QByteArray xml;
        MainText main;
        if (!readMainPart(dir + QLatin1Char('/') + name, &xml) || !MainText::parse(xml, &main))
            continue;
        // The three most frequent words, each changed in a way that makes the next pairs work on
        // text the previous ones wrote: spaces at the edges, a tab, a removal, a doubling.
        QHash<QString, int> counts;
        const QRegularExpression wordPattern(QStringLiteral("\\p{L}{4,}"));
        auto it = wordPattern.globalMatch(main.plainText());
        while (it.hasNext())
            ++counts[it.next().captured()];
        QStringList words = counts.keys();
        std::sort(words.begin(), words.end(), [&](const QString &a, const QString &b) {
            return counts.value(a) != counts.value(b) ? counts.value(a) > counts.value(b) : a < b;
        });
        if (words.size() < 3)
            continue;
        const QString w1 = words.at(0);
        const QString w2 = words.at(1);
        const QString w3 = words.at(2);
        const QString inserted = QLatin1Char(' ') + w1.left(2) + QLatin1Char('\t');
        compareChainedEdits(xml,
                            {w1, inserted, w2, QString(), w1.left(2) + QLatin1Char('\t'), QStringLiteral("Z Z"), w3,
                             w3 + w3, QStringLiteral("Z"), QString()},
                            name);
        if (QTest::currentTestFailed())
            return;
        ++edited;
    }
    QVERIFY(edited > 50);
}

// What reading every token of the XML says of it: the verdict the main text must reach too,
// though it passes over the content it does not show (properties, deleted text, pictures).
EngineStatus readEveryToken(const QByteArray &xml)
{
    xml::Scanner scanner(xml.constData(), xml.size());
    for (;;) {
        const xml::Scanner::Token token = scanner.next();
        if (token == xml::Scanner::Error || token == xml::Scanner::EndOfInput)
            return scanner.status();
    }
}

void TestMainText::damagedCorpusJudgedAsAWholeRead()
{
    const QString dir = corpusDir();
    if (dir.isEmpty())
        QSKIP("The shared corpus (../shared/corpus) is not there.");
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
    // Damage a tag or a value here and there, mostly inside property blocks, where most tags are.
    const QList<QByteArray> inserts = {"<", ">", "\"", "'", "&", "&bogus;", "/", "=", " ", "x:", " q:a=\"1\"",
                                       " xmlns:q=\"urn:q\"", " w:val=\"2\"", "]]>", "<!-- -->", "<?pi x?>", "\x01"};
    QRandomGenerator random(20261216);
    int damaged = 0;
    int refused = 0;
    for (const QString &name : files) {
        QByteArray xml;
        MainText main;
        if (!readMainPart(dir + QLatin1Char('/') + name, &xml) || !MainText::parse(xml, &main))
            continue;
        for (int round = 0; round < 40; ++round) {
            QByteArray bad = xml;
            int at = int(random.bounded(bad.size()));
            const int props = bad.indexOf(":rPr>", at);
            if (props > 0 && random.bounded(4) != 0)
                at = props + int(random.bounded(60));
            at = qMin(at, bad.size() - 1);
            if (random.bounded(3) == 0)
                bad.remove(at, 1 + int(random.bounded(3)));
            else
                bad.insert(at, inserts.at(int(random.bounded(inserts.size()))));
            const EngineStatus expected = readEveryToken(bad);
            MainText reread;
            const EngineStatus status = MainText::parse(bad, &reread);
            ++damaged;
            const bool wrongRoot = status.code == EngineStatus::MalformedXml && status.xmlError == XmlError::WrongRoot;
            if (expected) {
                // Still well-formed: only a root that is no longer a Word document may be refused.
                QVERIFY2(status || wrongRoot,
                         qPrintable(QStringLiteral("%1 at %2: %3").arg(name).arg(at).arg(status.message())));
            } else {
                ++refused;
                // The same fault at the same place; a damaged root name is refused as no Word
                // document before the rest is read.
                const bool same = status.code == EngineStatus::MalformedXml && status.xmlError == expected.xmlError
                                  && status.offset == expected.offset && status.line == expected.line
                                  && status.column == expected.column;
                QVERIFY2(same || wrongRoot,
                         qPrintable(QStringLiteral("%1 at %2: expected %3, got %4")
                                        .arg(name).arg(at).arg(expected.message(), status.message())));
            }
        }
    }
    QVERIFY(damaged > 1000);
    QVERIFY(refused > damaged / 2);
}

void TestMainText::searcherFindsWhatIndexOfFinds()
{
    // Small alphabets make many near misses; lengths cross the eight-unit blocks on both sides.
    const QStringList alphabets = {QStringLiteral("ab"), QStringLiteral("abc "), QString::fromUtf8("甲乙a"),
                                   QString::fromUtf8("x😀")};
    QRandomGenerator random(1216);
    int compared = 0;
    for (const QString &alphabet : alphabets) {
        auto make = [&](int n) {
            QString s;
            while (s.size() < n)
                s += alphabet.at(int(random.bounded(alphabet.size())));
            return s;
        };
        for (int round = 0; round < 400; ++round) {
            const QString text = make(int(random.bounded(70)));
            const QString pattern = make(1 + int(random.bounded(12)));
            const TextSearcher searcher(pattern);
            const int from = int(random.bounded(8));
            QCOMPARE(searcher.indexIn(text.constData(), text.size(), from), text.indexOf(pattern, from));
            ++compared;
        }
    }
    // A match that ends on the text's last unit, and one that would run past it.
    const TextSearcher tail(QStringLiteral("xyz"));
    const QString text = QStringLiteral("0123456789abcdefxyz");
    QCOMPARE(tail.indexIn(text.constData(), text.size(), 0), 16);
    QCOMPARE(tail.indexIn(text.constData(), text.size() - 1, 0), -1);
    QVERIFY(compared > 1000);
}

QTEST_GUILESS_MAIN(TestMainText)
// Every field of a map comes back as it went in, relative to the base it was written with:
// differences that go backwards (a ruby's runs inside a run), offsets far apart, elements that
// carry content offsets, and a second map written right after the first.
void TestMainText::compactMapsRoundTrip()
{
    ParagraphMap map;
    map.runs = {RunInfo{1000, 5000, 1, 3, true}, RunInfo{1200, 1400, 0, 0, false}, RunInfo{4000, 4000 + (1 << 24), 12, 200, true}};
    TextItem text;
    text.preserve = true;
    text.plain = false;
    text.pos = 0;
    text.length = 70000;
    text.begin = 1010;
    text.end = 1100;
    text.contentBegin = 1040;
    text.contentEnd = 1090;
    text.run = 0;
    text.lead = 3;
    TextItem inner = text;
    inner.kind = TextItem::Element;
    inner.preserve = false;
    inner.plain = true;
    inner.pos = 70001;
    inner.length = 2;
    inner.begin = 1210;
    inner.end = 1230;
    inner.contentBegin = 0;
    inner.contentEnd = 0;
    inner.run = 1;
    inner.lead = 0;
    TextItem back = text;
    back.kind = TextItem::Element;
    back.pos = 70003;
    back.length = 1;
    back.begin = 1150;      // before the item ahead of it
    back.end = 1160;
    back.contentBegin = 7;  // an element's content fields are kept as they are
    back.contentEnd = 9;
    back.run = 0;
    back.lead = 0;
    TextItem far = text;
    far.pos = 70004;
    far.begin = 4000 + (1 << 23);
    far.end = far.begin + 30;
    far.contentBegin = far.begin + 10;
    far.contentEnd = far.begin + 20;
    far.run = 2;
    far.lead = 0;
    map.items = {text, inner, back, far};

    QByteArray bytes("x");
    encodeParagraphMap(map.items.data(), int(map.items.size()), map.runs.data(), int(map.runs.size()), 1000, &bytes);
    const int second = bytes.size();
    encodeParagraphMap(map.items.data(), 1, map.runs.data(), 1, 0, &bytes);
    ParagraphMap read;
    const char *end = decodeParagraphMap(bytes.constData() + 1, &read);
    QCOMPARE(int(end - bytes.constData()), second);
    QCOMPARE(read.runs.size(), map.runs.size());
    for (size_t i = 0; i < map.runs.size(); ++i) {
        const RunInfo &a = map.runs[i];
        const RunInfo &b = read.runs[i];
        QCOMPARE(b.begin, a.begin - 1000);
        QCOMPARE(b.end, a.end - 1000);
        QCOMPARE(b.prefixLength, a.prefixLength);
        QCOMPARE(b.children, a.children);
        QCOMPARE(b.preserve, a.preserve);
    }
    QCOMPARE(read.items.size(), map.items.size());
    for (size_t i = 0; i < map.items.size(); ++i) {
        const TextItem &a = map.items[i];
        const TextItem &b = read.items[i];
        const bool content = a.kind == TextItem::Text || a.contentBegin || a.contentEnd;
        QCOMPARE(b.kind, a.kind);
        QCOMPARE(b.preserve, a.preserve);
        QCOMPARE(b.plain, a.plain);
        QCOMPARE(b.pos, a.pos);
        QCOMPARE(b.length, a.length);
        QCOMPARE(b.begin, a.begin - 1000);
        QCOMPARE(b.end, a.end - 1000);
        QCOMPARE(b.contentBegin, content ? a.contentBegin - 1000 : 0);
        QCOMPARE(b.contentEnd, content ? a.contentEnd - 1000 : 0);
        QCOMPARE(b.run, a.run);
        QCOMPARE(b.lead, a.lead);
    }
    decodeParagraphMap(bytes.constData() + second, &read);
    QCOMPARE(read.items.size(), size_t(1));
    QCOMPARE(read.items[0].begin, text.begin);
    QCOMPARE(read.items[0].contentEnd, text.contentEnd);
    QCOMPARE(read.runs[0].end, map.runs[0].end);
}

#include "tst_maintext.moc"
