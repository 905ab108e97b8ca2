// Every story of a .doc, from the same table of cases as the .docx: each .docx row saved as Word
// 97-2003 by LibreOffice, then replaced with every story in scope. LibreOffice's command line,
// an office apart from the program's own, counts the keyword before and reads every story after.
#include "officefixtures.h"

#include "engine/model/engine.h"
#include "engine/office/legacysupport.h"
#include "engine/office/officepool.h"
#include "word/storycounts.h"
#include "word/wordautomation.h"

#include "support/docxfixture.h"
#include "support/storyfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace StoryFixture;

namespace {

// LibreOffice crashes showing comments on this platform (Debian's Writer without its annotation
// window); its command line cannot make or read such a .doc, so that row is left out here.
bool madeByCommandLine(const QString &name)
{
    return name != QLatin1String("comment");
}

// The text of a flat ODF document, every story with it, tags removed.
QString textOf(const QString &fodt)
{
    QFile file(fodt);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable %1>").arg(fodt);
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text;
}

// Rows only a .doc has: what LibreOffice does not write into a .doc from the .docx rows, made from
// its own flat format instead.
struct OwnRow
{
    const char *name;
    const char *body;
    const char *header;
    int inMain;
    int places;
    const char *expected;
};

const OwnRow ownRows[] = {
    {"frame-in-header", "<text:p>正文</text:p>",
     "页眉<draw:frame draw:name=\"F1\" text:anchor-type=\"paragraph\" svg:width=\"5cm\" svg:height=\"1cm\">"
     "<draw:text-box><text:p>框 KEY</text:p></draw:text-box></draw:frame>",
     0, 1, "框 NEW"},
    {"frame-and-main-text", "<text:p>正文 KEY<draw:frame draw:name=\"F2\" text:anchor-type=\"paragraph\" svg:width=\"5cm\" "
     "svg:height=\"1cm\"><draw:text-box><text:p>框 KEY</text:p></draw:text-box></draw:frame></text:p>",
     "页眉 <text:span text:style-name=\"B\">K</text:span>EY", 1, 3, "页眉 NEW"},
};

QString firstFailure(const WordAutomation &word)
{
    return word.failures()->isEmpty() ? QString() : word.failures()->first().description;
}

} // namespace

class TestOfficeStories : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachStory_data();
    void eachStory();
    void readByLibreOffice();
    void outsideTheScopeIsCountedOnly();

private:
    QString docOf(const QString &name) const { return QDir(m_dir.filePath(QStringLiteral("doc"))).filePath(name + QStringLiteral(".doc")); }

    QTemporaryDir m_dir;
    struct Row
    {
        int inMain = 0;
        int places = 0;          // in every story
        QStringList expected;    // texts LibreOffice shows somewhere after the replacement
    };
    QMap<QString, Row> m_rows;
    QHash<QString, QString> m_before;  // each .doc's text as LibreOffice reads it before
    QStringList m_written;
};

void TestOfficeStories::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation=false"));
    registerWordEngine();
    QVERIFY(m_dir.isValid());
    if (!legacyDocumentSupportAvailable())
        QSKIP("LibreOffice (Writer) is not installed");
    const QString docx = m_dir.filePath(QStringLiteral("docx"));
    const QString doc = m_dir.filePath(QStringLiteral("doc"));
    const QString before = m_dir.filePath(QStringLiteral("before"));
    QDir().mkpath(docx);
    QDir().mkpath(doc);
    QDir().mkpath(before);
    QStringList sources;
    for (const OwnRow &row : ownRows) {
        const QString name = QString::fromUtf8(row.name);
        QFile odt(QDir(docx).filePath(name + QStringLiteral(".fodt")));
        QVERIFY(odt.open(QIODevice::WriteOnly));
        odt.write(flatOdt(QString::fromUtf8(row.body), QString::fromUtf8(row.header)));
        sources << odt.fileName();
        m_rows.insert(name, Row{row.inMain, row.places, {QString::fromUtf8(row.expected)}});
    }
    for (const QString &name : caseNames()) {
        if (!madeByCommandLine(name))
            continue;
        sources << QDir(docx).filePath(name + QStringLiteral(".docx"));
        const Case c = caseFor(name);
        QVERIFY(DocxFixture::write(sources.last(), c.parts));
        m_rows.insert(name, Row{c.inMain, c.inMain + c.inStories, c.expected});
    }
    QVERIFY(convertWithLibreOffice(sources, QStringLiteral("doc:MS Word 97"), doc));
    QStringList docs;
    for (const QString &name : m_rows.keys())
        docs << docOf(name);
    QVERIFY(convertWithLibreOffice(docs, QStringLiteral("fodt"), before));
    for (const QString &path : docs) {
        const QString base = QFileInfo(path).completeBaseName();
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        m_before.insert(base, textOf(QDir(before).filePath(base + QStringLiteral(".fodt"))));
    }
}

void TestOfficeStories::cleanupTestCase()
{
    OfficePool::global().shutdown();
}

void TestOfficeStories::eachStory_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : caseNames()) {
        if (madeByCommandLine(name))
            QTest::newRow(name.toUtf8().constData()) << name;
    }
    for (const OwnRow &row : ownRows)
        QTest::newRow(row.name) << QString::fromUtf8(row.name);
}

// Every place LibreOffice shows the keyword is replaced, and the count says so.
void TestOfficeStories::eachStory()
{
    QFETCH(QString, name);
    const Row row = m_rows.value(name);
    const QString path = m_dir.filePath(name + QStringLiteral(".doc"));
    QVERIFY(QFile::copy(docOf(name), path));
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    const int inDocument = m_before.value(name).count(QStringLiteral("KEY"));
    // LibreOffice does not write every story of the .docx into a .doc (a text box in a header, a
    // table in a footnote): the places it kept are the ones to find.
    if (inDocument == 0)
        QSKIP("LibreOffice did not keep this row's story when saving it as .doc");
    QVERIFY(inDocument <= row.places);
    StoryCounts counts;
    QVariant result;
    {
        WordAutomation word;
        word.openDocument(path);
        result = word.replaceAllInStories(QStringLiteral("KEY"), QStringLiteral("NEW"), true, false, &counts);
        QVERIFY2(word.failures()->isEmpty(), qPrintable(firstFailure(word)));
    }
    QCOMPARE(result.toInt(), inDocument);
    QCOMPARE(counts.replaced[StoryCounts::MainText], row.inMain);
    m_written << path;
}

void TestOfficeStories::readByLibreOffice()
{
    if (m_written.isEmpty())
        QSKIP("no documents were written");
    const QString out = m_dir.filePath(QStringLiteral("after"));
    QDir().mkpath(out);
    QVERIFY(convertWithLibreOffice(m_written, QStringLiteral("fodt"), out));
    for (const QString &path : m_written) {
        const QString base = QFileInfo(path).completeBaseName();
        const QString text = textOf(QDir(out).filePath(base + QStringLiteral(".fodt")));
        for (const QString &expected : m_rows.value(base).expected) {
            if (m_before.value(base).contains(QString(expected).replace(QStringLiteral("NEW"), QStringLiteral("KEY"))))
                QVERIFY2(text.contains(expected), qPrintable(base + QStringLiteral(": ") + expected));
        }
        QVERIFY2(!text.contains(QStringLiteral("KEY")), qPrintable(base));
    }
}

// With the main text in scope only, the other stories are counted and left as they are.
void TestOfficeStories::outsideTheScopeIsCountedOnly()
{
    const QString source = docOf(QStringLiteral("first-and-even"));
    if (!QFileInfo::exists(source))
        QSKIP("the fixture was not made");
    const QString path = m_dir.filePath(QStringLiteral("off.doc"));
    QVERIFY(QFile::copy(source, path));
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    const QByteArray bytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVector<StoryCounts> counts;
    QVariant result;
    {
        WordAutomation word;
        word.openDocument(path);
        result = word.replaceAllCounted(QStringLiteral("KEY"), QStringLiteral("NEW"), true);
        QVERIFY(word.countOutsideMainText({QStringLiteral("KEY"), QStringLiteral("页")}, true, false, &counts));
        QVERIFY2(word.failures()->isEmpty(), qPrintable(firstFailure(word)));
    }
    QCOMPARE(result.toInt(), 0);
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts.at(0).elsewhere[StoryCounts::HeadersFooters], 4);
    QCOMPARE(counts.at(0).totalElsewhere(), 4);
    QCOMPARE(counts.at(1).totalElsewhere(), 3);
    // Nothing was replaced: the file is as it was.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

QTEST_GUILESS_MAIN(TestOfficeStories)
#include "tst_officestories.moc"
