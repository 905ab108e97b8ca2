// The XML scanner judged against expat, an independent parser: the same verdict, accept or refuse,
// on hand-written cases and on every XML part of the corpus, whole and damaged.
#include "engine/xml/xmlscanner.h"

#include "support/corpus.h"
#include "support/zipentries.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <expat.h>

using ErrorCode = xml::Scanner::ErrorCode;
Q_DECLARE_METATYPE(ErrorCode)

namespace {

struct ScannerVerdict
{
    bool accepted = false;
    ErrorCode code = ErrorCode::None;
    int offset = -1;
    QString message;
};

ScannerVerdict verdictOf(const xml::Scanner &scanner, xml::Scanner::Token last)
{
    ScannerVerdict v;
    v.accepted = last == xml::Scanner::EndOfInput;
    v.code = scanner.errorCode();
    v.offset = scanner.errorOffset();
    v.message = scanner.status().message();
    return v;
}

// Every token read one by one.
ScannerVerdict readEveryToken(const QByteArray &xml)
{
    xml::Scanner scanner(xml.constData(), xml.size());
    xml::Scanner::Token token;
    do
        token = scanner.next();
    while (token != xml::Scanner::Error && token != xml::Scanner::EndOfInput);
    return verdictOf(scanner, token);
}

// The way the engine reads a part: the outer elements token by token, what lies deeper skipped,
// which takes the scanner's lean paths and its memo of content already seen.
ScannerVerdict readSkippingDeep(const QByteArray &xml)
{
    xml::Scanner scanner(xml.constData(), xml.size());
    xml::Scanner::Token token;
    do {
        token = scanner.next();
        if (token == xml::Scanner::StartElement && scanner.depth() >= 4 && !scanner.isEmptyElement())
            token = scanner.skipElement();
    } while (token != xml::Scanner::Error && token != xml::Scanner::EndOfInput);
    return verdictOf(scanner, token);
}

// Declarations of the prefixes p0 to p{count - 1}: every third bound to WordprocessingML, the
// others each to a namespace of its own.
QByteArray prefixDeclarations(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out += " xmlns:p" + QByteArray::number(i) + "=\""
            + (i % 3 ? "urn:" + QByteArray::number(i) : QByteArray("http://schemas.openxmlformats.org/wordprocessingml/2006/main"))
            + '"';
    }
    return out;
}

// Enough declarations on one element that the scanner looks bindings up rather than walking them.
constexpr int declarationCount = 3000;

struct ExpatRun
{
    bool doctype = false;
    QByteArray version;
    QByteArray encoding;
};

void XMLCALL onXmlDeclaration(void *data, const XML_Char *version, const XML_Char *encoding, int)
{
    auto *run = static_cast<ExpatRun *>(data);
    run->version = version ? QByteArray(version) : QByteArray();
    run->encoding = encoding ? QByteArray(encoding) : QByteArray();
}

void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    static_cast<ExpatRun *>(data)->doctype = true;
}

// Whether `xml` is well-formed and namespace-well-formed XML 1.0 as this scanner reads it, by
// expat with namespace processing on (unbound prefixes, reserved prefixes, duplicate expanded
// attribute names refused). `why` names what expat said or which difference applied.
bool expatAccepts(const QByteArray &xml, QString *why = nullptr)
{
    ExpatRun run;
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetUserData(parser, &run);
    XML_SetXmlDeclHandler(parser, onXmlDeclaration);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    const bool parsed = XML_Parse(parser, xml.constData(), xml.size(), XML_TRUE) == XML_STATUS_OK;
    const QString said = parsed ? QStringLiteral("accepted")
                                : QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser)));
    XML_ParserFree(parser);
    auto verdict = [&](bool accepted, const QString &reason) {
        if (why)
            *why = QStringLiteral("expat: %1").arg(reason);
        return accepted;
    };
    if (!parsed)
        return verdict(false, said);
    // Where the scanner is stricter than expat on purpose, expat's yes is a no:
    // a DTD could declare entities to expand or fetch, so the scanner refuses any DTD outright;
    if (run.doctype)
        return verdict(false, QStringLiteral("accepted, but it has a DTD, which the scanner refuses"));
    // the scanner reads UTF-8 only (and US-ASCII, its subset), where expat also reads UTF-16 and
    // ISO-8859-1, so a document declaring those is refused rather than misread;
    const QByteArray encoding = run.encoding.toLower();
    if (!encoding.isEmpty() && encoding != "utf-8" && encoding != "us-ascii")
        return verdict(false, QStringLiteral("accepted, but it declares the encoding %1").arg(QString::fromLatin1(run.encoding)));
    // expat takes any version number it can read, where XML 1.0's grammar allows only "1." and digits.
    static const QRegularExpression versionNumber(QStringLiteral("^1\\.[0-9]+$"));
    if (!run.version.isNull() && !versionNumber.match(QString::fromLatin1(run.version)).hasMatch())
        return verdict(false, QStringLiteral("accepted, but its version is %1").arg(QString::fromLatin1(run.version)));
    return verdict(true, said);
}

// A fixed seed per part, the same on every run and machine.
quint32 seedOf(const QString &name)
{
    quint32 h = 2166136261u;
    for (const char c : name.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Damage that reaches every kind of check: markup characters, names and prefixes (digits after a
// colon among them), references, declarations, the XML declaration's pseudo-attributes, bytes
// that are not UTF-8 or not XML characters.
const QList<QByteArray> &snippets()
{
    static const QList<QByteArray> list = {
        "<", ">", "\"", "'", "&", "/", "=", " ", ":", "1", "-", ".", "?", "!", "x:", ":1", "1:", "&bogus;", "&#0;",
        "&#x10FFFF;", "&#xFFFE;", "&#x41;", "&amp;", " q:a=\"1\"", " xmlns:q=\"urn:q\"", " xmlns:1=\"urn:q\"",
        " xmlns:w=\"\"", " xmlns=\"\"", " xmlns:xml=\"urn:q\"", " xmlns:xmlns=\"urn:q\"", " w:val=\"2\"",
        " xml:space=\"preserve\"", "]]>", "--", "<!-- -->", "<?pi x?>", "<?a:b x?>", "<?xml version=\"1.0\"?>",
        "<!DOCTYPE a>", "<![CDATA[x]]>", "<a/>", "</a>", "\x01", "\xC3", "\xEF\xBF\xBE", "\xC3\xA9", "\xE6\xAE\xB5",
        "\xCC\x80", "\r", "\t", "y/es", " junk", " standalone=\"no\"", " encoding=\"UTF-16\"", "0", "\"1.0\"",
    };
    return list;
}

// One deterministic damage of `xml`; `*what` describes it and `*atOut` is where.
QByteArray damaged(const QByteArray &xml, QRandomGenerator &random, QString *what, int *atOut)
{
    QByteArray bad = xml;
    if (bad.isEmpty())
        return bad;
    int at = int(random.bounded(bad.size()));
    const int where = int(random.bounded(10));
    if (where < 2) {
        at = int(random.bounded(qMin(bad.size(), 64)));     // the XML declaration and the root's start
    } else if (where < 7) {
        const int lt = bad.indexOf('<', at);                 // inside or next to a tag
        if (lt >= 0)
            at = qMin(bad.size() - 1, lt + int(random.bounded(24)));
    }
    *atOut = at;
    const int kind = int(random.bounded(4));
    if (kind == 0) {
        const int n = 1 + int(random.bounded(3));
        *what = QStringLiteral("removed %1 bytes at %2").arg(n).arg(at);
        bad.remove(at, n);
    } else if (kind == 1) {
        const QByteArray &with = snippets().at(int(random.bounded(snippets().size())));
        *what = QStringLiteral("byte at %1 replaced by %2").arg(at).arg(QString::fromLatin1(with.toPercentEncoding()));
        bad.replace(at, 1, with);
    } else {
        const QByteArray &with = snippets().at(int(random.bounded(snippets().size())));
        *what = QStringLiteral("inserted %1 at %2").arg(QString::fromLatin1(with.toPercentEncoding())).arg(at);
        bad.insert(at, with);
    }
    return bad;
}

QString around(const QByteArray &xml, int at)
{
    const int from = qMax(0, at - 40);
    return QString::fromLatin1(xml.mid(from, 100).toPercentEncoding(" <>/=\":'?!-_.#;&"));
}

} // namespace

class TestXmlScanner : public QObject
{
    Q_OBJECT

private slots:
    void wellFormedness_data();
    void wellFormedness();
    void fragmentOffsetsAreItsOwn();
    void manyDeclarations_data();
    void manyDeclarations();
    void prefixesResolveAmongManyDeclarations();
    void agreesWithExpatOnTheCorpus();
};

void TestXmlScanner::wellFormedness_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<ErrorCode>("code");
    QTest::addColumn<int>("offset");

    // Accepted.
    QTest::newRow("full-declaration") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                                    "<w:document xmlns:w=\"urn:w\"><w:body/></w:document>")
                                      << true << ErrorCode::None << -1;
    QTest::newRow("declaration-spaced") << QByteArray("<?xml  version = '1.1'  encoding = \"utf-8\" ?><a/>") << true
                                        << ErrorCode::None << -1;
    QTest::newRow("declaration-standalone-only") << QByteArray("<?xml version=\"1.0\" standalone='no'?><a/>") << true
                                                 << ErrorCode::None << -1;
    QTest::newRow("us-ascii-declared") << QByteArray("<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>x</a>") << true
                                       << ErrorCode::None << -1;
    QTest::newRow("same-local-name-other-namespaces")
        << QByteArray("<a xmlns:p=\"urn:u\" xmlns:q=\"urn:v\" p:x=\"1\" q:x=\"2\" x=\"3\"/>") << true << ErrorCode::None << -1;
    QTest::newRow("non-ascii-names") << QByteArray("<w:\xE6\xAE\xB5 xmlns:w=\"urn:w\" w:\xC3\xA9=\"1\"/>") << true
                                     << ErrorCode::None << -1;
    QTest::newRow("local-name-digit-inside") << QByteArray("<w:p1 xmlns:w=\"urn:w\" w:x1-.=\"a\"/>") << true
                                             << ErrorCode::None << -1;
    QTest::newRow("pi-with-xml-prefix") << QByteArray("<?xml-stylesheet href=\"a\"?><a/>") << true << ErrorCode::None << -1;

    // The five the scanner used to accept.
    QTest::newRow("prefix-starts-with-digit") << QByteArray("<w:document xmlns:w=\"urn:w\" xmlns:10=\"urn:x\"/>") << false
                                              << ErrorCode::BadName << 34;
    QTest::newRow("local-name-starts-with-digit") << QByteArray("<w:p xmlns:w=\"urn:w\" w:1x=\"a\"/>") << false
                                                  << ErrorCode::BadName << 23;
    QTest::newRow("element-local-starts-with-digit") << QByteArray("<w:1body xmlns:w=\"urn:w\"/>") << false
                                                     << ErrorCode::BadName << 3;
    QTest::newRow("standalone-not-yes-or-no") << QByteArray("<?xml version=\"1.0\" standalone=\"y/es\"?><a/>") << false
                                              << ErrorCode::BadDeclaration << 32;
    QTest::newRow("declaration-junk") << QByteArray("<?xml version=\"1.0\" junk?><a/>") << false
                                      << ErrorCode::BadDeclaration << 20;

    // Names and namespaces.
    QTest::newRow("local-name-starts-with-dot") << QByteArray("<w:.b xmlns:w=\"urn:w\"/>") << false << ErrorCode::BadName << 3;
    QTest::newRow("local-name-starts-with-combining-mark")
        << QByteArray("<w:\xCC\x80 xmlns:w=\"urn:w\"/>") << false << ErrorCode::BadName << 3;
    QTest::newRow("two-colons") << QByteArray("<a:b:c xmlns:a=\"urn:a\"/>") << false << ErrorCode::BadName << 4;
    QTest::newRow("name-ends-with-colon") << QByteArray("<a b:=\"1\"/>") << false << ErrorCode::BadName << 5;
    QTest::newRow("pi-target-with-colon") << QByteArray("<?a:b x?><a/>") << false << ErrorCode::BadPi << 3;
    QTest::newRow("prefix-unbound") << QByteArray("<w:p/>") << false << ErrorCode::BadNamespace << 1;
    QTest::newRow("prefix-declared-empty") << QByteArray("<a xmlns:p=\"\"/>") << false << ErrorCode::BadNamespace << 3;
    QTest::newRow("xml-namespace-elsewhere")
        << QByteArray("<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>") << false << ErrorCode::BadNamespace << 3;
    QTest::newRow("same-attribute-twice") << QByteArray("<a x=\"1\" x=\"2\"/>") << false << ErrorCode::BadAttribute << 9;
    QTest::newRow("same-expanded-attribute")
        << QByteArray("<a xmlns:p=\"urn:u\" xmlns:q=\"urn:u\" p:x=\"1\" q:x=\"2\"/>") << false << ErrorCode::BadAttribute << 43;
    QTest::newRow("same-expanded-attribute-bound-above")
        << QByteArray("<a xmlns:p=\"urn:u\"><b xmlns:q=\"urn:u\" q:x=\"1\" p:x=\"2\"/></a>") << false
        << ErrorCode::BadAttribute << 46;
    QTest::newRow("same-expanded-attribute-by-reference")
        << QByteArray("<a xmlns:p=\"urn:&amp;\" xmlns:q=\"urn:&#38;\" p:x=\"1\" q:x=\"2\"/>") << false
        << ErrorCode::BadAttribute << 51;
    QTest::newRow("same-expanded-attribute-skipped")
        << QByteArray("<a xmlns:p=\"urn:u\" xmlns:q=\"urn:u\"><b><c><d><e p:x=\"1\" q:x=\"2\"/></d></c></b></a>") << false
        << ErrorCode::BadAttribute << 55;
    QTest::newRow("same-expanded-attribute-after-inner-scope")
        << QByteArray("<a xmlns:p=\"urn:u\"><b xmlns:q=\"urn:u\"><c xmlns:r=\"urn:v\"/><d p:x=\"1\" q:x=\"2\"/></b></a>")
        << false << ErrorCode::BadAttribute << 69;
    QTest::newRow("prefix-rebound-only-inside")
        << QByteArray("<a xmlns:p=\"urn:u\" xmlns:q=\"urn:v\"><b xmlns:q=\"urn:u\"/><c p:x=\"1\" q:x=\"2\"/></a>") << true
        << ErrorCode::None << -1;
    QTest::newRow("same-expanded-attribute-many")
        << QByteArray("<a xmlns:p=\"urn:u\" xmlns:q=\"urn:u\" a0=\"\" a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\""
                      " a9=\"\" b0=\"\" b1=\"\" b2=\"\" b3=\"\" b4=\"\" b5=\"\" b6=\"\" b7=\"\" b8=\"\" b9=\"\" c0=\"\" c1=\"\""
                      " c2=\"\" c3=\"\" c4=\"\" c5=\"\" c6=\"\" c7=\"\" c8=\"\" c9=\"\" p:x=\"1\" q:x=\"2\"/>")
        << false << ErrorCode::BadAttribute << 223;

    // The XML declaration.
    QTest::newRow("version-missing") << QByteArray("<?xml encoding=\"UTF-8\"?><a/>") << false << ErrorCode::BadDeclaration << 0;
    QTest::newRow("version-not-one-dot") << QByteArray("<?xml version=\"10\"?><a/>") << false << ErrorCode::BadDeclaration << 15;
    QTest::newRow("pseudo-attributes-out-of-order")
        << QByteArray("<?xml version=\"1.0\" standalone=\"no\" encoding=\"UTF-8\"?><a/>") << false
        << ErrorCode::BadDeclaration << 36;
    QTest::newRow("no-space-between") << QByteArray("<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>") << false
                                      << ErrorCode::BadDeclaration << 19;
    QTest::newRow("standalone-upper-case") << QByteArray("<?xml version=\"1.0\" standalone=\"YES\"?><a/>") << false
                                           << ErrorCode::BadDeclaration << 32;
    QTest::newRow("encoding-name-malformed") << QByteArray("<?xml version=\"1.0\" encoding=\"-utf\"?><a/>") << false
                                             << ErrorCode::BadDeclaration << 30;
    QTest::newRow("encoding-utf8-unregistered") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF8\"?><a/>") << false
                                                << ErrorCode::BadDeclaration << 30;
    QTest::newRow("encoding-latin1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>") << false
                                     << ErrorCode::BadDeclaration << 30;
    QTest::newRow("us-ascii-with-other-bytes") << QByteArray("<?xml version=\"1.0\" encoding=\"us-ascii\"?><a>\xC3\xA9</a>")
                                               << false << ErrorCode::BadCharacter << 44;
    QTest::newRow("declaration-not-first") << QByteArray(" <?xml version=\"1.0\"?><a/>") << false
                                           << ErrorCode::BadDeclaration << 1;
    QTest::newRow("declaration-in-upper-case") << QByteArray("<?XML version=\"1.0\"?><a/>") << false
                                               << ErrorCode::BadDeclaration << 0;

    // The rest of the shapes an error takes.
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE a><a/>") << false << ErrorCode::Doctype << 0;
    QTest::newRow("control-character") << QByteArray("<a>\x01</a>") << false << ErrorCode::BadCharacter << 3;
    QTest::newRow("not-utf8") << QByteArray("<a>\xC3</a>") << false << ErrorCode::BadCharacter << 3;
    QTest::newRow("undefined-entity") << QByteArray("<a>&nbsp;</a>") << false << ErrorCode::BadReference << 3;
    QTest::newRow("reference-to-nul") << QByteArray("<a b=\"&#0;\"/>") << false << ErrorCode::BadReference << 6;
    QTest::newRow("cdata-end-in-text") << QByteArray("<a>]]></a>") << false << ErrorCode::BadText << 3;
    QTest::newRow("less-than-in-value") << QByteArray("<a b=\"<\"/>") << false << ErrorCode::BadAttribute << 6;
    QTest::newRow("no-space-before-attribute") << QByteArray("<a b=\"1\"c=\"2\"/>") << false << ErrorCode::BadStartTag << 8;
    QTest::newRow("end-tag-mismatch") << QByteArray("<a></b>") << false << ErrorCode::TagMismatch << 3;
    QTest::newRow("end-tag-without-start") << QByteArray("<a/></a>") << false << ErrorCode::BadEndTag << 4;
    QTest::newRow("double-hyphen-in-comment") << QByteArray("<a><!-- x -- y --></a>") << false << ErrorCode::BadComment << 10;
    QTest::newRow("cdata-unclosed") << QByteArray("<a><![CDATA[x</a>") << false << ErrorCode::BadCdata << 3;
    QTest::newRow("unknown-markup") << QByteArray("<!ELEMENT a><a/>") << false << ErrorCode::UnknownMarkup << 0;
    QTest::newRow("text-before-root") << QByteArray("x<a/>") << false << ErrorCode::OutsideRoot << 0;
    QTest::newRow("second-root") << QByteArray("<a/><b/>") << false << ErrorCode::OutsideRoot << 4;
    QTest::newRow("empty") << QByteArray("") << false << ErrorCode::NoRoot << 0;
    QTest::newRow("cut-short") << QByteArray("<a><b>") << false << ErrorCode::UnexpectedEnd << 6;
}

// Each case is judged by expat too, so that the table holds what XML 1.0 with namespaces says.
void TestXmlScanner::wellFormedness()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, accepted);
    QFETCH(ErrorCode, code);
    QFETCH(int, offset);

    QString expat;
    QCOMPARE(expatAccepts(xml, &expat), accepted);
    for (const ScannerVerdict &v : {readEveryToken(xml), readSkippingDeep(xml)}) {
        QVERIFY2(v.accepted == accepted, qPrintable(v.message + QLatin1String(" / ") + expat));
        QCOMPARE(v.code, code);
        QCOMPARE(v.offset, offset);
        QCOMPARE(v.message.isEmpty(), accepted);
    }
}

// An element declaring thousands of prefixes: bindings resolved, shadowed and dropped with their
// element, and every fault found however far apart its two halves stand, as with a few.
void TestXmlScanner::manyDeclarations_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<ErrorCode>("code");
    QTest::addColumn<int>("offset");

    const QByteArray many = prefixDeclarations(declarationCount);
    const QByteArray last = "p" + QByteArray::number(declarationCount - 1);
    auto row = [](const char *name, const QByteArray &xml, ErrorCode code, const QByteArray &at) {
        QTest::newRow(name) << xml << (code == ErrorCode::None) << code << (at.isEmpty() ? -1 : int(xml.indexOf(at)));
    };
    row("accepted", "<r" + many + "><" + last + ":a p1:x=\"1\" p2:x=\"2\"><p1:b/></" + last + ":a></r>", ErrorCode::None, "");
    row("prefix-declared-twice-far-apart", "<r" + many + " xmlns:p1=\"urn:again\"/>", ErrorCode::BadAttribute,
        "xmlns:p1=\"urn:again\"");
    row("xml-prefix-rebound-last", "<r" + many + " xmlns:xml=\"urn:x\"/>", ErrorCode::BadNamespace, "xmlns:xml");
    row("xmlns-prefix-declared-last", "<r" + many + " xmlns:xmlns=\"urn:x\"/>", ErrorCode::BadNamespace, "xmlns:xmlns");
    row("prefix-declared-empty-last", "<r" + many + " xmlns:q=\"\"/>", ErrorCode::BadNamespace, "xmlns:q");
    row("prefix-unbound-after-its-element", "<r><a" + many + "><p1:b/></a><p1:c/></r>", ErrorCode::BadNamespace, "p1:c");
    // p0 and p3 name WordprocessingML both, as q does from the far end of the list.
    row("same-expanded-attribute-first-and-third", "<r" + many + "><e p0:x=\"1\" p3:x=\"2\"/></r>",
        ErrorCode::BadAttribute, "p3:x");
    row("same-expanded-attribute-far-apart", "<r" + many + " xmlns:q=\"urn:1\"><e p1:x=\"1\" q:x=\"2\"/></r>",
        ErrorCode::BadAttribute, "q:x");
    row("same-expanded-attribute-on-the-element", "<r" + many + " xmlns:q=\"urn:2\" p2:x=\"1\" q:x=\"2\"/>",
        ErrorCode::BadAttribute, "q:x");
    // Inside <a>, p1 names another namespace than q, which took the one p1 has outside.
    row("shadowed-prefix-resolves-inside", "<r" + many + "><a xmlns:p1=\"urn:other\" xmlns:q=\"urn:1\"><b p1:x=\"1\" q:x=\"2\"/></a></r>",
        ErrorCode::None, "");
    row("shadowed-prefix-back-after-its-element",
        "<r" + many + "><a xmlns:p1=\"urn:other\" xmlns:q=\"urn:1\"/><b xmlns:q=\"urn:1\" p1:x=\"1\" q:x=\"2\"/></r>",
        ErrorCode::BadAttribute, "q:x");
    row("scope-gone-after-its-element",
        "<r><a" + many + " xmlns:q=\"urn:1\"/><b xmlns:p1=\"urn:u\" xmlns:q=\"urn:v\" p1:x=\"1\" q:x=\"2\"/></r>",
        ErrorCode::None, "");
}

// Each case is judged by expat too, as the hand-written ones are.
void TestXmlScanner::manyDeclarations()
{
    wellFormedness();
}

// Elements take the namespace of their prefix's innermost binding, the one in scope again once an
// element that rebound it closes.
void TestXmlScanner::prefixesResolveAmongManyDeclarations()
{
    const QByteArray last = "p" + QByteArray::number(declarationCount - 1);
    const QByteArray xml = "<r" + prefixDeclarations(declarationCount) + "><p3:a><p3:b xmlns:p3=\"urn:other\"><p3:c/></p3:b>"
        "<p3:d/><" + last + ":e/><p4:f xmlns:p4=\"" + "http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>"
        "<p4:g/></p3:a></r>";
    xml::Scanner scanner(xml.constData(), xml.size());
    QStringList seen;
    for (xml::Scanner::Token token = scanner.next(); token != xml::Scanner::EndOfInput; token = scanner.next()) {
        QVERIFY2(token != xml::Scanner::Error, qPrintable(scanner.status().message()));
        if (token == xml::Scanner::StartElement) {
            const char *ns = scanner.ns() == xml::Ns::Word ? "word" : scanner.ns() == xml::Ns::None ? "none" : "other";
            seen << QString::fromUtf8(scanner.localName(), scanner.localNameLength()) + QLatin1Char('=') + QLatin1String(ns);
        }
    }
    QCOMPARE(seen.join(QLatin1Char(' ')), QStringLiteral("r=none a=word b=other c=other d=word e=other f=word g=other"));

    // A fragment read with many prefixes in scope, the last binding of p5 hiding an earlier one;
    // the same scanner used again with few, where p50 is bound no more.
    xml::Bindings inScope;
    for (int i = 0; i < declarationCount; ++i)
        inScope.push_back(xml::Binding{"p" + QByteArray::number(i), xml::Ns::Other});
    inScope.push_back(xml::Binding{QByteArray("p5"), xml::Ns::Word});
    const QByteArray fragment = "<p5:x><p6:y/><p50:z/></p5:x>";
    xml::Scanner cell(fragment.constData(), fragment.size(), inScope, false);
    QString nsOfCell;
    for (xml::Scanner::Token token = cell.next(); token != xml::Scanner::EndOfInput; token = cell.next()) {
        QVERIFY2(token != xml::Scanner::Error, qPrintable(cell.status().message()));
        if (token == xml::Scanner::StartElement)
            nsOfCell += cell.ns() == xml::Ns::Word ? QLatin1Char('w') : QLatin1Char('o');
    }
    QCOMPARE(nsOfCell, QStringLiteral("woo"));
    cell.resetFragment(fragment.constData(), fragment.size(), xml::Bindings{inScope[5], inScope[6], inScope.back()}, false);
    xml::Scanner::Token token;
    do
        token = cell.next();
    while (token != xml::Scanner::Error && token != xml::Scanner::EndOfInput);
    QCOMPARE(cell.errorCode(), ErrorCode::BadNamespace);
    QCOMPARE(cell.errorOffset(), fragment.indexOf("p50:z"));
}

// A fragment's error offset counts from the fragment's own first byte, as its line and column do
// (a column in characters, not bytes).
void TestXmlScanner::fragmentOffsetsAreItsOwn()
{
    const QByteArray fragment = "<w:p>\n<w:r><w:t>\xE7\x94\xB2</w:x></w:r></w:p>";
    const xml::Bindings inScope = {xml::Binding{QByteArray("w"), xml::Ns::Word}};
    xml::Scanner scanner(fragment.constData(), fragment.size(), inScope, false);
    xml::Scanner::Token token;
    do
        token = scanner.next();
    while (token != xml::Scanner::Error && token != xml::Scanner::EndOfInput);
    QCOMPARE(token, xml::Scanner::Error);
    QCOMPARE(scanner.errorCode(), ErrorCode::TagMismatch);
    QCOMPARE(scanner.errorOffset(), fragment.indexOf("</w:x>"));
    const EngineStatus status = scanner.status();
    QCOMPARE(status.code, EngineStatus::MalformedXml);
    QCOMPARE(status.xmlError, XmlError::TagMismatch);
    QCOMPARE(status.offset, qint64(fragment.indexOf("</w:x>")));
    QCOMPARE(status.line, 2);
    QCOMPARE(status.column, 12);
    QVERIFY(!status.fault.isEmpty() && status.part.isEmpty() && status.file.isEmpty());
}

// The scanner once disagreed with expat on 30 of 5,280 damaged parts, accepting names, prefixes
// and XML declarations that XML 1.0 with namespaces refuses.
void TestXmlScanner::agreesWithExpatOnTheCorpus()
{
    const QString dir = corpusDir();
    if (dir.isEmpty())
        QSKIP("The shared corpus (../shared/corpus) is not there.");
    const QVector<CorpusPart> parts = corpusParts(dir);
    QStringList disagreements;
    int judged = 0;
    int refused = 0;
    auto judge = [&](const CorpusPart &part, const QByteArray &xml, const QString &what, int at) {
        QString expat;
        const bool expected = expatAccepts(xml, &expat);
        const ScannerVerdict everyToken = readEveryToken(xml);
        const ScannerVerdict skipping = readSkippingDeep(xml);
        ++judged;
        refused += expected ? 0 : 1;
        for (const ScannerVerdict *v : {&everyToken, &skipping}) {
            if (v->accepted == expected)
                continue;
            disagreements << QStringLiteral("%1, %2, read %3: scanner %4 (%5), %6; near: %7")
                                 .arg(part.name, what, v == &everyToken ? QStringLiteral("token by token")
                                                                         : QStringLiteral("skipping deep"),
                                      v->accepted ? QStringLiteral("accepts") : QStringLiteral("refuses"), v->message,
                                      expat, around(xml, v->accepted ? at : v->offset));
            break;
        }
    };
    for (const CorpusPart &part : parts) {
        judge(part, part.xml, QStringLiteral("as stored"), 0);
        // Large parts cost more than they add: a few damages each.
        const int rounds = part.xml.size() > (1 << 18) ? 2 : 8;
        QRandomGenerator random(seedOf(part.name));
        for (int round = 0; round < rounds; ++round) {
            QString what;
            int at = 0;
            const QByteArray bad = damaged(part.xml, random, &what, &at);
            judge(part, bad, what, at);
        }
    }
    qInfo("%d parts, %d verdicts compared, %d of them refusals", int(parts.size()), judged, refused);
    QVERIFY2(parts.size() > 500, "the corpus's parts were not read");
    QVERIFY2(disagreements.isEmpty(), qPrintable(QStringLiteral("%1 disagreements:\n").arg(disagreements.size())
                                                 + disagreements.mid(0, 30).join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestXmlScanner)
#include "tst_xmlscanner.moc"
