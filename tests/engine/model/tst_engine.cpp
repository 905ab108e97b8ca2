// The built-in engine behind "Word.Application", driven through the automation seam as a Word
// session would be, on real documents; LibreOffice reads the results back independently.
#include "automation/automationobject.h"
#include "engine/model/engine.h"
#include "engine/package/package.h"
#include "support/corpus.h"
#include "support/libreoffice.h"
#include "support/zipentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>


namespace {

// What a finished session leaves for the test to check. It holds plain values, so it stays usable
// after the session's objects are gone and can be handed from one thread to another.
struct SessionResult
{
    // Stays false when Documents or Open gives no object, so an early failure reads as a refusal.
    bool opened = false;
    // Descriptions in the order they were raised; the refusal tests look at the first one.
    QStringList exceptions;
};

// Opens `path`, applies each pair as a replace-all (case-sensitive), saves and quits, like a worker.
SessionResult runSession(const QString &path, const QVector<QPair<QString, QString>> &pairs,
                         bool save = true)
{
    SessionResult result;
    AutomationObject app(QStringLiteral("Word.Application"));
    // Connected before the first call so that a failing Open is recorded too. The handler writes
    // to result by reference, which is why result is declared before app and outlives it.
    QObject::connect(&app, &AutomationObject::exception,
                     [&](int, const QString &, const QString &description, const QString &) {
                         result.exceptions << description;
                     });
    app.setProperty("Visible", false);
    AutomationObject *documents = app.querySubObject("Documents");
    // Open answers with a document object or null, and a null pointer turns into false here.
    result.opened = documents && documents->querySubObject("Open(QString)", path);
    for (const auto &pair : pairs) {
        // The chain is fetched anew for each pair. A null link, such as ActiveDocument after a
        // refused Open, ends the loop instead of being called.
        AutomationObject *document = app.querySubObject("ActiveDocument");
        AutomationObject *content = document ? document->querySubObject("Content") : nullptr;
        AutomationObject *find = content ? content->querySubObject("Find") : nullptr;
        if (!find)
            break;
        // The arguments are positional, in the order of Word's Find.Execute: the second turns on
        // case matching, the fourth is MatchWildcards, the tenth is the replacement text and the 2
        // after it asks for replace-all.
        QList<QVariant> args{pair.first, true, false, false, false, false, true, 1, false, pair.second, 2,
                             false, false, false, false};
        // The answer is dropped; a failure arrives through the exception signal instead.
        find->querySubObject("Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)",
                             args);
    }
    if (save) {
        if (AutomationObject *document = app.querySubObject("ActiveDocument"))
            document->querySubObject("Save");
    }
    // The flag decides what Quit does with changes that were not saved. With save false the Save
    // above is skipped as well, so the edits are discarded.
    app.dynamicCall("Quit(bool)", save);
    return result;
}

// A file that cannot be opened reads as empty, the same as an empty file. Comparing two results
// therefore means something only when both files are known to exist, so the tests verify their
// copy first.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the document's settings switch change tracking on.
bool tracksChanges(const QString &docx)
{
    Package package;
    QByteArray settings;
    // The part can be read only once the package is open, so the order matters; a document without
    // word/settings.xml counts as not tracking. The switch is looked for in exactly this spelling.
    return Package::open(docx, &package) && package.readPart(QStringLiteral("word/settings.xml"), &settings)
        && settings.contains("<w:trackRevisions/>");
}

// Reads a document's text in a session of its own and quits without saving, so the file stays as
// it was. An empty result can mean an empty document or a refused one; the optional error tells
// the two apart.
QString mainText(const QString &path, QString *error = nullptr)
{
    AutomationObject app(QStringLiteral("Word.Application"));
    QObject::connect(&app, &AutomationObject::exception,
                     [&](int, const QString &, const QString &description, const QString &) {
                         // A later exception overwrites an earlier one, so the caller gets the
                         // last description.
                         if (error)
                             *error = description;
                     });
    AutomationObject *documents = app.querySubObject("Documents");
    AutomationObject *document = documents ? documents->querySubObject("Open(QString)", path) : nullptr;
    AutomationObject *content = document ? document->querySubObject("Content") : nullptr;
    // The text is copied out before Quit ends the session that the object belongs to.
    const QString text = content ? content->property("Text").toString() : QString();
    app.dynamicCall("Quit(bool)", false);
    return text;
}

// Lists the corpus by name, so runs go through it in the same order. The list is empty when the
// corpus is absent, and callers take that as the sign to skip. Older .doc files do not match the
// filter.
QStringList corpusDocx()
{
    QStringList files;
    const QString dir = corpusDir();
    if (dir.isEmpty())
        return files;
    for (const QFileInfo &info : QDir(dir).entryInfoList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name))
        files << info.absoluteFilePath();
    return files;
}

} // namespace

// Drives complete sessions against copies of corpus documents and judges the engine by the files
// it leaves behind. runSession() edits and saves a copy, mainText() reads a document back through
// the engine, and the originals serve as the reference for bytes, zip entries and LibreOffice's
// text. The corpus files themselves are not edited.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Refused documents are part of these tests; their warnings would only bury the results.
        QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation=false"));
        // Runs once before the tests; the engine has to be registered before the first
        // "Word.Application" object is asked for.
        registerWordEngine();
    }

    void corpusReplaceReadsBackInLibreOffice();
    void corpusWithoutChangeIsUntouched();
    void refusedDocumentsStayAsTheyWere_data();
    void refusedDocumentsStayAsTheyWere();
    void unsupportedOptionRaisesAndChangesNothing();
    void quitWithoutSavingDiscards();
    void sessionsOnTwoThreads();
};

// For every readable corpus document: replace a word that LibreOffice sees exactly where the
// engine does, save, and check that LibreOffice now reads the original text with that word replaced,
// and that every part but the main document kept its compressed bytes.
void TestEngine::corpusReplaceReadsBackInLibreOffice()
{
    const QStringList files = corpusDocx();
    if (files.isEmpty())
        QSKIP("the shared corpus (../shared/corpus beside the checkout) is not there");
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed; ./test.sh installs it");

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Each document is kept twice under the same file name: the copy in orig is the reference and
    // the one in work gets edited. The shared name ties the two, their text exports and the chosen
    // word together.
    QDir(temp.path()).mkpath(QStringLiteral("orig"));
    QDir(temp.path()).mkpath(QStringLiteral("work"));
    QStringList originals;
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        // The engine refuses these; they have their own test.
        QString error;
        // Both conditions are needed: a document that is merely empty raises no error and stays in
        // the test.
        if (mainText(file, &error).isEmpty() && !error.isEmpty())
            continue;
        QVERIFY(QFile::copy(file, temp.path() + QStringLiteral("/orig/") + name));
        QVERIFY(QFile::copy(file, temp.path() + QStringLiteral("/work/") + name));
        originals << temp.path() + QStringLiteral("/orig/") + name;
    }
    QVERIFY(convertWithLibreOffice(originals, QStringLiteral("txt:Text (encoded):UTF8"), temp.path() + QStringLiteral("/orig-txt"),
                                   temp.path() + QStringLiteral("/lo")));

    // Runs of at least four letters of any script, which keeps digits and punctuation out of the
    // search text.
    const QRegularExpression wordPattern(QStringLiteral("\\p{L}{4,}"));
    const QString replacement = QStringLiteral("«VQ»");
    QStringList changed;
    QHash<QString, QString> replacedWord;
    for (const QString &original : originals) {
        const QString name = QFileInfo(original).fileName();
        const QString base = QFileInfo(original).completeBaseName();
        const QString loText = readConvertedText(temp.path() + QStringLiteral("/orig-txt/") + base + QStringLiteral(".txt"));
        const QString ourText = mainText(original);
        // A word that LibreOffice sees exactly as often as the engine does lies only in the main text.
        QString chosen;
        auto it = wordPattern.globalMatch(ourText);
        // Words already compared. Once 41 different words have failed, the remaining matches are
        // skipped and the document is left out.
        QSet<QString> tried;
        while (it.hasNext() && chosen.isEmpty()) {
            const QString word = it.next().captured();
            if (tried.contains(word) || tried.size() > 40)
                continue;
            tried.insert(word);
            // Counts are of substrings on both sides, the way a replace-all without whole-word
            // matching works. A word the engine sees twice but LibreOffice three times, say once
            // more in a header, is passed over. A word that is part of the replacement would blur
            // the comparison afterwards.
            if (ourText.count(word) == loText.count(word) && !replacement.contains(word))
                chosen = word;
        }
        // A document that tracks changes keeps the word beside its replacement, as a deletion and
        // an insertion, and LibreOffice's text export shows both: tst_trackedchanges reads such
        // documents back with the revisions accepted and rejected.
        if (chosen.isEmpty() || tracksChanges(original))
            continue;
        const QString work = temp.path() + QStringLiteral("/work/") + name;
        const SessionResult result = runSession(work, {{chosen, replacement}});
        QVERIFY2(result.opened && result.exceptions.isEmpty(), qPrintable(name + ": " + result.exceptions.join("; ")));
        replacedWord.insert(name, chosen);
        changed << work;

        QString zipError;
        // The compressed bytes are compared as stored, so a part that was unpacked and packed
        // again with the same content can still count as changed.
        const QVector<RawEntry> before = rawEntries(original, &zipError);
        const QVector<RawEntry> after = rawEntries(work, &zipError);
        QVERIFY2(zipError.isEmpty(), qPrintable(zipError));
        QCOMPARE(after.size(), before.size());
        int differing = 0;
        for (int i = 0; i < before.size(); ++i) {
            QCOMPARE(after.at(i).name, before.at(i).name);
            if (after.at(i).compressed != before.at(i).compressed)
                ++differing;
        }
        // Exactly one: zero would mean the edit was not saved, two that another part was
        // rewritten.
        QVERIFY2(differing == 1, qPrintable(name + ": parts other than the main document changed"));
    }
    qInfo("replaced a word in %d of %d readable corpus documents", int(changed.size()), int(originals.size()));
    // Skipped documents must not make the test pass by themselves. With 41 readable documents the
    // limit is 41 / 2 = 20, so at least 21 have to be changed.
    QVERIFY(changed.size() > originals.size() / 2);
    QVERIFY(convertWithLibreOffice(changed, QStringLiteral("txt:Text (encoded):UTF8"), temp.path() + QStringLiteral("/work-txt"),
                                   temp.path() + QStringLiteral("/lo")));

    for (const QString &work : changed) {
        const QString name = QFileInfo(work).fileName();
        const QString base = QFileInfo(work).completeBaseName();
        QString expected = readConvertedText(temp.path() + QStringLiteral("/orig-txt/") + base + QStringLiteral(".txt"));
        // The expectation starts from LibreOffice's own reading of the original, so a lost
        // paragraph or tab shows up as much as a wrong replacement.
        expected.replace(replacedWord.value(name), replacement);
        const QString actual = readConvertedText(temp.path() + QStringLiteral("/work-txt/") + base + QStringLiteral(".txt"));
        QVERIFY2(actual == expected, qPrintable(name + ": LibreOffice reads another text after replacing "
                                                + replacedWord.value(name)));
    }
}

// Saving after a search without a match must not write the file at all. Documents the engine
// refuses pass through here too, and must be left alone just the same.
void TestEngine::corpusWithoutChangeIsUntouched()
{
    const QStringList files = corpusDocx();
    if (files.isEmpty())
        QSKIP("the shared corpus (../shared/corpus beside the checkout) is not there");
    QTemporaryDir temp;
    for (const QString &file : files) {
        const QString copy = temp.path() + QLatin1Char('/') + QFileInfo(file).fileName();
        QVERIFY(QFile::copy(file, copy));
        QFile stamp(copy);
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        // A time far in the past shows a rewrite even if it produced the same bytes. Setting it
        // needs an open file, and the handle is closed before the session starts.
        QVERIFY(stamp.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
        stamp.close();
        runSession(copy, {{QStringLiteral("\u2603no such text\u2603"), QStringLiteral("x")}});
        QCOMPARE(readAll(copy), readAll(file));
        QCOMPARE(QFileInfo(copy).lastModified(), QDateTime::fromSecsSinceEpoch(1000000000));
    }
}

void TestEngine::refusedDocumentsStayAsTheyWere_data()
{
    QTest::addColumn<QString>("file");
    // A piece of the expected refusal text; empty where the wording is not checked.
    QTest::addColumn<QString>("reasonPart");
    QTest::newRow("truncated") << "poi-truncated62886.docx" << QString();
    QTest::newRow("truncated-tika") << "tika-testWORD_truncated.docx" << QString();
    QTest::newRow("password") << "poi-bug53475-password-is-pass.docx" << QStringLiteral("密码");
    QTest::newRow("password-tika") << "tika-testWORD_protected_passtika.docx" << QStringLiteral("密码");
    QTest::newRow("theme-package") << "poi-stress025.docx" << QString();
    QTest::newRow("external-entity") << "poi-ExternalEntityInText.docx" << QString();
    QTest::newRow("signed") << "poi-xmldsign-signed.docx" << QStringLiteral("签名");
    QTest::newRow("signed-tika") << "tika-testWORD_signed.docx" << QStringLiteral("签名");
    QTest::newRow("read-only-protection") << "poi-documentProtection_readonly_no_password.docx"
                                          << QStringLiteral("保护");
    // Word 97-2003 documents are edited through LibreOffice now (tests/office); an encrypted one is
    // still refused.
    QTest::newRow("legacy-doc-encrypted") << "poi-password_password_cryptoapi.doc" << QStringLiteral("密码");
    QTest::newRow("wordperfect") << "tika-testWordPerfect_42.doc" << QString();
}

void TestEngine::refusedDocumentsStayAsTheyWere()
{
    QFETCH(QString, file);
    QFETCH(QString, reasonPart);
    if (corpusDir().isEmpty())
        QSKIP("the shared corpus (../shared/corpus beside the checkout) is not there");
    QTemporaryDir temp;
    const QString source = corpusDir() + QLatin1Char('/') + file;
    if (!QFileInfo::exists(source))
        QSKIP("not in this corpus");
    const QString copy = temp.path() + QLatin1Char('/') + file;
    QVERIFY(QFile::copy(source, copy));
    // The session goes on to replace, save and quit after the refusal, so these later steps are
    // shown to leave the file alone too.
    const SessionResult result = runSession(copy, {{QStringLiteral("the"), QStringLiteral("THE")}});
    QVERIFY(!result.opened);
    QVERIFY(!result.exceptions.isEmpty());
    // The message may name the file by its bare name or by its full path.
    QVERIFY2(result.exceptions.first().contains(file) || result.exceptions.first().contains(copy),
             qPrintable(result.exceptions.first()));
    if (!reasonPart.isEmpty())
        QVERIFY2(result.exceptions.first().contains(reasonPart), qPrintable(result.exceptions.first()));
    QCOMPARE(readAll(copy), readAll(source));
    // The copy must be the single file left: hidden files are counted, so a forgotten lock or
    // temporary file fails here.
    QCOMPARE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestEngine::unsupportedOptionRaisesAndChangesNothing()
{
    if (corpusDir().isEmpty())
        QSKIP("the shared corpus (../shared/corpus beside the checkout) is not there");
    QTemporaryDir temp;
    const QString copy = temp.path() + QStringLiteral("/doc.docx");
    QVERIFY(QFile::copy(corpusDir() + QStringLiteral("/docx4j-HelloWordOnline.docx"), copy));
    const QByteArray before = readAll(copy);
    AutomationObject app(QStringLiteral("Word.Application"));
    QStringList exceptions;
    connect(&app, &AutomationObject::exception,
            [&](int, const QString &, const QString &description, const QString &) { exceptions << description; });
    AutomationObject *document = app.querySubObject("Documents")->querySubObject("Open(QString)", copy);
    QVERIFY(document);
    AutomationObject *find = document->querySubObject("Content")->querySubObject("Find");
    // Same positions as in runSession(), with the fourth argument, MatchWildcards, switched on.
    QList<QVariant> wildcards{QStringLiteral("Hello"), true, false, true, false, false, true, 1, false,
                              QStringLiteral("Bye"), 2, false, false, false, false};
    // A failed call answers with an invalid QVariant, which is different from a valid 0 for
    // "nothing found".
    QVERIFY(!find->dynamicCall("Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)",
                               wildcards)
                 .isValid());
    QCOMPARE(exceptions.size(), 1);
    QVERIFY(exceptions.first().contains(QStringLiteral("MatchWildcards")));
    // The document must not count as changed, so the Quit(true) below has nothing to write.
    QCOMPARE(document->property("Saved"), QVariant(true));
    app.dynamicCall("Quit(bool)", true);
    QCOMPARE(readAll(copy), before);
}

void TestEngine::quitWithoutSavingDiscards()
{
    if (corpusDir().isEmpty())
        QSKIP("the shared corpus (../shared/corpus beside the checkout) is not there");
    QTemporaryDir temp;
    const QString copy = temp.path() + QStringLiteral("/doc.docx");
    QVERIFY(QFile::copy(corpusDir() + QStringLiteral("/docx4j-HelloWordOnline.docx"), copy));
    const QByteArray before = readAll(copy);
    const QString text = mainText(copy);
    QVERIFY(!text.isEmpty());
    // The first word of the text. Without a space indexOf() gives -1, and left(-1) is the whole
    // string.
    const QString word = text.left(text.indexOf(QLatin1Char(' ')));
    const SessionResult result = runSession(copy, {{word, QStringLiteral("X")}}, false);
    QVERIFY(result.opened);
    QCOMPARE(readAll(copy), before);
}

// Each worker runs its own session on its own thread; nothing is shared between them.
void TestEngine::sessionsOnTwoThreads()
{
    if (corpusDir().isEmpty())
        QSKIP("the shared corpus (../shared/corpus beside the checkout) is not there");
    QTemporaryDir temp;
    const QStringList sources{QStringLiteral("oxpt-HC048-Excerpt.docx"), QStringLiteral("oxsdk-A4.docx")};
    QStringList copies;
    QStringList words;
    for (const QString &source : sources) {
        const QString copy = temp.path() + QLatin1Char('/') + source;
        QVERIFY(QFile::copy(corpusDir() + QLatin1Char('/') + source, copy));
        copies << copy;
        const QString text = mainText(copy);
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\p{L}{5,}")).match(text);
        QVERIFY(match.hasMatch());
        words << match.captured();
    }
    // Sized before the threads start, so that each one writes to an element of its own and the
    // vector does not grow meanwhile.
    QVector<SessionResult> results(2);
    // Standard threads: their join orders the results for ThreadSanitizer too (QThread::wait
    // waits on a condition inside Qt, which it cannot see).
    std::thread first([&] { results[0] = runSession(copies[0], {{words[0], QStringLiteral("甲")}}); });
    // The two threads use different replacement characters, so an edit that landed in the wrong
    // document would be noticed below.
    std::thread second([&] { results[1] = runSession(copies[1], {{words[1], QStringLiteral("乙")}}); });
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i) {
        QVERIFY(results[i].opened);
        QVERIFY2(results[i].exceptions.isEmpty(), qPrintable(results[i].exceptions.join("; ")));
        const QString after = mainText(copies[i]);
        // The word must be gone completely: the session replaced each occurrence, not just the
        // first.
        QVERIFY(!after.contains(words[i]));
        QVERIFY(after.contains(i == 0 ? QStringLiteral("甲") : QStringLiteral("乙")));
    }
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
