// Replacements in a .docx that tracks changes, made as the run's worker makes them: each one is
// recorded as Word records it (the text found as a tracked deletion, the replacement as a tracked
// insertion after it, paragraph marks deleted and inserted), by the user, numbered above every
// id the document held. LibreOffice, reading the result, must list the revisions, and accepting
// them all must give the replaced text, rejecting them all the original.
#include "engine/model/engine.h"
#include "engine/package/package.h"
#include "engine/text/maintext.h"
#include "word/wordautomation.h"

#include "support/docxfixture.h"
#include "support/libreoffice.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

QByteArray settings(const QByteArray &content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        + content + "</w:settings>";
}

QByteArray run(const QByteArray &text, const QByteArray &props = QByteArray())
{
    return "<w:r>" + (props.isEmpty() ? QByteArray() : "<w:rPr>" + props + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text
        + "</w:t></w:r>";
}

QByteArray para(const QByteArray &content)
{
    return "<w:p>" + content + "</w:p>";
}

QByteArray body(const QByteArray &paragraphs)
{
    return DocxFixture::document(paragraphs + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>");
}

QByteArray mainPart(const QString &docx)
{
    Package package;
    QByteArray bytes;
    if (Package::open(docx, &package))
        package.readPart(package.mainPartName(), &bytes);
    return bytes;
}

// The pairs applied as the worker applies them: one Word session, replace-all per pair, saved at its end.
QStringList replaceAsTheWorkerDoes(const QString &path, const QStringList &pairs)
{
    QStringList failures;
    {
        WordAutomation word;
        word.setWordVisible(false);
        word.openDocument(path);
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            word.replaceAllCounted(pairs.at(i), pairs.at(i + 1), true);
        for (const WordFailure &failure : *word.failures())
            failures << failure.description;
    }
    return failures;
}

// What the system calls the user, read here on its own: the account's full name, else its login.
QString systemUserName()
{
    const passwd *entry = getpwuid(getuid());
    if (!entry)
        return QStringLiteral("VelqorWORD");
    const QString full = QString::fromLocal8Bit(entry->pw_gecos).split(QLatin1Char(',')).value(0).trimmed();
    return full.isEmpty() ? QString::fromLocal8Bit(entry->pw_name) : full;
}

// The tracked changes of a flat ODF text as LibreOffice wrote it, and the text it reads as with
// all of them accepted, and with all of them rejected; paragraphs end in '\n'.
struct Redlines
{
    int deletions = 0;
    int insertions = 0;
    QSet<QString> authors;
    QString accepted;
    QString rejected;
};

Redlines readRedlines(const QString &fodt)
{
    Redlines r;
    QFile file(fodt);
    if (!file.open(QIODevice::ReadOnly))
        return r;
    QXmlStreamReader xml(&file);
    QHash<QString, bool> isDeletion;    // each changed region's id, whether it deletes
    QString region;
    QSet<QString> open;                  // the regions the body is inside of, between their start and end
    bool inChanges = false;
    bool inCreator = false;
    int paragraphDepth = 0;
    auto inside = [&](bool deletion) {
        for (const QString &id : open) {
            if (isDeletion.value(id) == deletion)
                return true;
        }
        return false;
    };
    // Text of the body: what a deletion holds is gone once accepted, what an insertion holds once rejected.
    auto add = [&](const QString &text) {
        if (!inside(true))
            r.accepted += text;
        if (!inside(false))
            r.rejected += text;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QStringRef name = xml.name();
        const QString id = xml.attributes().value(QStringLiteral("text:change-id")).toString();
        if (token == QXmlStreamReader::StartElement) {
            if (name == QLatin1String("tracked-changes")) {
                inChanges = true;
            } else if (inChanges && name == QLatin1String("changed-region")) {
                region = xml.attributes().value(QStringLiteral("text:id")).toString();
            } else if (inChanges && (name == QLatin1String("deletion") || name == QLatin1String("insertion"))) {
                const bool deletion = name == QLatin1String("deletion");
                isDeletion.insert(region, deletion);
                (deletion ? r.deletions : r.insertions) += 1;
            } else if (inChanges && name == QLatin1String("creator")) {
                inCreator = true;
            } else if (!inChanges && (name == QLatin1String("p") || name == QLatin1String("h"))) {
                ++paragraphDepth;
            } else if (!inChanges && name == QLatin1String("change-start")) {
                open.insert(id);
            } else if (!inChanges && name == QLatin1String("change-end")) {
                open.remove(id);
            } else if (paragraphDepth > 0 && name == QLatin1String("s")) {
                add(QString(qMax(1, xml.attributes().value(QStringLiteral("text:c")).toInt()), QLatin1Char(' ')));
            } else if (paragraphDepth > 0 && name == QLatin1String("tab")) {
                add(QStringLiteral("\t"));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("tracked-changes")) {
                inChanges = false;
            } else if (name == QLatin1String("creator")) {
                inCreator = false;
            } else if (!inChanges && (name == QLatin1String("p") || name == QLatin1String("h")) && paragraphDepth > 0) {
                --paragraphDepth;
                // A paragraph mark inside a change goes with it.
                add(QStringLiteral("\n"));
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (inCreator)
                r.authors.insert(xml.text().toString());
            else if (!inChanges && paragraphDepth > 0)
                add(xml.text().toString());
        }
    }
    return r;
}

} // namespace

class TestTrackedChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readBackByLibreOffice_data();
    void readBackByLibreOffice();
    void numberedAboveEveryId();
    void withoutTrackingAsBefore_data();
    void withoutTrackingAsBefore();

private:
    QTemporaryDir tmp;
};

void TestTrackedChanges::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation.warning=false"));
    registerWordEngine();
    QVERIFY(tmp.isValid());
}

void TestTrackedChanges::readBackByLibreOffice_data()
{
    QTest::addColumn<QByteArray>("paragraphs");
    QTest::addColumn<QStringList>("pairs");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<int>("deletions");
    QTest::addColumn<int>("insertions");

    // The reproduction: settings with w:trackRevisions, "a Keyword b".
    QTest::newRow("keyword") << para(run("a Keyword b")) + para(run("tail")) << QStringList{"Keyword", "NEW"}
                             << "a NEW b\ntail\n" << 1 << 1;
    QTest::newRow("across-formats") << para(run("Key", "<w:b/>") + run("word", "<w:i/>") + run(" end"))
                                    << QStringList{"Keyword", "NEW"} << "NEW end\n" << 1 << 1;
    QTest::newRow("found-text") << para(run("x ") + run("Key", "<w:b/>") + run("word", "<w:i/>") + run(" z"))
                                << QStringList{"Keyword", "[^&]"} << "x [Keyword] z\n" << 1 << 1;
    QTest::newRow("two-occurrences-two-pairs") << para(run("x y x")) << QStringList{"x", "z", "y", "Y"}
                                               << "z Y z\n" << 3 << 3;
    QTest::newRow("deleted-only") << para(run("a Keyword b")) << QStringList{"Keyword ", ""} << "a b\n" << 1 << 0;
    QTest::newRow("split") << para(run("a;b")) << QStringList{";", "^p"} << "a\nb\n" << 1 << 1;
    QTest::newRow("join") << para(run("one")) + para(run("two")) << QStringList{"e^pt", "-"} << "on-wo\n" << 1 << 1;
}

void TestTrackedChanges::readBackByLibreOffice()
{
    QFETCH(QByteArray, paragraphs);
    QFETCH(QStringList, pairs);
    QFETCH(QString, accepted);
    QFETCH(int, deletions);
    QFETCH(int, insertions);

    const QString dir = tmp.filePath(QString::fromLatin1(QTest::currentDataTag()));
    const QString original = dir + QStringLiteral("/original.docx");
    const QString work = dir + QStringLiteral("/changed.docx");
    const QMap<QString, QByteArray> parts{{QStringLiteral("word/document.xml"), body(paragraphs)},
                                          {QStringLiteral("word/settings.xml"), settings("<w:trackRevisions/>")}};
    QVERIFY(DocxFixture::write(original, parts));
    QVERIFY(DocxFixture::write(work, parts));
    const QStringList failures = replaceAsTheWorkerDoes(work, pairs);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

    // As Word writes them: by the user, at a moment in UTC without fractions, each id its own.
    const QString xml = QString::fromUtf8(mainPart(work));
    const QRegularExpression revision(QStringLiteral("<w:(ins|del) w:id=\"(\\d+)\" w:author=\"([^\"]*)\" w:date=\"([^\"]*)\""));
    QSet<QString> ids;
    int revisions = 0;
    for (auto it = revision.globalMatch(xml); it.hasNext(); ++revisions) {
        const QRegularExpressionMatch m = it.next();
        QVERIFY2(!ids.contains(m.captured(2)), qPrintable(xml));
        ids.insert(m.captured(2));
        QCOMPARE(m.captured(3), systemUserName());
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(m.captured(4)).hasMatch(),
                 qPrintable(m.captured(4)));
    }
    QVERIFY(revisions >= deletions + insertions);
    QVERIFY2(!xml.contains(QStringLiteral("<w:r></w:r>")), qPrintable(xml));

    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed; ./test.sh installs it");
    QVERIFY(convertWithLibreOffice({original, work}, QStringLiteral("fodt"), dir, tmp.filePath(QStringLiteral("lo"))));
    const Redlines before = readRedlines(dir + QStringLiteral("/original.fodt"));
    const Redlines after = readRedlines(dir + QStringLiteral("/changed.fodt"));
    QVERIFY(!before.accepted.isEmpty());
    QCOMPARE(before.deletions + before.insertions, 0);
    QCOMPARE(after.deletions, deletions);
    QCOMPARE(after.insertions, insertions);
    QCOMPARE(after.authors, QSet<QString>{systemUserName()});
    QCOMPARE(after.accepted, accepted);
    QCOMPARE(after.rejected, before.accepted);
}

// Revision numbers start above every w:id the document holds, in any part (a bookmark in the
// main part, a comment in its own part), so that none is taken twice.
void TestTrackedChanges::numberedAboveEveryId()
{
    const QString path = tmp.filePath(QStringLiteral("ids/ids.docx"));
    const QByteArray comments = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                "<w:comment w:id=\"57\" w:author=\"x\"><w:p><w:r><w:t>c</w:t></w:r></w:p></w:comment></w:comments>";
    QVERIFY(DocxFixture::write(
        path, {{QStringLiteral("word/document.xml"),
                body(para("<w:bookmarkStart w:id=\"40\" w:name=\"b\"/>" + run("Keyword") + "<w:bookmarkEnd w:id=\"40\"/>"))},
               {QStringLiteral("word/settings.xml"), settings("<w:zoom w:percent=\"100\"/><w:trackRevisions/>")},
               {QStringLiteral("word/comments.xml"), comments}}));
    QVERIFY(replaceAsTheWorkerDoes(path, {"Keyword", "A", "A", "B"}).isEmpty());
    const QByteArray xml = mainPart(path);
    QVERIFY2(xml.contains("<w:del w:id=\"58\""), xml.constData());
    QVERIFY2(xml.contains("<w:ins w:id=\"59\""), xml.constData());
    // The second pair finds the first one's insertion, and records its own after it.
    QVERIFY2(xml.contains("<w:del w:id=\"60\""), xml.constData());
    QVERIFY2(xml.contains("<w:ins w:id=\"61\""), xml.constData());
}

void TestTrackedChanges::withoutTrackingAsBefore_data()
{
    QTest::addColumn<QByteArray>("settingsContent");

    QTest::newRow("no-setting") << QByteArray("<w:zoom w:percent=\"100\"/>");
    QTest::newRow("switched-off") << QByteArray("<w:trackRevisions w:val=\"false\"/>");
    QTest::newRow("no-settings-part") << QByteArray();
}

// Without change tracking the replacement is the plain edit it always was, byte for byte.
void TestTrackedChanges::withoutTrackingAsBefore()
{
    QFETCH(QByteArray, settingsContent);
    const QString path = tmp.filePath(QStringLiteral("plain/%1.docx").arg(QString::fromLatin1(QTest::currentDataTag())));
    const QByteArray xml = body(para(run("a Keyword b")) + para(run("Key", "<w:b/>") + run("word")));
    QMap<QString, QByteArray> parts{{QStringLiteral("word/document.xml"), xml}};
    if (!settingsContent.isEmpty())
        parts.insert(QStringLiteral("word/settings.xml"), settings(settingsContent));
    QVERIFY(DocxFixture::write(path, parts));
    QVERIFY(replaceAsTheWorkerDoes(path, {"Keyword", "NEW"}).isEmpty());
    MainText plain;
    QVERIFY(MainText::parse(xml, &plain));
    bool found = false;
    QVERIFY(plain.execute(QStringLiteral("Keyword"), QStringLiteral("NEW"), FindOptions{true, false}, ReplaceMode::All, &found));
    QCOMPARE(mainPart(path), plain.toXml());
    QVERIFY(!mainPart(path).contains("w:ins"));
}

QTEST_GUILESS_MAIN(TestTrackedChanges)
#include "tst_trackedchanges.moc"
