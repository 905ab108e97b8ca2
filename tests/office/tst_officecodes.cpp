// Word's special codes in a .doc against the same document as a .docx: every row of the codes'
// table (and the paragraph marks) written as .docx, saved as Word 97-2003 by LibreOffice and
// from that .doc as .docx again, so that both formats hold what LibreOffice reads. Each row is
// replaced in both; LibreOffice's command line then reads both results as text, which must be
// the same, and so must the counts.
#include "officefixtures.h"

#include "engine/model/engine.h"
#include "engine/office/legacysupport.h"
#include "engine/office/officepool.h"
#include "word/wordautomation.h"

#include "support/docxfixture.h"
#include "support/specialcodecases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

using namespace WordXml;

namespace {

// The name does three jobs: base name of the row's file in each folder, data tag in bothFormats()
// and key in sameTextInBothFormats(). It must therefore be unique and valid as a file name.
struct Row
{
    QByteArray name;
    QByteArray body;
    QString find;
    QString replacement;
};

// The codes' table, and paragraph marks found and written.
QVector<Row> rows()
{
    QVector<Row> out;
    for (const CodeCase &c : codeCases())
        out.push_back(Row{c.name, c.body, c.find, c.replacement});
    // Six paragraphs, of which the second, third and fifth are empty, so the text has runs of
    // paragraph marks as well as single ones.
    const QByteArray lines = textPara("Title") + para("") + para("") + textPara("Text one;two") + para("") + textPara("End");
    out.push_back(Row{"empty-paragraphs", lines, QStringLiteral("^p^p"), QStringLiteral("^p")});
    out.push_back(Row{"join-with-text", lines, QStringLiteral("Title^p"), QStringLiteral("Title: ")});
    out.push_back(Row{"split", lines, QStringLiteral(";"), QStringLiteral("^p")});
    out.push_back(Row{"marks-to-text", lines, QStringLiteral("^p"), QStringLiteral("/")});
    // Matches from the end of "two" over its own mark and the empty paragraph's mark to the "E" of
    // "End". ^& writes the found text back, here between angle brackets.
    out.push_back(Row{"found-across-paragraphs", lines, QStringLiteral("o^p^pE"), QStringLiteral("<^&>")});
    return out;
}

// The check for an empty list is needed on the good path too: Qt 5's QVERIFY2 evaluates its
// message even when the condition holds, and first() must not be called on an empty list.
QString firstFailure(const WordAutomation &word)
{
    return word.failures()->isEmpty() ? QString() : word.failures()->first().description;
}

} // namespace

class TestOfficeCodes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bothFormats_data();
    void bothFormats();
    // Must stay declared after bothFormats(): Qt Test runs the slots in this order, and this one
    // reads the files and the m_replaced list which that one leaves behind. Run alone, it skips.
    void sameTextInBothFormats();

private:
    // The folder names "doc" and "docx" are also the file extensions, so one string gives the
    // whole path: "doc" and "split" make doc/split.doc.
    QString folder(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    QTemporaryDir m_dir;
    QStringList m_replaced;  // row names replaced in both formats
};

void TestOfficeCodes::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation=false"));
    registerWordEngine();
    QVERIFY(m_dir.isValid());
    // A skip here skips the test functions as well; cleanupTestCase() still runs.
    if (!legacyDocumentSupportAvailable())
        QSKIP("LibreOffice (Writer) is not installed");
    for (const char *name : {"source", "doc", "docx"})
        QDir().mkpath(folder(name));
    QStringList sources;
    for (const Row &row : rows()) {
        sources << QDir(folder("source")).filePath(QString::fromUtf8(row.name) + QStringLiteral(".docx"));
        QVERIFY(DocxFixture::write(sources.last(), {{QStringLiteral("word/document.xml"), doc(row.body)}}));
    }
    // All rows go through in one call. The results are expected under the source's base name, so
    // source/split.docx becomes doc/split.doc, which the next loop builds again from rows().
    QVERIFY(convertWithLibreOffice(sources, QStringLiteral("doc:MS Word 97"), folder("doc")));
    QStringList docs;
    for (const Row &row : rows())
        docs << QDir(folder("doc")).filePath(QString::fromUtf8(row.name) + QStringLiteral(".doc"));
    QVERIFY(convertWithLibreOffice(docs, QStringLiteral("docx:MS Word 2007 XML"), folder("docx")));
}

void TestOfficeCodes::cleanupTestCase()
{
    OfficePool::global().shutdown();
}

void TestOfficeCodes::bothFormats_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    for (const Row &row : rows())
        QTest::newRow(row.name.constData()) << row.find << row.replacement;
}

// The same number of places in both formats, and no failure.
void TestOfficeCodes::bothFormats()
{
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    // Index 0 is .doc and 1 is .docx, in the order of the loop below.
    int counts[2] = {-1, -1};
    int i = 0;
    for (const char *format : {"doc", "docx"}) {
        const QString path = QDir(folder(format)).filePath(name + QLatin1Char('.') + QLatin1String(format));
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // A new object for each format, so that a failure belongs to the format named in the
        // message. The file is changed in place, as sameTextInBothFormats() reads the same path
        // later.
        WordAutomation word;
        word.openDocument(path);
        counts[i++] = word.replaceAllCounted(find, replacement, true).toInt();
        // Comes before the counts are judged: toInt() also gives 0 for a value it can't convert,
        // and a failed replacement would then pass for a row without matches.
        QVERIFY2(word.failures()->isEmpty(), qPrintable(QLatin1String(format) + QStringLiteral(": ") + firstFailure(word)));
    }
    // Compared before the skip, so 0 against 3 fails and only 0 against 0 is skipped.
    QCOMPARE(counts[0], counts[1]);
    if (counts[0] == 0)
        QSKIP("LibreOffice keeps no such place in either format");
    // Reached only by rows that passed with at least one replacement; failed and skipped rows have
    // already returned.
    m_replaced << name;
}

void TestOfficeCodes::sameTextInBothFormats()
{
    if (m_replaced.isEmpty())
        QSKIP("nothing was replaced");
    QHash<QString, QString> texts[2];
    int i = 0;
    for (const char *format : {"doc", "docx"}) {
        QStringList files;
        for (const QString &name : m_replaced)
            files << QDir(folder(format)).filePath(name + QLatin1Char('.') + QLatin1String(format));
        // Each format needs its own output folder, because doc/split.doc and docx/split.docx both
        // become split.txt.
        const QString out = m_dir.filePath(QStringLiteral("text-") + QLatin1String(format));
        QDir().mkpath(out);
        QVERIFY(convertWithLibreOffice(files, QStringLiteral("txt:Text (encoded):UTF8"), out));
        for (const QString &name : m_replaced)
            texts[i].insert(name, readConvertedText(QDir(out).filePath(name + QStringLiteral(".txt"))));
        ++i;
    }
    // Differences are collected instead of stopping at the first, so one run names every row that
    // differs.
    QStringList different;
    for (const QString &name : m_replaced) {
        // The three-argument arg() fills all places in one pass, so a "%2" inside a document's
        // text is not taken for a place marker.
        if (texts[0].value(name) != texts[1].value(name))
            different << QStringLiteral("%1: .doc %2 / .docx %3").arg(name, texts[0].value(name).toHtmlEscaped(),
                                                                      texts[1].value(name).toHtmlEscaped());
    }
    QVERIFY2(different.isEmpty(), qPrintable(different.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestOfficeCodes)
#include "tst_officecodes.moc"
