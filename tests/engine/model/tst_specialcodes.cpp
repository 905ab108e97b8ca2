// Word's special codes in find and replacement texts (^p, ^t, ^&, ^? ...): what each one finds and
// writes, the codes refused, paragraph marks joining and splitting paragraphs, and real documents
// read back by LibreOffice after replacements that must leave their text as it was.
#include "automation/automationobject.h"
#include "engine/model/engine.h"
#include "engine/package/package.h"
#include "engine/text/maintext.h"

#include "support/corpus.h"
#include "support/docxfixture.h"
#include "support/libreoffice.h"
#include "support/specialcodecases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace WordXml;

namespace {

// A part that fails to parse is logged and handed back in whatever state parse() left it, so a bad
// fixture shows up as a warning followed by a failed comparison in the calling test. Tests that
// must assert the parse itself call MainText::parse directly.
MainText parsed(const QByteArray &xml)
{
    MainText text;
    const EngineStatus status = MainText::parse(xml, &text);
    if (!status)
        qWarning() << status.message();
    return text;
}

// The w:p elements of a main part, each as its bytes.
QList<QByteArray> paragraphsOf(const QByteArray &xml)
{
    QList<QByteArray> out;
    // The space or > after w:p keeps w:pPr and w:pStyle from matching as paragraphs, and the lazy
    // .*? stops at the first closing tag. The dot does not cross line breaks, so the pattern
    // relies on fixtures whose paragraphs neither nest nor contain a newline.
    const QRegularExpression p(QStringLiteral("<w:p[ >].*?</w:p>|<w:p/>"));
    auto it = p.globalMatch(QString::fromUtf8(xml));
    while (it.hasNext())
        out << it.next().captured().toUtf8();
    return out;
}

// One session with the engine through the seam, keeping what it raised.
struct Session
{
    // The lambda holds this and appends to errors, so a Session has to stay where it was
    // constructed for as long as app can emit.
    Session() : app(new AutomationObject(QStringLiteral("Word.Application")))
    {
        QObject::connect(app.get(), &AutomationSignals::exception,
                         [this](int, const QString &, const QString &description, const QString &) { errors << description; });
    }
    // Callers check the result for null: the corpus test takes null to mean that the document was
    // refused.
    AutomationObject *open(const QString &path)
    {
        return app->querySubObject("Documents")->querySubObject("Open(QString)", path);
    }
    // Text read this way ends each paragraph, the last one too, with \r, while
    // MainText::plainText() puts \n between paragraphs and nothing after the last. The same
    // content is "a\rb\r" here and "a\nb" there.
    QString text(AutomationObject *document)
    {
        return document->querySubObject("Content")->property("Text").toString();
    }
    // Each call asks for Content and Find afresh, so no search position or setting of an earlier
    // Find object carries over. The returned value reads as true when something was found and as
    // false when the call was refused.
    QVariant replaceAll(AutomationObject *document, const QString &find, const QString &replacement)
    {
        AutomationObject *finder = document->querySubObject("Content")->querySubObject("Find");
        // The fifteen values are positional and must stay in step with the types in the signature
        // below. The first true is MatchCase and the second is Forward, 1 is Word's
        // wdFindContinue, and the 2 after the replacement is wdReplaceAll.
        QList<QVariant> args{find, true, false, false, false, false, true, 1, false, replacement, 2,
                             false, false, false, false};
        return finder->dynamicCall("Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)",
                                   args);
    }
    std::unique_ptr<AutomationObject> app;
    // Descriptions pile up in the order raised until a test clears them, so a size checked after
    // several calls counts the failures of all of them.
    QStringList errors;
};

// The name of the part is asked of the package instead of being assumed. A package that does not
// open gives empty bytes, so the failure surfaces where the caller parses them.
QByteArray mainPart(const QString &docx)
{
    Package package;
    QByteArray bytes;
    if (Package::open(docx, &package))
        package.readPart(package.mainPartName(), &bytes);
    return bytes;
}

// A file that cannot be opened reads as empty, just like a file with nothing in it.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake, which then runs once per row. Most tests call MainText directly; those using Session
// also cover errors, undo and saving, and depend on the engine registered in initTestCase().
class TestSpecialCodes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation=false"));
        // Session creates its application by the name Word.Application, so the engine has to be
        // registered before the first Session is built. Qt Test runs initTestCase() once, ahead of
        // the other slots.
        registerWordEngine();
    }

    void codes_data();
    void codes();
    void codesIgnoringCase();
    void refused_data();
    void refused();
    void refusedThroughTheSeam();
    void paragraphMarks_data();
    void paragraphMarks();
    void paragraphMarksChained();
    void untouchedParagraphsKeepTheirBytes();
    void undoIsOneStep();
    void corpusReadsBackInLibreOffice();
};

void TestSpecialCodes::codes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("text");          // the main text after, as plainText() reads it
    QTest::addColumn<QByteArray>("written");    // bytes the result must hold (when not empty)

    // The rows come from a shared list, so a new code is covered by adding a case there; the name
    // of the case becomes the row name in the test output.
    for (const CodeCase &row : codeCases())
        QTest::newRow(row.name.constData()) << row.body << row.find << row.replacement << row.text << row.written;
}

void TestSpecialCodes::codes()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, text);
    QFETCH(QByteArray, written);

    // The text is checked twice, once in the edited model and once after parsing the bytes it
    // writes. The second check catches an edit that looks right in memory but is serialized
    // wrongly.
    MainText main = parsed(doc(body));
    bool found = false;
    const EngineStatus status = main.execute(find, replacement, FindOptions{true, false}, ReplaceMode::All, &found);
    QVERIFY2(status, qPrintable(status.message()));
    QVERIFY(found);
    QCOMPARE(main.plainText(), text);
    const QByteArray xml = main.toXml();
    if (!written.isEmpty())
        QVERIFY2(xml.contains(written), xml.constData());
    // What the edit left reads back the same from its bytes.
    QCOMPARE(parsed(xml).plainText(), text);
}

// Without Match Case, the characters around a class compare as their case folds; classes as they are.
void TestSpecialCodes::codesIgnoringCase()
{
    MainText main = parsed(doc(textPara("Ab1 aB2 ab- AB3")));
    bool found = false;
    // "Ab1", "aB2" and "AB3" match, while "ab-" does not because a hyphen is no digit. ^& writes
    // the text as it was found, not as the pattern spells it, so the three keep their own capitals
    // inside the brackets.
    QVERIFY(main.execute(QStringLiteral("aB^#"), QStringLiteral("[^&]"), FindOptions{false, false}, ReplaceMode::All, &found));
    QVERIFY(found);
    QCOMPARE(main.plainText(), QStringLiteral("[Ab1] [aB2] ab- [AB3]"));
    // ^$ takes the "a" and B matches "b" by case folding, so "ab-" is the one match and becomes a
    // tab.
    QVERIFY(main.execute(QStringLiteral("^$B-"), QStringLiteral("^t"), FindOptions{false, true}, ReplaceMode::All, &found));
    QCOMPARE(main.plainText(), QStringLiteral("[Ab1] [aB2] \t [AB3]"));
}

void TestSpecialCodes::refused_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    // The quotation marks are part of the expected text: with the closing one in place, a message
    // naming a longer or shorter code fails the row.
    QTest::addColumn<QString>("named");     // the code as the message must name it

    QTest::newRow("lone-caret-find") << "a^" << "x" << "“^”";
    QTest::newRow("lone-caret-replacement") << "a" << "x^" << "“^”";
    QTest::newRow("unknown-letter") << "^k" << "x" << "“^k”";
    // Codes are case-sensitive: ^p is accepted in other rows, ^P is not a code.
    QTest::newRow("upper-case") << "^P" << "x" << "“^P”";
    QTest::newRow("found-in-find") << "^&" << "x" << "“^&”";
    QTest::newRow("any-in-replacement") << "a" << "^?" << "“^?”";
    QTest::newRow("digit-in-replacement") << "a" << "^#" << "“^#”";
    QTest::newRow("letter-in-replacement") << "a" << "^$" << "“^$”";
    QTest::newRow("white-in-replacement") << "a" << "^w" << "“^w”";
    QTest::newRow("clipboard") << "a" << "^c" << "“^c”";
    QTest::newRow("clipboard-in-find") << "^c" << "x" << "“^c”";
    QTest::newRow("number-without-zero") << "^13" << "x" << "“^13”";
    // The closing quotation mark is left out here, so the row asks only that the named code start
    // with ^01.
    QTest::newRow("code-page-short") << "^01" << "x" << "“^01";
    QTest::newRow("code-page-control") << "^0007" << "x" << "“^0007”";
    QTest::newRow("code-page-undefined") << "^0129" << "x" << "“^0129”";
    // 300 does not fit in one byte, whose highest value is 255.
    QTest::newRow("code-page-too-big") << "^0300" << "x" << "“^0300”";
    // The x is not a digit, so it does not belong to the code and the message names ^u alone.
    QTest::newRow("unicode-without-digits") << "^ux" << "x" << "“^u”";
    QTest::newRow("unicode-control") << "a" << "^u1" << "“^u1”";
    // 55296 is 0xD800, the first surrogate, which is half of a UTF-16 pair and no character by
    // itself.
    QTest::newRow("unicode-surrogate") << "^u55296" << "x" << "“^u55296”";
    // 1114112 is 0x110000, one past U+10FFFF, the last Unicode code point.
    QTest::newRow("unicode-too-big") << "^u1114112" << "x" << "“^u1114112”";
    QTest::newRow("section-break") << "^b" << "x" << "“^b”";
    QTest::newRow("footnote") << "^f" << "x" << "“^f”";
    QTest::newRow("endnote") << "^e" << "x" << "“^e”";
    QTest::newRow("field") << "^d" << "x" << "“^d”";
    QTest::newRow("graphic") << "^g" << "x" << "“^g”";
    QTest::newRow("comment") << "^a" << "x" << "“^a”";
    QTest::newRow("x-code") << "^x" << "x" << "“^x”";
    QTest::newRow("z-code") << "^z" << "x" << "“^z”";
    // Here the find text is valid and so is the first code of the replacement; the message has to
    // name the later ^y that is at fault.
    QTest::newRow("valid-find-bad-replacement") << "^p" << "^p^y" << "“^y”";
}

void TestSpecialCodes::refused()
{
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, named);

    // The text contains "a^" and "^b" literally, so a refused code mistaken for plain characters
    // would match and change the part. It also contains "a", so rows with a bad replacement are
    // refused although their find text has matches.
    const QByteArray xml = doc(textPara("a^b 13 \xe2\x80\x94") + textPara("a"));
    MainText main = parsed(xml);
    // Starting from true proves that a refused call sets the flag to false instead of leaving it
    // alone.
    bool found = true;
    const EngineStatus status = main.execute(find, replacement, FindOptions{true, false}, ReplaceMode::All, &found);
    QCOMPARE(status.code, EngineStatus::InvalidArgument);
    QVERIFY2(status.message().contains(named), qPrintable(status.message()));
    QVERIFY(!found);
    QVERIFY(!main.isModified());
    QCOMPARE(main.toXml(), xml);
}

// A code refused raises through Find.Execute and the document file keeps every byte.
void TestSpecialCodes::refusedThroughTheSeam()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("refused.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"), doc(textPara("a;b") + textPara("c"))}}));
    const QByteArray before = fileBytes(path);
    {
        // The inner block destroys the session before the file is read again for the final
        // comparison.
        Session s;
        AutomationObject *document = s.open(path);
        QVERIFY(document);
        // Refused before anything changed: the file is as it was, and the sentence says so.
        QCOMPARE(s.replaceAll(document, QStringLiteral("^y"), QStringLiteral("x")).toBool(), false);
        QCOMPARE(s.errors.size(), 1);
        QVERIFY2(s.errors.first().contains(QStringLiteral("原文件未作任何改动")), qPrintable(s.errors.first()));
        // Clearing restarts the count: the next refusal makes the size 1 and the one after it 2.
        s.errors.clear();
        // This successful split gives the document a real change, which the refusals that follow
        // must neither alter nor describe as absent.
        QCOMPARE(s.replaceAll(document, QStringLiteral(";"), QStringLiteral("^p")).toBool(), true);
        QVERIFY(s.errors.isEmpty());
        QCOMPARE(s.replaceAll(document, QStringLiteral("^q"), QStringLiteral("x")).toBool(), false);
        QCOMPARE(s.errors.size(), 1);
        QVERIFY2(s.errors.first().contains(QStringLiteral("“^q”")), qPrintable(s.errors.first()));
        // The first pair changed the document, and saving will write it: no word of "unchanged".
        QVERIFY2(!s.errors.first().contains(QStringLiteral("未作任何")), qPrintable(s.errors.first()));
        QCOMPARE(s.replaceAll(document, QStringLiteral("a"), QStringLiteral("^c")).toBool(), false);
        QCOMPARE(s.errors.size(), 2);
        QVERIFY2(s.errors.last().contains(QStringLiteral("“^c”")), qPrintable(s.errors.last()));
        // The refused calls changed nothing: one undo step takes the document back as opened.
        QCOMPARE(s.text(document), QStringLiteral("a\rb\rc\r"));
        // If a refused call had pushed an undo step of its own, one Undo would remove that step
        // and leave "a" and "b" split.
        QVERIFY(document->dynamicCall("Undo(int)", 1).toBool());
        QCOMPARE(s.text(document), QStringLiteral("a;b\rc\r"));
        // 0 is Word's wdDoNotSaveChanges, so the replacement made in the session must not reach
        // the file.
        document->dynamicCall("Close(int)", 0);
    }
    QCOMPARE(fileBytes(path), before);
}

void TestSpecialCodes::paragraphMarks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    // An entry starting with ! names bytes the paragraph must not hold. The length of the list is
    // also the expected number of paragraphs in the result, so a row needs an entry even for a
    // paragraph it does not care about.
    QTest::addColumn<QStringList>("paragraphsHold");    // per paragraph of the result, bytes it must hold ("" = any)

    const QByteArray heading = "<w:pStyle w:val=\"Heading1\"/>";
    const QByteArray body = "<w:pStyle w:val=\"BodyText\"/>";
    const QByteArray numbered = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    const QByteArray section = "<w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr>";

    QTest::newRow("join-two") << textPara("a") + textPara("b") << "a^pb" << "X" << true << "X" << QStringList{""};
    // The mark that survives is the last paragraph's: its properties stay.
    QTest::newRow("join-keeps-last-properties") << textPara("a", heading) + textPara("b", body) + textPara("c")
                                                << "a^p" << "a" << true << "ab\nc"
                                                << QStringList{"BodyText", ""};
    // Two marks become one, and the paragraph before the new mark keeps its own Heading1 instead
    // of taking the bare properties of the empty paragraph that was swallowed.
    QTest::newRow("empty-lines") << textPara("Title", heading) + para("") + textPara("Text", body)
                                 << "^p^p" << "^p" << true << "Title\nText" << QStringList{"Heading1", "BodyText"};
    // As in Word, pairs do not overlap: three marks in a row leave two.
    QTest::newRow("empty-lines-odd") << textPara("a") + para("") + "<w:p/>" + textPara("b")
                                     << "^p^p" << "^p" << true << "a\n\nb" << QStringList{"", "", ""};
    // Two of the three marks are replaced; the third closes the body and stays, so no "/" follows
    // c.
    QTest::newRow("mark-to-text") << textPara("a") + textPara("b") + textPara("c") << "^p" << "/" << true << "a/b/c"
                                  << QStringList{""};
    // The last paragraph of the body keeps its mark: a match never takes it.
    QTest::newRow("last-paragraph") << textPara("a") + textPara("b") << "b^p" << "X" << false << "a\nb" << QStringList{"", ""};
    QTest::newRow("split-numbered") << textPara("one;two", numbered) << ";" << "^p" << true << "one\ntwo"
                                    << QStringList{"w:numId w:val=\"1\"", "w:numId w:val=\"1\""};
    // Text before ^p ends the first half and text after it opens the second, both in the italics
    // of the run that was cut.
    QTest::newRow("split-keeps-formatting") << para(run(t("a;b"), "<w:i/>")) << ";" << "x^py" << true << "ax\nyb"
                                            << QStringList{"<w:i/>", "<w:i/>"};
    QTest::newRow("split-twice") << textPara("a;b;c") << ";" << "^p" << true << "a\nb\nc" << QStringList{"", "", ""};
    // A w:sectPr in a paragraph ends a section at that paragraph's mark. Copying it to both halves
    // would add a section, so it moves with the second half.
    QTest::newRow("split-section-stays-last") << textPara("a;b", section) + textPara("c") << ";" << "^p" << true << "a\nb\nc"
                                              << QStringList{"!sectPr", "sectPr", ""};
    // The link is closed in the first paragraph and opened again in the second with the same r:id,
    // so both halves stay linked.
    QTest::newRow("split-in-hyperlink")
        << para("<w:hyperlink r:id=\"rId9\">" + run(t("a;b")) + "</w:hyperlink>") << ";" << "^p" << true << "a\nb"
        << QStringList{"<w:hyperlink r:id=\"rId9\">", "<w:hyperlink r:id=\"rId9\">"};
    // A simple field cut in two would show twice: the paragraph ends after it instead.
    QTest::newRow("split-in-simple-field")
        << para("<w:fldSimple w:instr=\" TITLE \">" + run(t("a;b")) + "</w:fldSimple>" + run(t("c"))) << ";" << "^p" << true
        << "ab\nc" << QStringList{"w:fldSimple", "!fldSimple"};
    // A w14:paraId identifies one paragraph, so the first half keeps it and the new one is written
    // without any.
    QTest::newRow("split-keeps-ids-unique")
        << "<w:p w14:paraId=\"1A2B3C4D\" w14:textId=\"77777777\" w:rsidR=\"00AB\">" + run(t("a;b")) + "</w:p>" << ";" << "^p"
        << true << "a\nb" << QStringList{"w14:paraId=\"1A2B3C4D\"", "!paraId"};
    // A cut where a run ends or begins leaves no run with nothing in it on either side.
    QTest::newRow("break-to-mark-no-empty-runs")
        << para(run(t("line one")) + run("<w:br/>") + run(t("line two")), "<w:jc w:val=\"center\"/>")
               + para(run(t("s1 one")) + run("<w:br/>") + run(t("s1 two")), section) + textPara("s2")
        << "^l" << "|^p" << true << "line one|\nline two\ns1 one|\ns1 two\ns2"
        << QStringList{"!<w:r></w:r>", "!<w:r></w:r>", "!<w:r></w:r>", "!<w:r></w:r>", ""};
    // Same input as the row above, since a row can state one expectation per paragraph. Alignment
    // is copied to both halves, while the section properties stay with the last half.
    QTest::newRow("break-to-mark-keeps-properties")
        << para(run(t("line one")) + run("<w:br/>") + run(t("line two")), "<w:jc w:val=\"center\"/>")
               + para(run(t("s1 one")) + run("<w:br/>") + run(t("s1 two")), section) + textPara("s2")
        << "^l" << "|^p" << true << "line one|\nline two\ns1 one|\ns1 two\ns2"
        << QStringList{"<w:jc w:val=\"center\"/>", "<w:jc w:val=\"center\"/>", "!sectPr", "sectPr", ""};
    // With the ; gone, the cut falls at the very start of the bold run. The first paragraph must
    // not end in an empty bold run, and in the second the text follows the bold property directly.
    QTest::newRow("mark-at-run-start-no-empty-run")
        << para(run(t("a")) + run(t(";b"), "<w:b/>")) << ";" << "^p" << true << "a\nb"
        << QStringList{"!<w:b/></w:rPr></w:r>", "<w:b/></w:rPr><w:t"};
    // Both paragraphs lie in the same cell, so they join as they would in the body, and the cell
    // still ends in a paragraph.
    QTest::newRow("join-in-cell") << table(cell(textPara("a") + textPara("b")) + cell(textPara("c"))) + textPara("d")
                                  << "a^pb" << "X" << true << "X\nc\nd" << QStringList{"", "", ""};
    // The mark after a is the last in its cell. Taking it would leave the cell without its closing
    // paragraph and merge two cells, so there is no match.
    QTest::newRow("cell-end-refused") << table(cell(textPara("a")) + cell(textPara("b"))) + textPara("c")
                                      << "a^pb" << "X" << false << "a\nb\nc" << QStringList{"", "", ""};
    QTest::newRow("cell-end-alone-refused") << table(cell(textPara("a")) + cell(textPara("b"))) + textPara("c")
                                            << "a^p" << "X" << false << "a\nb\nc" << QStringList{"", "", ""};
    QTest::newRow("into-table-refused") << textPara("a") + table(cell(textPara("b")) + cell(textPara("c"))) + textPara("d")
                                        << "a^pb" << "X" << false << "a\nb\nc\nd" << QStringList{"", "", "", ""};
    // The mark between a and b carries a section break, which a join would lose, so a match does
    // not take it.
    QTest::newRow("section-break-refused") << textPara("a", section) + textPara("b") << "a^pb" << "X" << false << "a\nb"
                                           << QStringList{"sectPr", ""};
    // An element lying between the paragraphs does not stop the join, and it is moved into the
    // joined paragraph instead of being dropped.
    QTest::newRow("markers-between") << textPara("a") + "<w:bookmarkEnd w:id=\"0\"/>" + textPara("b") << "a^pb" << "X" << true
                                     << "X" << QStringList{"bookmarkEnd"};
    // The second paragraph sits inside a content control and the first outside it, so the two have
    // different parents and are not joined.
    QTest::newRow("content-control-refused")
        << textPara("a") + "<w:sdt><w:sdtContent>" + textPara("b") + "</w:sdtContent></w:sdt>" << "a^pb" << "X" << false
        << "a\nb" << QStringList{"", ""};
    // When the match spans a mark, ^& writes that mark back too, so two paragraphs remain with the
    // brackets around the pair.
    QTest::newRow("found-across") << textPara("a") + textPara("b") << "a^pb" << "[^&]" << true << "[a\nb]" << QStringList{"", ""};
    QTest::newRow("any-never-takes-mark") << textPara("a") + textPara("b") << "a^?b" << "X" << false << "a\nb" << QStringList{"", ""};
    QTest::newRow("white-space-then-mark") << textPara("a  ") + textPara("b") << "^w^p" << "^p" << true << "a\nb"
                                           << QStringList{"", ""};
    // The surviving mark belongs to the self-closing w:p, which has to be opened up to receive
    // "a!".
    QTest::newRow("mark-before-empty-element") << textPara("a") + "<w:p/>" + textPara("b") << "a^p" << "a!" << true << "a!\nb"
                                               << QStringList{"", ""};
    // The match starts at the mark of a paragraph without any run, so the x has no neighbouring
    // run in its own paragraph to be written into.
    QTest::newRow("mark-then-text-into-empty") << "<w:p/>" + textPara("b") << "^pb" << "x^py" << true << "x\ny"
                                               << QStringList{"", ""};
}

// A search without a match is a success with the flag false, not an error, and must give back the
// input byte for byte. Otherwise the result is checked as text, as text parsed again, and
// paragraph by paragraph.
void TestSpecialCodes::paragraphMarks()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, found);
    QFETCH(QString, text);
    QFETCH(QStringList, paragraphsHold);

    const QByteArray xml = doc(body);
    MainText main = parsed(xml);
    bool wasFound = false;
    const EngineStatus status = main.execute(find, replacement, FindOptions{true, false}, ReplaceMode::All, &wasFound);
    QVERIFY2(status, qPrintable(status.message()));
    QCOMPARE(wasFound, found);
    QCOMPARE(main.plainText(), text);
    const QByteArray result = main.toXml();
    if (!found)
        QCOMPARE(result, xml);
    MainText again;
    QVERIFY(MainText::parse(result, &again));
    QCOMPARE(again.plainText(), text);
    const QList<QByteArray> paragraphs = paragraphsOf(result);
    // QCOMPARE leaves the test on a mismatch, so the loop below can index both lists by the same
    // i.
    QCOMPARE(paragraphs.size(), paragraphsHold.size());
    for (int i = 0; i < paragraphs.size(); ++i) {
        const QString hold = paragraphsHold.at(i);
        if (hold.startsWith(QLatin1Char('!')))
            QVERIFY2(!paragraphs.at(i).contains(hold.mid(1).toUtf8()), paragraphs.at(i).constData());
        else
            QVERIFY2(paragraphs.at(i).contains(hold.toUtf8()), paragraphs.at(i).constData());
    }
    // The body's own section properties are never touched.
    QVERIFY(result.endsWith("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>"));
}

// Replace-alls after one another: paragraphs joined and split before are found again as they are now.
void TestSpecialCodes::paragraphMarksChained()
{
    MainText main = parsed(doc(textPara("a;b") + textPara("c") + para("") + textPara("d")));
    bool found = false;
    // Finding alone changes nothing.
    QVERIFY(main.execute(QStringLiteral("b^pc"), QStringLiteral("^p"), FindOptions{true, false}, ReplaceMode::None, &found));
    QVERIFY(found);
    QVERIFY(!main.isModified());
    // d is in the last paragraph of the body, whose mark cannot be matched, so this search fails
    // even though nothing is to be replaced.
    QVERIFY(main.execute(QStringLiteral("d^p"), QString(), FindOptions{true, false}, ReplaceMode::None, &found));
    QVERIFY(!found);
    // The b changed here lies in the paragraph that the next call splits, so the split has to work
    // on the edited text and not on the original bytes.
    QVERIFY(main.execute(QStringLiteral("b"), QStringLiteral("B"), FindOptions{true, false}, ReplaceMode::All, &found));
    QVERIFY(main.execute(QStringLiteral(";"), QStringLiteral("^p"), FindOptions{true, false}, ReplaceMode::All, &found));
    QCOMPARE(main.plainText(), QStringLiteral("a\nB\nc\n\nd"));
    // Only c and the empty paragraph after it have adjacent marks, so a single pair collapses.
    QVERIFY(main.execute(QStringLiteral("^p^p"), QStringLiteral("^p"), FindOptions{true, false}, ReplaceMode::All, &found));
    QCOMPARE(main.plainText(), QStringLiteral("a\nB\nc\nd"));
    // Without Match Case "B^pC" matches "B" and "c" across the mark. That mark dates from the
    // original document, but the paragraph before it was created by the split above.
    QVERIFY(main.execute(QStringLiteral("B^pC"), QStringLiteral("-"), FindOptions{false, false}, ReplaceMode::All, &found));
    QVERIFY(found);
    QCOMPARE(main.plainText(), QStringLiteral("a\n-\nd"));
    QVERIFY(main.execute(QStringLiteral("d"), QStringLiteral("D"), FindOptions{true, false}, ReplaceMode::One, &found));
    QCOMPARE(main.plainText(), QStringLiteral("a\n-\nD"));
    QCOMPARE(parsed(main.toXml()).plainText(), main.plainText());
}

// A join or split rewrites only the paragraphs it touches; the rest of the part keeps its bytes.
void TestSpecialCodes::untouchedParagraphsKeepTheirBytes()
{
    // The attribute, the double space here and the &amp; in the next paragraph are details that
    // writing the paragraphs out afresh could easily alter.
    const QByteArray before = "<w:p w:rsidR=\"0001\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + run(t("keep  me")) + "</w:p>";
    const QByteArray after = "<w:p><w:r><w:t>also &amp; kept</w:t></w:r></w:p>";
    const QByteArray xml = doc(before + textPara("x;y") + after);
    MainText main = parsed(xml);
    bool found = false;
    QVERIFY(main.execute(QStringLiteral(";"), QStringLiteral("^p"), FindOptions{true, false}, ReplaceMode::All, &found));
    const QByteArray result = main.toXml();
    // The edited paragraph is located by its own bytes. What precedes it must begin the result and
    // what follows it must end the result; the split text in between is not examined here.
    const int at = xml.indexOf(textPara("x;y"));
    QVERIFY(result.startsWith(xml.left(at)));
    QVERIFY(result.endsWith(xml.mid(at + textPara("x;y").size())));
}

// A replace-all with paragraph marks is one step of Document.Undo, and the result saved opens again.
void TestSpecialCodes::undoIsOneStep()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("undo.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"),
                                       doc(textPara("a") + para("") + textPara("b;c") + para("") + para("") + textPara("d"))}}));
    Session s;
    AutomationObject *document = s.open(path);
    QVERIFY(document);
    const QString opened = s.text(document);
    QCOMPARE(s.replaceAll(document, QStringLiteral("^p^p"), QStringLiteral("^p")).toBool(), true);
    const QString once = s.text(document);
    // The pair after a becomes one mark. Of the three marks after "b;c" the first two become one
    // and the third has no partner, so one empty paragraph remains before d.
    QCOMPARE(once, QStringLiteral("a\rb;c\r\rd\r"));
    QCOMPARE(s.replaceAll(document, QStringLiteral(";"), QStringLiteral("^p")).toBool(), true);
    const QString twice = s.text(document);
    QCOMPARE(twice, QStringLiteral("a\rb\rc\r\rd\r"));
    QVERIFY(document->dynamicCall("Undo(int)", 1).toBool());
    QCOMPARE(s.text(document), once);
    QVERIFY(document->dynamicCall("Undo(int)", 1).toBool());
    QCOMPARE(s.text(document), opened);
    // Redo takes a count: 2 replays both replacements, so the Save below writes the final state
    // and not the one Undo went back to.
    QVERIFY(document->dynamicCall("Redo(int)", 2).toBool());
    QCOMPARE(s.text(document), twice);
    document->dynamicCall("Save");
    document->dynamicCall("Close(int)", 0);
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(QLatin1Char('\n'))));
    // Read from the saved file through a new package, independently of the session that wrote it.
    MainText saved;
    QVERIFY(MainText::parse(mainPart(path), &saved));
    QCOMPARE(saved.plainText(), QStringLiteral("a\nb\nc\n\nd"));
}

// Replacements that must leave every document reading as it did: each letter by itself (^& over
// ^$), runs of white space by themselves, and every paragraph mark a match may take by a new one
// (each joinable pair of paragraphs joined and split again at the same place). LibreOffice,
// reading the saved results, must see the text it saw before.
void TestSpecialCodes::corpusReadsBackInLibreOffice()
{
    const QString corpus = corpusDir();
    if (corpus.isEmpty())
        QSKIP("the shared corpus (../shared/corpus beside the checkout) is not there");
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed; ./test.sh installs it");
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QDir(temp.path()).mkpath(QStringLiteral("orig"));
    QDir(temp.path()).mkpath(QStringLiteral("work"));
    QStringList originals;
    QStringList changed;
    int joinedSomewhere = 0;
    for (const QFileInfo &info : QDir(corpus).entryInfoList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name)) {
        // Every file is copied twice: one copy stays unedited as the reference for LibreOffice,
        // the other is changed and saved. The corpus itself is not written to.
        const QString original = temp.path() + QStringLiteral("/orig/") + info.fileName();
        const QString work = temp.path() + QStringLiteral("/work/") + info.fileName();
        QVERIFY(QFile::copy(info.absoluteFilePath(), original));
        QVERIFY(QFile::copy(info.absoluteFilePath(), work));
        // QFile::copy carries the permissions over, so a read-only corpus file would give a
        // working copy that cannot be saved.
        QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
        // A new session per document keeps the errors of one file out of the next.
        Session s;
        AutomationObject *document = s.open(work);
        if (!document)
            continue;   // refused documents have their own tests
        const QString before = s.text(document);
        s.replaceAll(document, QStringLiteral("^$"), QStringLiteral("^&"));
        s.replaceAll(document, QStringLiteral("^w"), QStringLiteral("^&"));
        // The call returns true when at least one mark could be taken. A document with a single
        // paragraph has none, since its last mark stays.
        if (s.replaceAll(document, QStringLiteral("^p"), QStringLiteral("^p")).toBool())
            ++joinedSomewhere;
        QVERIFY2(s.errors.isEmpty(), qPrintable(info.fileName() + QStringLiteral(": ") + s.errors.join(QLatin1Char(' '))));
        QCOMPARE(s.text(document), before);
        document->dynamicCall("Save");
        document->dynamicCall("Close(int)", 0);
        QVERIFY2(s.errors.isEmpty(), qPrintable(info.fileName() + QStringLiteral(": ") + s.errors.join(QLatin1Char(' '))));
        // In a document that tracks changes every replacement stays in the file as a deletion
        // beside an insertion, which LibreOffice's text export shows both of: such documents are
        // read back with the revisions accepted and rejected in tst_trackedchanges.
        Package package;
        QByteArray settings;
        // A skipped document has still been through the replacements, the text check and the save
        // above; it is left out of the LibreOffice comparison alone.
        if (Package::open(work, &package) && package.readPart(QStringLiteral("word/settings.xml"), &settings)
            && settings.contains("<w:trackRevisions/>"))
            continue;
        // Both lists grow together and the copies share a file name, so the exported texts can be
        // paired by base name later.
        originals << original;
        changed << work;
    }
    // Without this the test could pass on a corpus where no paragraph mark was ever taken.
    QVERIFY(joinedSomewhere > 0);
    // Originals and changed copies have the same names, so they are exported to separate folders
    // to keep one text from overwriting the other.
    QVERIFY(convertWithLibreOffice(originals, QStringLiteral("txt:Text (encoded):UTF8"), temp.path() + QStringLiteral("/orig-txt"),
                                   temp.path() + QStringLiteral("/lo")));
    QVERIFY(convertWithLibreOffice(changed, QStringLiteral("txt:Text (encoded):UTF8"), temp.path() + QStringLiteral("/work-txt"),
                                   temp.path() + QStringLiteral("/lo")));
    int compared = 0;
    for (const QString &work : changed) {
        // completeBaseName() drops only the last suffix, so "a.b.docx" is looked up as "a.b.txt".
        const QString base = QFileInfo(work).completeBaseName();
        const QString expected = readConvertedText(temp.path() + QStringLiteral("/orig-txt/") + base + QStringLiteral(".txt"));
        const QString actual = readConvertedText(temp.path() + QStringLiteral("/work-txt/") + base + QStringLiteral(".txt"));
        if (expected.isEmpty())
            continue;   // LibreOffice could not read the original either
        QVERIFY2(actual == expected, qPrintable(base + QStringLiteral(": LibreOffice reads another text")));
        ++compared;
    }
    qInfo("%d documents read back the same in LibreOffice, %d with paragraph marks taken and written again",
          compared, joinedSomewhere);
    // Skipped files must stay in the minority. With five changed files 5 / 2 is 2, so at least
    // three must have been compared, and with none the check 0 > 0 fails.
    QVERIFY(compared > changed.size() / 2);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included here, after the definition.
QTEST_MAIN(TestSpecialCodes)
#include "tst_specialcodes.moc"
