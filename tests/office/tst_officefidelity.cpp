// What a .doc keeps and how its keyword is read, against Word's behaviour: tracked deletions, the
// optional hyphen, comments. The reproductions come from the shared repro folder beside the
// checkout; LibreOffice's command line reads the results back as an independent reader.
#include "officefixtures.h"
#include "wordsession.h"

#include "engine/model/engine.h"
#include "engine/office/legacydocument.h"
#include "engine/office/legacyformat.h"
#include "engine/office/legacysupport.h"
#include "engine/office/officepool.h"
#include "support/corpus.h"
#include "support/documenttext.h"
#include "word/storycounts.h"
#include "word/wordautomation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <unistd.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString reproDir()
{
    return QDir::cleanPath(QStringLiteral(VELQOR_CORPUS_DIR "/../repro/fidelity"));
}

// The body's paragraphs of a flat ODF document as LibreOffice wrote them, one line each, with its
// tracked changes marked: "[-deleted-]", "[+inserted+]". Comments are left out.
QStringList markedParagraphs(const QString &fodt)
{
    QXmlStreamReader xml(fodt);
    QHash<QString, QString> kinds;  // change id -> "deletion" / "insertion"
    QStringList paragraphs;
    QString current;
    QString region;
    int paragraphDepth = 0;
    int skipped = 0;
    auto mark = [&](const QString &kind, bool start) {
        if (kind == QLatin1String("deletion"))
            current += start ? QStringLiteral("[-") : QStringLiteral("-]");
        else if (kind == QLatin1String("insertion"))
            current += start ? QStringLiteral("[+") : QStringLiteral("+]");
    };
    bool inBody = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringRef name = xml.name();
        if (xml.isStartElement()) {
            if (name == QLatin1String("text") && xml.prefix() == QLatin1String("office"))
                inBody = true;
            if (name == QLatin1String("changed-region"))
                region = xml.attributes().value(QLatin1String("text:id")).toString();
            else if (!region.isEmpty() && (name == QLatin1String("deletion") || name == QLatin1String("insertion")))
                kinds.insert(region, name.toString());
            if (!inBody)
                continue;
            if (name == QLatin1String("tracked-changes") || name == QLatin1String("annotation")) {
                ++skipped;
            } else if (skipped > 0) {
            } else if (name == QLatin1String("p") || name == QLatin1String("h")) {
                if (paragraphDepth++ == 0)
                    current.clear();
            } else if (name == QLatin1String("change-start")) {
                const QString id = xml.attributes().value(QLatin1String("text:change-id")).toString();
                mark(kinds.value(id), true);
            } else if (name == QLatin1String("change-end")) {
                const QString id = xml.attributes().value(QLatin1String("text:change-id")).toString();
                mark(kinds.value(id), false);
            } else if (name == QLatin1String("s")) {
                const int count = qMax(1, xml.attributes().value(QLatin1String("text:c")).toInt());
                current += QString(count, QLatin1Char(' '));
            } else if (name == QLatin1String("tab")) {
                current += QLatin1Char('\t');
            }
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("changed-region"))
                region.clear();
            if (!inBody)
                continue;
            if (name == QLatin1String("tracked-changes") || name == QLatin1String("annotation"))
                --skipped;
            else if (skipped == 0 && (name == QLatin1String("p") || name == QLatin1String("h")) && --paragraphDepth == 0)
                paragraphs << current;
        } else if (xml.isCharacters() && inBody && skipped == 0 && paragraphDepth > 0) {
            current += xml.text();
        }
    }
    return paragraphs;
}

} // namespace

class TestOfficeFidelity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void trackedDeletionIsNotSearched_data();
    void trackedDeletionIsNotSearched();
    void trackedReplacementFollowsTheOldDeletion();
    void optionalHyphenAsInDocx_data();
    void optionalHyphenAsInDocx();
    void commentsAreSeenInTheFib_data();
    void commentsAreSeenInTheFib();
    void documentWithCommentsIsChanged_data();
    void documentWithCommentsIsChanged();
    void commentIsAStoryOfItsOwn();

private:
    // A copy of `source` in a fresh folder of this test, writable.
    QString copyOf(const QString &source, const QString &name = QString());
    QString repro(const QString &name) const { return QDir(reproDir()).filePath(name); }
    // LibreOffice's flat ODF of a document, and its body as marked paragraphs.
    QString flatOdf(const QString &doc);
    QStringList readBack(const QString &doc) { return markedParagraphs(flatOdf(doc)); }

    QTemporaryDir m_work;
    int m_copies = 0;
    QString m_trackingOn;       // a .doc recording changes, with deletions beside its keywords
    QString m_softHyphenDocx;   // soft-hyphen.doc saved by LibreOffice as .docx
};

void TestOfficeFidelity::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation=false"));
    registerWordEngine();
    QVERIFY(m_work.isValid());
    if (!legacyDocumentSupportAvailable())
        QSKIP("LibreOffice (Writer) is not installed");
    if (!QFileInfo::exists(repro(QStringLiteral("README.md"))))
        QSKIP("the shared repro folder is absent");

    // "c " + deleted "Keyword" + "Keyword d"; "x Keyword" + deleted "old" + " y"; tracking on.
    auto deletion = [](int id, const char *text) {
        return QStringLiteral("<text:changed-region text:id=\"ct%1\"><text:deletion><office:change-info>"
                              "<dc:creator xmlns:dc=\"http://purl.org/dc/elements/1.1/\">t</dc:creator>"
                              "<dc:date xmlns:dc=\"http://purl.org/dc/elements/1.1/\">2024-01-01T00:00:00</dc:date>"
                              "</office:change-info><text:p>%2</text:p></text:deletion></text:changed-region>")
            .arg(id)
            .arg(QLatin1String(text));
    };
    const QByteArray tracking = flatOdt(
        QStringLiteral("<text:tracked-changes text:track-changes=\"true\">") + deletion(1, "Keyword") + deletion(2, "old")
        + QStringLiteral("</text:tracked-changes>"
                         "<text:p>c <text:change text:change-id=\"ct1\"/>Keyword d</text:p>"
                         "<text:p>x Keyword<text:change text:change-id=\"ct2\"/> y</text:p>"));
    const QString made = m_work.filePath(QStringLiteral("made"));
    QDir().mkpath(made);
    QFile source(QDir(made).filePath(QStringLiteral("tracking-on.fodt")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(tracking);
    source.close();
    QVERIFY(convertWithLibreOffice({source.fileName()}, QStringLiteral("doc:MS Word 97"), made));
    QVERIFY(convertWithLibreOffice({repro(QStringLiteral("soft-hyphen.doc"))}, QStringLiteral("docx:MS Word 2007 XML"), made));
    m_trackingOn = QDir(made).filePath(QStringLiteral("tracking-on.doc"));
    m_softHyphenDocx = QDir(made).filePath(QStringLiteral("soft-hyphen.docx"));
    QVERIFY(QFileInfo::exists(m_trackingOn) && QFileInfo::exists(m_softHyphenDocx));
    QCOMPARE(readBack(m_trackingOn), (QStringList{QStringLiteral("c [-Keyword-]Keyword d"), QStringLiteral("x Keyword[-old-] y")}));
}

void TestOfficeFidelity::cleanupTestCase()
{
    OfficePool::global().shutdown();
    QCOMPARE(ourOfficeProcesses(::getpid()), QList<qint64>());
}

QString TestOfficeFidelity::copyOf(const QString &source, const QString &name)
{
    const QString folder = m_work.filePath(QString::number(++m_copies));
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(name.isEmpty() ? QFileInfo(source).fileName() : name);
    if (!QFile::copy(source, target))
        return QString();
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    return target;
}

QString TestOfficeFidelity::flatOdf(const QString &doc)
{
    const QString out = m_work.filePath(QStringLiteral("odf-%1").arg(++m_copies));
    QDir().mkpath(out);
    if (!convertWithLibreOffice({doc}, QStringLiteral("fodt"), out))
        return QString();
    return QString::fromUtf8(fileBytes(QDir(out).filePath(QFileInfo(doc).completeBaseName() + QStringLiteral(".fodt"))));
}

void TestOfficeFidelity::trackedDeletionIsNotSearched_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("after");  // empty: the file keeps every byte
    QTest::newRow("deleted-and-live") << QStringLiteral("tracked-deletion.doc") << 1
                                      << QStringList{QStringLiteral("c [-Keyword-] d"), QStringLiteral("plain NEW")};
    QTest::newRow("deletion-holds-more") << QStringLiteral("tracked-deletion-part.doc") << 0 << QStringList();
}

// A keyword inside a tracked deletion was replaced: the deletion went and its text came back as
// live text. Deleted text is now neither found nor changed, as Word does not search it.
void TestOfficeFidelity::trackedDeletionIsNotSearched()
{
    QFETCH(QString, file);
    QFETCH(int, count);
    QFETCH(QStringList, after);
    const QString path = copyOf(repro(file));
    const QByteArray bytes = fileBytes(path);
    {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY2(document, qPrintable(word.errors.join('\n')));
        QCOMPARE(word.replaceAll(document, QStringLiteral("Keyword"), QStringLiteral("NEW")), count);
        word.save(document);
        QVERIFY2(word.errors.isEmpty(), qPrintable(word.errors.join('\n')));
    }
    if (after.isEmpty()) {
        QCOMPARE(fileBytes(path), bytes);
        return;
    }
    QCOMPARE(int(wordBinaryFormat(fileBytes(path)).kind), int(WordBinaryFormat::Word97));
    QCOMPARE(readBack(path), after);
}

// With tracking on, LibreOffice put the insertion before the deletion it made, and next to an
// old deletion the insertion went between the two. Word's order: the old deletion, the new
// deletion, then the insertion.
void TestOfficeFidelity::trackedReplacementFollowsTheOldDeletion()
{
    const QString path = copyOf(m_trackingOn);
    {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY2(document, qPrintable(word.errors.join('\n')));
        QCOMPARE(word.replaceAll(document, QStringLiteral("Keyword"), QStringLiteral("NEW")), 2);
        // The text deleted by the first pair is not found by the next.
        QCOMPARE(word.replaceAll(document, QStringLiteral("Keyword"), QStringLiteral("NEWER")), 0);
        word.save(document);
        QVERIFY2(word.errors.isEmpty(), qPrintable(word.errors.join('\n')));
    }
    QCOMPARE(readBack(path), (QStringList{QStringLiteral("c [-Keyword-][-Keyword-][+NEW+] d"),
                                          QStringLiteral("x [-Keyword-][+NEW+][-old-] y")}));
}

void TestOfficeFidelity::optionalHyphenAsInDocx_data()
{
    QTest::addColumn<QString>("findText");
    QTest::addColumn<QString>("replaceText");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("textAfter");  // empty: nothing found, every byte kept
    QTest::newRow("hyphen-inside") << QStringLiteral("e^-f") << QStringLiteral("E|F") << 1 << QStringLiteral("E|F\rtail\r");
    QTest::newRow("literal-across-hyphen") << QStringLiteral("ef") << QStringLiteral("X") << 0 << QString();
    QTest::newRow("hyphen-alone") << QStringLiteral("^-") << QString() << 1 << QStringLiteral("ef\rtail\r");
    QTest::newRow("unicode-code") << QStringLiteral("e^u173f") << QStringLiteral("E|F") << 1 << QStringLiteral("E|F\rtail\r");
}

// "e^-f" found nothing in a .doc and said nothing, and "ef" matched across the optional hyphen;
// a .docx does the opposite, as Word does. Both formats now follow Word: each row gives the same
// count in the .doc and in the same document saved as .docx.
void TestOfficeFidelity::optionalHyphenAsInDocx()
{
    QFETCH(QString, findText);
    QFETCH(QString, replaceText);
    QFETCH(int, count);
    QFETCH(QString, textAfter);
    const QString doc = copyOf(repro(QStringLiteral("soft-hyphen.doc")));
    const QString docx = copyOf(m_softHyphenDocx);
    const QByteArray bytes = fileBytes(doc);
    QCOMPARE(documentText(docx), QStringLiteral("e\u00ADf\rtail\r"));
    for (const QString &path : {doc, docx}) {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY2(document, qPrintable(word.errors.join('\n')));
        QCOMPARE(word.replaceAll(document, findText, replaceText), count);
        word.save(document);
        QVERIFY2(word.errors.isEmpty(), qPrintable(word.errors.join('\n')));
    }
    if (textAfter.isEmpty()) {
        QCOMPARE(fileBytes(doc), bytes);
        return;
    }
    QCOMPARE(documentText(docx), textAfter);
    OfficePool::global().shutdown();  // read back through a fresh office
    QCOMPARE(documentText(doc), textAfter);
}

void TestOfficeFidelity::commentsAreSeenInTheFib_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("hasComments");
    QTest::newRow("one-comment") << QStringLiteral("comment-only.doc") << true;
    QTest::newRow("tracked-deletion") << QStringLiteral("tracked-deletion.doc") << false;
    QTest::newRow("soft-hyphen") << QStringLiteral("soft-hyphen.doc") << false;
    QTest::newRow("exit-crash") << QStringLiteral("doc0000.doc") << false;
    // The corpus document on which LibreOffice aborted while loading.
    QTest::newRow("corpus-fields") << QStringLiteral("poi-test-fields.doc") << true;
}

void TestOfficeFidelity::commentsAreSeenInTheFib()
{
    QFETCH(QString, file);
    QFETCH(bool, hasComments);
    const QString path = file.startsWith(QLatin1String("poi-")) ? QDir(corpusDir()).filePath(file) : repro(file);
    if (!QFileInfo::exists(path))
        QSKIP("the shared corpus folder is absent");
    const WordBinaryFormat format = wordBinaryFormat(fileBytes(path));
    QCOMPARE(int(format.kind), int(WordBinaryFormat::Word97));
    QCOMPARE(format.hasComments, hasComments);
}

void TestOfficeFidelity::documentWithCommentsIsChanged_data()
{
    QTest::addColumn<QString>("findText");
    QTest::addColumn<int>("count");
    QTest::newRow("keyword-found") << QStringLiteral("Keyword") << 1;
    QTest::newRow("nothing-found") << QStringLiteral("Nowhere") << 0;
}

// LibreOffice without its GUI files aborted (signal 6) on any .doc with a comment, as soon as its
// event loop built the comment's window, and the reason said only that the connection broke. The
// office's main thread is now kept in our calls from the load to the close: the document is
// changed, keeps its comment, and the office lives on.
void TestOfficeFidelity::documentWithCommentsIsChanged()
{
    QFETCH(QString, findText);
    QFETCH(int, count);
    const QString path = copyOf(repro(QStringLiteral("comment-only.doc")));
    const QByteArray bytes = fileBytes(path);
    std::shared_ptr<LegacyDocument> warmUp;
    QVERIFY(LegacyDocument::open(copyOf(repro(QStringLiteral("tracked-deletion.doc"))), &warmUp));
    warmUp.reset();
    const QList<qint64> offices = OfficePool::global().processIds();
    QCOMPARE(offices.size(), 1);
    {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY2(document, qPrintable(word.errors.join('\n')));
        // Longer than the office takes to post and run the event that built the window.
        QTest::qWait(1500);
        QCOMPARE(word.replaceAll(document, findText, QStringLiteral("NEW")), count);
        word.save(document);
        QVERIFY2(word.errors.isEmpty(), qPrintable(word.errors.join('\n')));
    }
    // The same office, still running, serves the next document.
    QCOMPARE(OfficePool::global().processIds(), offices);
    std::shared_ptr<LegacyDocument> next;
    QVERIFY(LegacyDocument::open(copyOf(repro(QStringLiteral("soft-hyphen.doc"))), &next));
    next.reset();
    QCOMPARE(OfficePool::global().processIds(), offices);
    if (count == 0) {
        QCOMPARE(fileBytes(path), bytes);
        return;
    }
    const QString odf = flatOdf(path);
    QCOMPARE(markedParagraphs(odf), (QStringList{QStringLiteral("a NEW commented"), QStringLiteral("tail")}));
    QCOMPARE(odf.count(QLatin1String("<office:annotation ")), 1);
    QVERIFY2(odf.contains(QLatin1String("a remark</text:span>")), "the comment's text is gone");
}

// With every story in scope, a comment's text is searched (on the office's main thread, as the
// whole document is) and changed; with the main text alone, it is counted and kept.
void TestOfficeFidelity::commentIsAStoryOfItsOwn()
{
    for (const bool everyStory : {false, true}) {
        const QString path = copyOf(repro(QStringLiteral("comment-only.doc")));
        StoryCounts counts;
        QVector<StoryCounts> elsewhere;
        {
            WordAutomation word;
            word.openDocument(path);
            if (everyStory) {
                QCOMPARE(word.replaceAllInStories(QStringLiteral("remark"), QStringLiteral("note"), true, false, &counts).toInt(), 1);
                QCOMPARE(counts.replaced[StoryCounts::Comments], 1);
            } else {
                QCOMPARE(word.replaceAllCounted(QStringLiteral("remark"), QStringLiteral("note"), true).toInt(), 0);
                QVERIFY(word.countOutsideMainText({QStringLiteral("remark")}, true, false, &elsewhere));
                QCOMPARE(elsewhere.value(0).elsewhere[StoryCounts::Comments], 1);
            }
            QVERIFY(word.failures()->isEmpty());
        }
        const QString odf = flatOdf(path);
        QCOMPARE(odf.count(QLatin1String("<office:annotation ")), 1);
        QVERIFY2(odf.contains(everyStory ? QLatin1String("a note</text:span>") : QLatin1String("a remark</text:span>")),
                 qPrintable(odf));
    }
}

QTEST_GUILESS_MAIN(TestOfficeFidelity)
#include "tst_officefidelity.moc"
