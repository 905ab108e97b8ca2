#include "officefixtures.h"

#include "automation/automationobject.h"
#include "engine/base/atomicfile.h"
#include "engine/model/engine.h"
#include "engine/office/legacydocument.h"
#include "engine/office/legacyformat.h"
#include "engine/office/legacysupport.h"
#include "engine/office/officepool.h"
#include "support/corpus.h"
#include "support/documenttext.h"
#include "support/docxfixture.h"
#include "word/wordautomation.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

FindOptions matchingCase()
{
    FindOptions options;
    options.matchCase = true;
    return options;
}


const char *const executePrototype =
    "Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)";

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One "Word.Application" session as the program's worker drives it, keeping every failure raised.
class WordSession
{
public:
    WordSession() : word(QStringLiteral("Word.Application"))
    {
        QObject::connect(&word, &AutomationSignals::exception,
                         [this](int, const QString &, const QString &description, const QString &) {
                             errors << description;
                         });
    }
    ~WordSession() { word.dynamicCall("Quit(bool)", false); }

    AutomationObject *open(const QString &path)
    {
        AutomationObject *documents = word.querySubObject("Documents");
        return documents ? documents->querySubObject("Open(QString)", path) : nullptr;
    }
    // Word's replace-all (or find, with `replace` 0) over the document's content; its result.
    QVariant execute(AutomationObject *document, const QString &findText, const QString &replaceText, int replace = 2,
                     bool matchCase = true, bool matchWholeWord = false)
    {
        AutomationObject *content = document->querySubObject("Content");
        AutomationObject *find = content ? content->querySubObject("Find") : nullptr;
        if (!find)
            return QVariant();
        QList<QVariant> args = {findText, matchCase, matchWholeWord, false, false, false, true, 1, false, replaceText, replace,
                                false, false, false, false};
        return find->dynamicCall(executePrototype, args);
    }
    void save(AutomationObject *document) { document->dynamicCall("Save()"); }

    AutomationObject word;
    QStringList errors;
};

// Word 97-2003 documents of the corpus that LibreOffice 7.4 loads (its MANIFEST says which are
// Word 97-2003). poi-test-fields.doc holds comments, on which the GUI-less office aborted before
// its main thread was held from the load to the close.
const char *const corpusWord97[] = {
    "poi-test-fields.doc",
    "poi-Bug33519.doc", "poi-innertable.doc", "poi-TestShiftJIS.doc", "poi-o_kurs.doc", "poi-Bug47731.doc",
    "poi-empty.doc", "wex-bigfile-01.doc", "wex-test04.doc", "wex-test11.doc", "wex-test14.doc",
    "tika-testWPSAttachment.doc",
};

// Documents that record changes: a replacement there is a tracked deletion and insertion, and
// the text read back holds the deleted keyword too.
const char *const tracksChanges[] = {"wex-bigfile-01.doc", "wex-test14.doc"};

} // namespace

class TestOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fileFormatIsReadFromTheFib_data();
    void fileFormatIsReadFromTheFib();
    void encryptedDocxStaysWithTheEngine();
    void supportIsAvailableHere();
    void mainTextOnlyIsReplaced();
    void corpusReplaceReadsBack_data();
    void corpusReplaceReadsBack();
    void noMatchLeavesEveryByte();
    void docBesideDocxInOneSession();
    void anotherProgramsSaveIsKept_data();
    void anotherProgramsSaveIsKept();
    void interruptedSaveRestoredAtOpen();
    void lockFileBesideRefuses_data();
    void lockFileBesideRefuses();
    void failedSaveLeavesTheOriginal();
    void refusedFilesStayAsTheyWere_data();
    void refusedFilesStayAsTheyWere();
    void invalidCodesAreRefused_data();
    void invalidCodesAreRefused();
    void matchOptions_data();
    void matchOptions();
    void characterCodes_data();
    void characterCodes();
    void trackedChangesRecordTheReplacement();
    void crashingDocumentFailsAlone();
    void hungOfficeIsKilledAndReplaced();
    void frozenOfficeIsRestartedOnce();
    void twoOfficesServeTwoThreads();
    void noOfficeOutlivesShutdown();
    void noOfficeOutlivesTheProgram_data();
    void noOfficeOutlivesTheProgram();
    void programChild();

private:
    // A copy of a made fixture (or corpus file) in a fresh folder of this test.
    QString copyOf(const QString &source, const QString &name = QString());
    QString made(const QString &name) const { return m_made.filePath(name); }
    // LibreOffice's flat ODF of a saved document (its text and where each piece lives).
    QString asFlatOdf(const QString &doc);

    QTemporaryDir m_made;
    QTemporaryDir m_work;
    int m_copies = 0;
};

void TestOffice::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation=false"));
    registerWordEngine();
    QVERIFY(m_made.isValid() && m_work.isValid());
    if (!legacyDocumentSupportAvailable())
        QSKIP("LibreOffice (Writer) is not installed");

    const QString table = QStringLiteral(
        "<table:table table:name=\"T1\"><table:table-column table:number-columns-repeated=\"2\"/><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>Alpha cell</text:p></table:table-cell>"
        "<table:table-cell><table:table table:name=\"T2\"><table:table-column/><table:table-row><table:table-cell>"
        "<text:p>Alpha nested</text:p></table:table-cell></table:table-row></table:table></table:table-cell>"
        "</table:table-row></table:table>");
    const QString note = QStringLiteral(
        "<text:p>See<text:note text:id=\"n1\" text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>Alpha note</text:p></text:note-body></text:note></text:p>");
    const QString frame = QStringLiteral(
        "<text:p><draw:frame draw:name=\"F1\" text:anchor-type=\"paragraph\" svg:width=\"6cm\" svg:height=\"2cm\">"
        "<draw:text-box><text:p>Alpha frame</text:p></draw:text-box></draw:frame>After the frame</text:p>");
    const struct {
        const char *name;
        QByteArray odt;
    } fixtures[] = {
        {"stories", flatOdt(QStringLiteral("<text:p>Alpha body one, Alpha body two.</text:p>") + table + note + frame
                                + QStringLiteral("<text:p>alpha lower, Alphabet, Al<text:span text:style-name=\"B\">pha</text:span> split</text:p>"),
                            QStringLiteral("Alpha header"), QStringLiteral("Alpha footer"))},
        {"cases", flatOdt(QStringLiteral("<text:p>WORD Word word wORD cat-dog cat. cat1 (cat) Cats</text:p>"))},
        {"plain", flatOdt(QStringLiteral("<text:p>Beta one</text:p><text:p>Beta two and Gamma</text:p>"))},
        {"tracked", flatOdt(QStringLiteral("<text:tracked-changes text:track-changes=\"true\"/><text:p>Delta before</text:p>"))},
        {"section", flatOdt(QStringLiteral("<text:p>Open text</text:p><text:section text:name=\"Locked\" text:protected=\"true\">"
                                           "<text:p>Epsilon locked</text:p></text:section>"))},
    };
    QStringList sources;
    for (const auto &fixture : fixtures) {
        QFile file(m_made.filePath(QLatin1String(fixture.name) + QStringLiteral(".fodt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixture.odt);
        sources << file.fileName();
    }
    QVERIFY2(convertWithLibreOffice(sources, QStringLiteral("doc:MS Word 97"), m_made.path()),
             "LibreOffice could not make the test documents");
    for (const QString &source : sources)
        QVERIFY2(QFileInfo::exists(source.chopped(5) + QStringLiteral(".doc")), qPrintable(source));
}

void TestOffice::cleanupTestCase()
{
    OfficePool::global().shutdown();
    QCOMPARE(ourOfficeProcesses(::getpid()), QList<qint64>());
}

QString TestOffice::copyOf(const QString &source, const QString &name)
{
    const QString folder = m_work.filePath(QString::number(++m_copies));
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(name.isEmpty() ? QFileInfo(source).fileName() : name);
    if (!QFile::copy(source, target))
        return QString();
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    return target;
}

QString TestOffice::asFlatOdf(const QString &doc)
{
    const QString out = m_work.filePath(QStringLiteral("odf-%1").arg(++m_copies));
    QDir().mkpath(out);
    if (!convertWithLibreOffice({doc}, QStringLiteral("fodt"), out))
        return QString();
    return QString::fromUtf8(fileBytes(QDir(out).filePath(QFileInfo(doc).completeBaseName() + QStringLiteral(".fodt"))));
}

void TestOffice::fileFormatIsReadFromTheFib_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    QTest::newRow("word-97") << QStringLiteral("wex-test04.doc") << int(WordBinaryFormat::Word97);
    QTest::newRow("mini-stream") << QStringLiteral("wex-test11.doc") << int(WordBinaryFormat::Word97);
    QTest::newRow("word-95") << QStringLiteral("poi-Word95.doc") << int(WordBinaryFormat::Word95);
    QTest::newRow("encrypted") << QStringLiteral("poi-password_password_cryptoapi.doc") << int(WordBinaryFormat::Encrypted);
    QTest::newRow("bad-header") << QStringLiteral("wex-badfile-01-bad-header.doc") << int(WordBinaryFormat::Broken);
}

void TestOffice::fileFormatIsReadFromTheFib()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    if (corpusDir().isEmpty())
        QSKIP("the shared corpus folder is absent");
    const QByteArray bytes = fileBytes(QDir(corpusDir()).filePath(file));
    QVERIFY(isCompoundFile(bytes));
    QCOMPARE(int(wordBinaryFormat(bytes).kind), kind);
}

// An encrypted .docx is a compound file as well; it was sent to LibreOffice and refused as "not a
// Word document" instead of for its password.
void TestOffice::encryptedDocxStaysWithTheEngine()
{
    if (corpusDir().isEmpty())
        QSKIP("the shared corpus folder is absent");
    const QByteArray bytes = fileBytes(QDir(corpusDir()).filePath(QStringLiteral("poi-bug53475-password-is-pass.docx")));
    QVERIFY(bytes.startsWith("\xD0\xCF\x11\xE0"));
    QVERIFY(!isCompoundFile(bytes));
}

void TestOffice::supportIsAvailableHere()
{
    QString why = QStringLiteral("untouched");
    QVERIFY(legacyDocumentSupportAvailable(&why));
    QCOMPARE(why, QStringLiteral("untouched"));
    QVERIFY(legacyDocumentSupportMissing().contains(QStringLiteral("LibreOffice")));
}

// Body and its tables (nested too) change; header, footer, footnote and frame keep the keyword.
void TestOffice::mainTextOnlyIsReplaced()
{
    const QString path = copyOf(made(QStringLiteral("stories.doc")));
    {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY2(document, qPrintable(word.errors.join('\n')));
        // Every match outside the body's stories is left: two in the body, one in the split run,
        // the Alphabet, the cell and the nested cell.
        QCOMPARE(word.execute(document, QStringLiteral("Alpha"), QStringLiteral("Omega")).toInt(), 6);
        word.save(document);
        QVERIFY2(word.errors.isEmpty(), qPrintable(word.errors.join('\n')));
    }
    const QByteArray bytes = fileBytes(path);
    QCOMPARE(int(wordBinaryFormat(bytes).kind), int(WordBinaryFormat::Word97));

    OfficePool::global().shutdown();  // read back through a fresh office
    const QString text = documentText(path);
    QVERIFY2(text.contains(QStringLiteral("Omega body one, Omega body two.")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("alpha lower, Omegabet, Omega split")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Alpha body")), qPrintable(text));

    const QString odf = asFlatOdf(path);
    QVERIFY(!odf.isEmpty());
    for (const char *kept : {"Alpha header", "Alpha footer", "Alpha note", "Alpha frame"})
        QVERIFY2(odf.contains(QLatin1String(kept)), kept);
    for (const char *changed : {"Omega cell", "Omega nested", "Omega body one"})
        QVERIFY2(odf.contains(QLatin1String(changed)), changed);
    // "Al" plain and "pha" bold: the replacement takes the first character's formatting, as in
    // Word, so it runs on in the plain text around it.
    QVERIFY2(odf.contains(QLatin1String("Omegabet, Omega split")), "the replacement took another run's formatting");
    QVERIFY(!odf.contains(QLatin1String("Alpha cell")) && !odf.contains(QLatin1String("Alpha nested")));
}

void TestOffice::corpusReplaceReadsBack_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : corpusWord97)
        QTest::newRow(file) << QString::fromLatin1(file);
}

// A word of the document's main text is replaced everywhere in it and nowhere else, read back
// through a fresh office; the result is still Word 97-2003.
void TestOffice::corpusReplaceReadsBack()
{
    QFETCH(QString, file);
    if (corpusDir().isEmpty())
        QSKIP("the shared corpus folder is absent");
    const QString path = copyOf(QDir(corpusDir()).filePath(file));
    const QString before = documentText(path);
    QVERIFY2(!before.startsWith(QLatin1String("<cannot open>")), qPrintable(file));
    // The longest word of plain letters, so that the replacement is easy to see.
    QString keyword;
    const QRegularExpression words(QStringLiteral("\\b[A-Za-z]{5,12}\\b"));
    for (auto it = words.globalMatch(before); it.hasNext();) {
        const QString word = it.next().captured();
        if (word.size() > keyword.size())
            keyword = word;
    }
    if (keyword.isEmpty())
        keyword = QStringLiteral("NothingHere");
    const QString marker = QStringLiteral("替换XQ");
    // The text read holds what tracked deletions hold too, which is not searched.
    const int inText = before.count(keyword);
    const bool tracks = std::find(std::begin(tracksChanges), std::end(tracksChanges), file) != std::end(tracksChanges);
    int replaced = 0;
    {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY2(document, qPrintable(word.errors.join('\n')));
        replaced = word.execute(document, keyword, marker).toInt();
        if (tracks)
            QVERIFY2(replaced > 0 && replaced <= inText, qPrintable(QString::number(replaced)));
        else
            QCOMPARE(replaced, inText);
        word.save(document);
        QVERIFY2(word.errors.isEmpty(), qPrintable(word.errors.join('\n')));
    }
    if (replaced == 0)
        return;
    QCOMPARE(int(wordBinaryFormat(fileBytes(path)).kind), int(WordBinaryFormat::Word97));
    const QString after = documentText(path);
    QCOMPARE(after.count(marker), replaced);
    // Tracked, every keyword stays as text: deleted by the replacement or inside an old deletion.
    QCOMPARE(after.count(keyword), tracks ? inText : 0);
}

void TestOffice::noMatchLeavesEveryByte()
{
    const QString path = copyOf(made(QStringLiteral("plain.doc")));
    const QByteArray bytes = fileBytes(path);
    const QDateTime modified = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    {
        WordAutomation word;
        word.setWordVisible(false);
        QVERIFY(word.openDocument(path));
        word.replaceAll(QStringLiteral("Nowhere"), QStringLiteral("Zeta"), true);
        word.replaceAll(QStringLiteral("beta"), QStringLiteral("Zeta"), true);  // case-sensitive: no match
        QVERIFY(word.failures()->isEmpty());
    }
    QCOMPARE(fileBytes(path), bytes);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

// A .doc is one of the session's documents like a .docx: counted, numbered in the order the
// documents were opened whatever their kind, active, closed without saving; what the engine does
// not offer for it raises.
void TestOffice::docBesideDocxInOneSession()
{
    const QString doc = copyOf(made(QStringLiteral("plain.doc")));
    const QString folder = QFileInfo(doc).absolutePath();
    const QString docx = folder + QStringLiteral("/plain.docx");
    const QString later = folder + QStringLiteral("/later.docx");
    for (const QString &path : {docx, later}) {
        QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"),
                                           DocxFixture::document(DocxFixture::paragraph(QStringLiteral("Beta docx")))}}));
    }
    const QByteArray docBytes = fileBytes(doc);
    WordSession word;
    QVERIFY(word.open(docx));
    AutomationObject *second = word.open(doc);
    QVERIFY(second);
    AutomationObject *documents = word.word.querySubObject("Documents");
    QCOMPARE(word.word.querySubObject("ActiveDocument")->property("Name").toString(), QStringLiteral("plain.doc"));
    QVERIFY(word.open(later));
    QCOMPARE(documents->property("Count").toInt(), 3);
    const QStringList opened{docx, doc, later};
    for (int i = 0; i < opened.size(); ++i)
        QCOMPARE(documents->querySubObject("Item(int)", i + 1)->property("FullName").toString(), opened.at(i));
    QCOMPARE(word.open(doc)->property("Name").toString(), QStringLiteral("plain.doc"));  // already open
    QCOMPARE(documents->property("Count").toInt(), 3);
    QVERIFY(word.errors.isEmpty());

    QVERIFY(second->property("Saved").toBool());
    QCOMPARE(word.execute(second, QStringLiteral("Beta"), QStringLiteral("Zeta"), 0).toInt(), 1);  // found
    QVERIFY(second->property("Saved").toBool());
    QCOMPARE(word.execute(second, QStringLiteral("Beta"), QStringLiteral("Zeta"), 1).toInt(), 1);
    QVERIFY(!second->property("Saved").toBool());
    QCOMPARE(second->querySubObject("Content")->property("Text").toString(),
             QStringLiteral("Zeta one\rBeta two and Gamma\r"));

    QVERIFY(!second->querySubObject("Tables")->querySubObject("Item(int)", 1));
    QVERIFY(!second->dynamicCall("Undo()").toBool());
    QCOMPARE(word.errors.size(), 2);
    QVERIFY2(word.errors.first().contains(QStringLiteral("Tables")), qPrintable(word.errors.first()));
    QVERIFY2(word.errors.last().contains(QStringLiteral("Undo")), qPrintable(word.errors.last()));

    second->dynamicCall("Close(bool)", false);
    QCOMPARE(documents->property("Count").toInt(), 2);
    QCOMPARE(word.word.querySubObject("ActiveDocument")->property("Name").toString(), QStringLiteral("later.docx"));
    QCOMPARE(fileBytes(doc), docBytes);
}

void TestOffice::anotherProgramsSaveIsKept_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("renamed-over") << QStringLiteral("rename");
    QTest::newRow("rewritten-in-place") << QStringLiteral("rewrite");
    QTest::newRow("removed") << QStringLiteral("remove");
}

// Another program saves the .doc while the session has it open: the session's save is refused as
// for a .docx, and the other program's bytes stay.
void TestOffice::anotherProgramsSaveIsKept()
{
    QFETCH(QString, how);
    const QString path = copyOf(made(QStringLiteral("plain.doc")));
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray theirs = fileBytes(made(QStringLiteral("stories.doc")));
    std::shared_ptr<LegacyDocument> document;
    QVERIFY(LegacyDocument::open(path, &document));
    int count = 0;
    QVERIFY(document->execute(QStringLiteral("Gamma"), QStringLiteral("Sigma"), matchingCase(),
                              ReplaceMode::All, &count));
    QCOMPARE(count, 1);
    if (how == QLatin1String("rename")) {
        QVERIFY(QFile::copy(made(QStringLiteral("stories.doc")), folder + QStringLiteral("/their.doc")));
        QVERIFY(::rename(QFile::encodeName(folder + QStringLiteral("/their.doc")).constData(),
                         QFile::encodeName(path).constData()) == 0);
    } else if (how == QLatin1String("rewrite")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(theirs), qint64(theirs.size()));
    } else {
        QVERIFY(QFile::remove(path));
    }
    const EngineStatus status = document->save();
    QCOMPARE(int(status.code), int(EngineStatus::ChangedOnDisk));
    QCOMPARE(status.action, EngineStatus::Action::Save);
    QCOMPARE(status.file, path);
    QVERIFY2(status.message().contains(QStringLiteral("其他程序")), qPrintable(status.message()));
    QVERIFY(!document->isSaved());
    document.reset();
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    if (how == QLatin1String("remove")) {
        QCOMPARE(left, QStringList());
    } else {
        QCOMPARE(fileBytes(path), theirs);
        QCOMPARE(left, QStringList(QStringLiteral("plain.doc")));
    }
}

// A .doc whose in-place save was cut off (a hard-linked file is rewritten where it is) is put
// back from the copy of its old bytes when it is next opened, as a .docx is: the open says so.
void TestOffice::interruptedSaveRestoredAtOpen()
{
    const QString path = copyOf(made(QStringLiteral("plain.doc")));
    const QByteArray whole = fileBytes(path);
    QFile keep(keptCopyPath(path));
    QVERIFY(keep.open(QIODevice::WriteOnly) && keep.write(whole) == whole.size());
    keep.close();
    QFile cut(path);
    QVERIFY(cut.open(QIODevice::ReadWrite) && cut.resize(whole.size() / 2));
    cut.close();

    std::shared_ptr<LegacyDocument> document;
    const EngineStatus status = LegacyDocument::open(path, &document);
    QCOMPARE(status.code, EngineStatus::InterruptedSave);
    QCOMPARE(fileBytes(path), whole);
    QVERIFY(!QFileInfo::exists(keep.fileName()));
    QVERIFY(LegacyDocument::open(path, &document));
}

void TestOffice::lockFileBesideRefuses_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("beforeOpen");
    QTest::newRow("doc-libreoffice-lock") << "locked.doc" << ".~lock.locked.doc#" << true;
    QTest::newRow("doc-word-owner-file") << "locked.doc" << "~$locked.doc" << true;
    QTest::newRow("doc-word-owner-file-shortened") << "contract.doc" << "~$ntract.doc" << true;
    QTest::newRow("doc-locked-while-open") << "locked.doc" << ".~lock.locked.doc#" << false;
    QTest::newRow("docx-libreoffice-lock") << "locked.docx" << ".~lock.locked.docx#" << true;
    QTest::newRow("docx-word-owner-file") << "locked.docx" << "~$locked.docx" << true;
}

// An office suite has the document open (its lock file or Word's owner file beside it, perhaps
// left by one that crashed): a .doc is refused as a .docx is, the reason naming the lock file; our
// own office, whose locking is off, never sees it.
void TestOffice::lockFileBesideRefuses()
{
    QFETCH(QString, document);
    QFETCH(QString, lock);
    QFETCH(bool, beforeOpen);
    QString path;
    if (document.endsWith(QLatin1String(".docx"))) {
        path = m_work.filePath(QStringLiteral("%1/%2").arg(++m_copies).arg(document));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"),
                                           DocxFixture::document(DocxFixture::paragraph(QStringLiteral("Beta two and Gamma")))}}));
    } else {
        path = copyOf(made(QStringLiteral("plain.doc")), document);
    }
    const QByteArray bytes = fileBytes(path);
    const QString lockPath = QFileInfo(path).absolutePath() + QLatin1Char('/') + lock;
    auto placeLock = [&] {
        QFile stale(lockPath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("someone,otherhost,otherhost,16.12.2026 09:00,file:///home/someone/.config/libreoffice/4;");
    };
    if (beforeOpen)
        placeLock();
    QStringList messages;
    {
        WordAutomation word;
        word.openDocument(path);
        if (!beforeOpen)
            placeLock();
        word.replaceAll(QStringLiteral("Gamma"), QStringLiteral("Sigma"), true);
        word.saveDocument();
        for (const WordFailure &failure : *word.failures())
            messages << failure.description;
    }
    QVERIFY2(messages.join('\n').contains(QStringLiteral("“%1”").arg(lock)), qPrintable(messages.join('\n')));
    QVERIFY2(messages.join('\n').contains(beforeOpen ? QStringLiteral("没有打开") : QStringLiteral("没有保存")),
             qPrintable(messages.join('\n')));
    QCOMPARE(fileBytes(path), bytes);
    QVERIFY(QFile::exists(lockPath));  // not ours to remove
}

// A folder made read-only after the document was opened: the save fails with its reason, the
// document keeps its changes, the original its bytes, and nothing is left beside it.
void TestOffice::failedSaveLeavesTheOriginal()
{
    const QString path = copyOf(made(QStringLiteral("plain.doc")));
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray bytes = fileBytes(path);
    std::shared_ptr<LegacyDocument> document;
    QVERIFY(LegacyDocument::open(path, &document));
    int count = 0;
    QVERIFY(document->execute(QStringLiteral("Gamma"), QStringLiteral("Sigma"), matchingCase(),
                              ReplaceMode::All, &count));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const EngineStatus status = document->save();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(int(status.code), int(EngineStatus::SaveFailed));
    QCOMPARE(status.action, EngineStatus::Action::Save);
    QCOMPARE(status.file, path);
    QVERIFY(status.fileUnchanged);
    QVERIFY(!document->isSaved());
    QCOMPARE(fileBytes(path), bytes);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("plain.doc")));
    QVERIFY(document->save());
    QVERIFY(document->isSaved());
    document.reset();
    QVERIFY(documentText(path).startsWith(QStringLiteral("Beta one\rBeta two and Sigma")));
}

void TestOffice::refusedFilesStayAsTheyWere_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("mode");
    const QString corpus = corpusDir();
    auto row = [&](const char *name, const QString &file, const char *reason, const char *mode = "") {
        QTest::newRow(name) << file << QString::fromUtf8(reason) << QString::fromLatin1(mode);
    };
    if (!corpus.isEmpty()) {
        row("encrypted", QDir(corpus).filePath("poi-password_password_cryptoapi.doc"), "打开密码");
        row("word-95", QDir(corpus).filePath("poi-Word95.doc"), "Word 6.0/95");
        row("broken-compound-file", QDir(corpus).filePath("wex-badfile-01-bad-header.doc"), "已损坏");
        row("word-2", QDir(corpus).filePath("poi-word2.doc"), "Word 2.0");
        row("wordperfect", QDir(corpus).filePath("tika-testWordPerfect_42.doc"), "WordPerfect");
        row("word-2003-xml", QDir(corpus).filePath("tika-testWORDML_tableInsideParagraph.doc"), "Word 2003 XML");
    }
    if (!corpus.isEmpty())
        row("form-protection", QDir(corpus).filePath("wex-test07.doc"), "保护");
    // LibreOffice writes a protected section as a form-protected Word document.
    row("protected-section", made(QStringLiteral("section.doc")), "保护");
    row("read-only-file", made(QStringLiteral("plain.doc")), "只读", "file");
    row("read-only-folder", made(QStringLiteral("plain.doc")), "只读", "folder");
}

// Every refused file keeps its bytes and its reason reaches the caller.
void TestOffice::refusedFilesStayAsTheyWere()
{
    QFETCH(QString, source);
    QFETCH(QString, reason);
    QFETCH(QString, mode);
    const QString path = copyOf(source);
    QVERIFY(!path.isEmpty());
    const QByteArray bytes = fileBytes(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (mode == QLatin1String("file"))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (mode == QLatin1String("folder"))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    QStringList messages;
    {
        WordAutomation word;
        word.openDocument(path);
        word.replaceAll(QStringLiteral("Epsilon"), QStringLiteral("Zeta"), true);
        word.replaceAll(QStringLiteral("e"), QStringLiteral("Zeta"), true);
        for (const WordFailure &failure : *word.failures())
            messages << failure.description;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(messages.join('\n').contains(reason), qPrintable(messages.join('\n')));
    QCOMPARE(fileBytes(path), bytes);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char('/')), QFileInfo(path).fileName());
}

void TestOffice::invalidCodesAreRefused_data()
{
    QTest::addColumn<QString>("findText");
    QTest::addColumn<QString>("replaceText");
    QTest::addColumn<QString>("code");
    QTest::newRow("caret-alone") << QStringLiteral("Beta") << QStringLiteral("^") << QStringLiteral("^");
    QTest::newRow("invalid-code") << QStringLiteral("Beta") << QStringLiteral("^q") << QStringLiteral("^q");
    QTest::newRow("found-text-in-keyword") << QStringLiteral("Beta^&") << QStringLiteral("x") << QStringLiteral("^&");
    QTest::newRow("class-in-replacement") << QStringLiteral("Beta") << QStringLiteral("^#") << QStringLiteral("^#");
}

// An invalid code is never written literally into a .doc: the call raises, nothing changes.
void TestOffice::invalidCodesAreRefused()
{
    QFETCH(QString, findText);
    QFETCH(QString, replaceText);
    QFETCH(QString, code);
    const QString path = copyOf(made(QStringLiteral("plain.doc")));
    const QByteArray bytes = fileBytes(path);
    {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY(document);
        // Refused the same when only looking with the replacement given: a list is checked so
        // before its first pair is applied.
        for (const int replace : {0, 2}) {
            word.errors.clear();
            QCOMPARE(word.execute(document, findText, replaceText, replace).toInt(), 0);
            QCOMPARE(word.errors.size(), 1);
            QVERIFY2(word.errors.first().contains(QStringLiteral("“%1”").arg(code)), qPrintable(word.errors.first()));
        }
        word.save(document);
    }
    QCOMPARE(fileBytes(path), bytes);
}

void TestOffice::characterCodes_data()
{
    QTest::addColumn<QStringList>("pairs");  // keyword, replacement, keyword, replacement ...
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("tab-written-then-found") << QStringList{QStringLiteral("Beta one"), QStringLiteral("Beta^tone"),
                                                           QStringLiteral("a^to"), QStringLiteral("a^u8212o")}
                                            << QStringLiteral("Beta\u2014one\rBeta two and Gamma\r");
    QTest::newRow("caret-and-dashes") << QStringList{QStringLiteral("Gamma"), QStringLiteral("^^^+^=^0151")}
                                      << QStringLiteral("Beta one\rBeta two and ^\u2014\u2013\u2014\r");
    QTest::newRow("no-break-space") << QStringList{QStringLiteral("two and"), QStringLiteral("two^sand"),
                                                   QStringLiteral("o^sa"), QStringLiteral("o-a")}
                                    << QStringLiteral("Beta one\rBeta two-and Gamma\r");
    QTest::newRow("paragraph-marks-join") << QStringList{QStringLiteral("one^pBeta"), QStringLiteral("one, Beta")}
                                          << QStringLiteral("Beta one, Beta two and Gamma\r");
    QTest::newRow("paragraph-marks-split") << QStringList{QStringLiteral("two and "), QStringLiteral("two^p")}
                                           << QStringLiteral("Beta one\rBeta two\rGamma\r");
    QTest::newRow("classes") << QStringList{QStringLiteral("B^$^$a o"), QStringLiteral("b o"), QStringLiteral("^w^$^$^$^$^$"), QStringLiteral("!")}
                             << QStringLiteral("b one\rBeta two and!\r");
    QTest::newRow("found-text") << QStringList{QStringLiteral("G^?mma"), QStringLiteral("[^&]"), QStringLiteral("one"), QStringLiteral("^&^&")}
                                << QStringLiteral("Beta oneone\rBeta two and [Gamma]\r");
}

// Word's codes work in a .doc as they do in Word, in both boxes.
void TestOffice::characterCodes()
{
    QFETCH(QStringList, pairs);
    QFETCH(QString, textAfter);
    const QString path = copyOf(made(QStringLiteral("plain.doc")));
    {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY(document);
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            QCOMPARE(word.execute(document, pairs.at(i), pairs.at(i + 1)).toInt(), 1);
        word.save(document);
        QVERIFY2(word.errors.isEmpty(), qPrintable(word.errors.join('\n')));
    }
    QCOMPARE(documentText(path), textAfter);
}

void TestOffice::matchOptions_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("textAfter");
    // The same cases as the built-in engine's: a replacement in lower case takes the case of the
    // text found when case is ignored; a word ends at anything but a letter or a digit.
    QTest::newRow("case-follows-found") << "word" << "text" << false << false << 4
                                        << "TEXT Text text text cat-dog cat. cat1 (cat) Cats\r";
    QTest::newRow("case-typed-capital") << "word" << "Text" << false << false << 4
                                        << "Text Text Text Text cat-dog cat. cat1 (cat) Cats\r";
    QTest::newRow("case-matched") << "Word" << "text" << true << false << 1
                                  << "WORD text word wORD cat-dog cat. cat1 (cat) Cats\r";
    QTest::newRow("whole-word") << "cat" << "x" << true << true << 3 << "WORD Word word wORD x-dog x. cat1 (x) Cats\r";
    QTest::newRow("whole-word-folded") << "cats" << "dogs" << false << true << 1
                                       << "WORD Word word wORD cat-dog cat. cat1 (cat) Dogs\r";
}

// 区分大小写 and 全字匹配 in a .doc, as Word means them.
void TestOffice::matchOptions()
{
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(int, count);
    QFETCH(QString, textAfter);
    const QString path = copyOf(made(QStringLiteral("cases.doc")));
    {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY(document);
        QCOMPARE(word.execute(document, find, replacement, 2, matchCase, wholeWord).toInt(), count);
        word.save(document);
        QVERIFY2(word.errors.isEmpty(), qPrintable(word.errors.join('\n')));
    }
    QCOMPARE(documentText(path), textAfter);
}

void TestOffice::trackedChangesRecordTheReplacement()
{
    const QString path = copyOf(made(QStringLiteral("tracked.doc")));
    {
        WordSession word;
        AutomationObject *document = word.open(path);
        QVERIFY(document);
        QCOMPARE(word.execute(document, QStringLiteral("Delta"), QStringLiteral("Kappa")).toInt(), 1);
        word.save(document);
        QVERIFY2(word.errors.isEmpty(), qPrintable(word.errors.join('\n')));
    }
    const QString odf = asFlatOdf(path);
    QVERIFY2(odf.contains(QLatin1String("<text:changed-region")), "the replacement is not a tracked change");
    QVERIFY(odf.contains(QLatin1String("<text:deletion>")) && odf.contains(QLatin1String("<text:insertion>")));
}

// An office that aborts under an open document (made to here: no document of the corpus crashes
// it any more) costs that document only: it fails with its reason and keeps its bytes, the
// office is replaced, and the next document is done.
void TestOffice::crashingDocumentFailsAlone()
{
    const QString crashing = copyOf(made(QStringLiteral("plain.doc")));
    const QString next = copyOf(made(QStringLiteral("plain.doc")));
    const QByteArray crashingBytes = fileBytes(crashing);
    std::shared_ptr<LegacyDocument> document;
    QVERIFY(LegacyDocument::open(crashing, &document));
    const QList<qint64> offices = OfficePool::global().processIds();
    QCOMPARE(offices.size(), 1);
    QCOMPARE(::kill(pid_t(offices.first()), SIGABRT), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processRunning(offices.first()), 10000);
    int count = 0;
    const EngineStatus status = document->execute(QStringLiteral("Beta"), QStringLiteral("Zeta"), matchingCase(),
                                                  ReplaceMode::All, &count);
    QVERIFY(!status);
    // The office is gone before the call: its connection is found broken.
    QVERIFY2(status.code == EngineStatus::OfficeCrashed || status.code == EngineStatus::OfficeFailed,
             qPrintable(status.message()));
    QCOMPARE(status.file, crashing);
    QVERIFY2(status.message().contains(QFileInfo(crashing).fileName()), qPrintable(status.message()));
    QVERIFY(!document->save() || fileBytes(crashing) == crashingBytes);
    document.reset();
    QCOMPARE(fileBytes(crashing), crashingBytes);

    QVERIFY(LegacyDocument::open(next, &document));
    QVERIFY(document->execute(QStringLiteral("Beta"), QStringLiteral("Zeta"), matchingCase(),
                              ReplaceMode::All, &count));
    QCOMPARE(count, 2);
    QVERIFY(document->save());
    document.reset();
    QVERIFY(documentText(next).startsWith(QStringLiteral("Zeta one\rZeta two and Gamma")));
}

// A call that takes longer than the limit costs its office and its document, nothing more.
void TestOffice::hungOfficeIsKilledAndReplaced()
{
    const QString path = copyOf(made(QStringLiteral("plain.doc")));
    std::shared_ptr<LegacyDocument> document;
    QVERIFY(LegacyDocument::open(path, &document));
    const QList<qint64> before = OfficePool::global().processIds();
    QCOMPARE(before.size(), 1);
    OfficePool::global().setJobTimeout(1);
    int count = 0;
    const EngineStatus status = document->execute(QStringLiteral("Beta"), QStringLiteral("Zeta"), matchingCase(),
                                                  ReplaceMode::All, &count);
    OfficePool::global().setJobTimeout(60000);
    QVERIFY(!status);
    QCOMPARE(status.action, EngineStatus::Action::Edit);
    QCOMPARE(status.file, path);
    QVERIFY(status.fileUnchanged);
    QCOMPARE(int(status.code), int(EngineStatus::OfficeTimedOut));
    QVERIFY2(status.fault.contains(QStringLiteral("超时")), qPrintable(status.message()));
    QVERIFY(!processRunning(before.first()));
    QVERIFY(!document->save() || fileBytes(path) == fileBytes(made(QStringLiteral("plain.doc"))));
    document.reset();
    QCOMPARE(fileBytes(path), fileBytes(made(QStringLiteral("plain.doc"))));

    QVERIFY(LegacyDocument::open(path, &document));
    QVERIFY(document->execute(QStringLiteral("Beta"), QStringLiteral("Zeta"), matchingCase(),
                              ReplaceMode::All, &count));
    QCOMPARE(count, 2);
}

// An office that stops answering while it starts (stopped, here as soon as it runs) is killed and
// started once more; when that one freezes too, the document fails naming it, and the next one
// gets a new office.
void TestOffice::frozenOfficeIsRestartedOnce()
{
    OfficePool::global().shutdown();
    const QString path = copyOf(made(QStringLiteral("plain.doc")));
    const QByteArray bytes = fileBytes(path);
    QList<qint64> frozen;
    std::atomic<bool> opening{true};
    QThread *freezer = QThread::create([&] {
        while (opening && frozen.size() < 2) {
            for (qint64 pid : OfficePool::global().processIds()) {
                if (!frozen.contains(pid) && ::kill(pid_t(pid), SIGSTOP) == 0)
                    frozen << pid;
            }
            QThread::usleep(200);
        }
    });
    freezer->start();
    OfficePool::global().setStartTimeout(3000);
    std::shared_ptr<LegacyDocument> document;
    const EngineStatus status = LegacyDocument::open(path, &document);
    opening = false;
    QVERIFY(freezer->wait(10000));
    delete freezer;
    OfficePool::global().setStartTimeout(90000);
    QVERIFY(!document);
    QCOMPARE(int(status.code), int(EngineStatus::OfficeTimedOut));
    QCOMPARE(status.file, path);
    QCOMPARE(frozen.size(), 2);
    QVERIFY2(status.message().contains(QString::number(frozen.last())), qPrintable(status.message()));
    for (qint64 pid : qAsConst(frozen))
        QVERIFY(!processRunning(pid));
    QCOMPARE(fileBytes(path), bytes);

    QVERIFY(LegacyDocument::open(path, &document));
    int count = 0;
    QVERIFY(document->execute(QStringLiteral("Beta"), QStringLiteral("Zeta"), matchingCase(),
                              ReplaceMode::All, &count));
    QCOMPARE(count, 2);
}

// With two offices, two threads each hold one at the same time.
void TestOffice::twoOfficesServeTwoThreads()
{
    OfficePool::global().shutdown();
    OfficePool::global().setSize(2);
    if (OfficePool::global().size() < 2)
        QSKIP("one core only: the pool keeps one office");
    const QString first = copyOf(made(QStringLiteral("plain.doc")));
    const QString second = copyOf(made(QStringLiteral("plain.doc")));
    std::shared_ptr<LegacyDocument> held;
    QVERIFY(LegacyDocument::open(first, &held));
    bool otherOpened = false;
    QThread *other = QThread::create([&] {
        std::shared_ptr<LegacyDocument> document;
        otherOpened = bool(LegacyDocument::open(second, &document));
    });
    other->start();
    QVERIFY(other->wait(120000));
    delete other;
    QVERIFY(otherOpened);
    QCOMPARE(OfficePool::global().processIds().size(), 2);
    held.reset();
    OfficePool::global().shutdown();
    OfficePool::global().setSize(1);
}

void TestOffice::noOfficeOutlivesShutdown()
{
    std::shared_ptr<LegacyDocument> document;
    QVERIFY(LegacyDocument::open(copyOf(made(QStringLiteral("plain.doc"))), &document));
    const QList<qint64> running = ourOfficeProcesses(::getpid());
    QCOMPARE(running.size(), 1);
    document.reset();
    OfficePool::global().shutdown();
    QVERIFY(!processRunning(running.first()));
    QCOMPARE(ourOfficeProcesses(::getpid()), QList<qint64>());
}

void TestOffice::noOfficeOutlivesTheProgram_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("crashes");
    QTest::newRow("done") << QStringLiteral("done") << false;
    QTest::newRow("exit") << QStringLiteral("exit") << false;
    QTest::newRow("killed") << QStringLiteral("kill") << true;
    QTest::newRow("aborted") << QStringLiteral("abort") << true;
}

// However the program ends, its office goes with it: after its .doc work is done, at exit with the
// .doc still open by the exit handler, when killed outright (no clean-up runs at all) by the
// office's parent-death signal. Ending normally, the program leaves nothing of its office in the
// temporary folder (no "lu*.tmp" folder, no pipe).
void TestOffice::noOfficeOutlivesTheProgram()
{
    QFETCH(QString, ending);
    QFETCH(bool, crashes);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELQOR_OFFICE_CHILD_TMPDIR"), temporary.path());
    environment.insert(QStringLiteral("VELQOR_OFFICE_CHILD"), copyOf(made(QStringLiteral("plain.doc"))));
    environment.insert(QStringLiteral("VELQOR_OFFICE_CHILD_ENDING"), ending);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("programChild")});
    QVERIFY(child.waitForStarted(30000));
    const qint64 childPid = child.processId();
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("office pid (\\d+)")).match(output);
    QVERIFY2(match.hasMatch(), qPrintable(output + QString::fromUtf8(child.readAllStandardError())));
    QCOMPARE(child.exitStatus() == QProcess::CrashExit, crashes);
    const qint64 office = match.captured(1).toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(!processRunning(office), 10000);
    QCOMPARE(ourOfficeProcesses(childPid), QList<qint64>());
    // Its private profile goes at exit too (after a crash, the next run clears it).
    const QDir profiles(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                        + QStringLiteral("/velqorword/office-profiles"));
    if (crashes)
        return;
    QCOMPARE(profiles.entryList({QStringLiteral("%1-*").arg(childPid)}, QDir::Dirs), QStringList());
    QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    // LibreOffice makes its pipes in the shared temporary folder whatever TMPDIR says.
    QStringList sockets;
    for (auto it = QRegularExpression(QStringLiteral("office socket (\\S+)")).globalMatch(output); it.hasNext();)
        sockets << it.next().captured(1);
    QVERIFY2(!sockets.isEmpty(), qPrintable(output));
    for (const QString &socket : qAsConst(sockets))
        QVERIFY2(!QFileInfo::exists(socket), qPrintable(socket));
}

// Run by noOfficeOutlivesTheProgram in a process of its own: open a .doc, then end as told
// ("done": the .doc changed and saved, the offices shut down, then a normal exit).
void TestOffice::programChild()
{
    const QString path = qEnvironmentVariable("VELQOR_OFFICE_CHILD");
    if (path.isEmpty())
        QSKIP("only run as the child of noOfficeOutlivesTheProgram");
    // Its own temporary folder from here on: the test's own folders and the office that made the
    // fixtures, before, stay in the usual one.
    qputenv("TMPDIR", qgetenv("VELQOR_OFFICE_CHILD_TMPDIR"));
    auto *document = new std::shared_ptr<LegacyDocument>;  // still open when the program ends
    QVERIFY(LegacyDocument::open(path, document));
    const QList<qint64> offices = OfficePool::global().processIds();
    QCOMPARE(offices.size(), 1);
    printf("office pid %lld\n", offices.first());
    for (const QString &socket : listeningSocketPaths(offices.first()))
        printf("office socket %s\n", qPrintable(socket));
    fflush(stdout);
    const QString ending = qEnvironmentVariable("VELQOR_OFFICE_CHILD_ENDING");
    if (ending == QLatin1String("done")) {
        int count = 0;
        QVERIFY((*document)->execute(QStringLiteral("Beta"), QStringLiteral("Zeta"), matchingCase(),
                                     ReplaceMode::All, &count));
        QVERIFY((*document)->save());
        delete document;
        OfficePool::global().shutdown();
    }
    if (ending == QLatin1String("kill"))
        ::kill(::getpid(), SIGKILL);
    if (ending == QLatin1String("abort"))
        std::abort();
    std::exit(0);
}

QTEST_GUILESS_MAIN(TestOffice)
#include "tst_office.moc"
