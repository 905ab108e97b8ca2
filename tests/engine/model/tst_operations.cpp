// Word's further operations on the built-in engine: new documents, undo and redo, tables,
// pictures, printing, and every further chain of WordAutomation run against it.
#include "automation/automationobject.h"
#include "engine/model/engine.h"
#include "engine/package/package.h"
#include "word/wordautomation.h"

#include "support/corpus.h"
#include "support/docxfixture.h"
#include "support/libreoffice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace {

// The relationship type of transitional documents. Strict ones use another address, and
// addPicture() picks between the two.
const char imageRelationship[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// One session with the engine, through the seam as a client sees it, keeping what it raised.
class Session
{
public:
    Session() : app(new AutomationObject(QStringLiteral("Word.Application")))
    {
        // The handler holds this, so a Session has to stay where it was built. It is connected
        // before a call can fail, and adds to both lists at once, keeping errors and codes in
        // step.
        QObject::connect(app.get(), &AutomationSignals::exception,
                         [this](int code, const QString &, const QString &description, const QString &) {
                             errors << description;
                             codes << code;
                         });
    }

    AutomationObject *documents() { return app->querySubObject("Documents"); }
    AutomationObject *active() { return app->querySubObject("ActiveDocument"); }
    // Null when the file is refused; the reason is then in errors.
    AutomationObject *open(const QString &path) { return documents()->querySubObject("Open(QString)", path); }
    // Takes a null document and answers with an empty text, so a failed open can be passed
    // straight in.
    QString text(AutomationObject *document)
    {
        AutomationObject *content = document ? document->querySubObject("Content") : nullptr;
        return content ? content->property("Text").toString() : QString();
    }
    // A case-sensitive replace-all over the whole content. Execute answers with the number of
    // replacements, so true means at least one and false means the text was not found. The
    // document must not be null.
    bool replaceAll(AutomationObject *document, const QString &find, const QString &replacement)
    {
        AutomationObject *finder = document->querySubObject("Content")->querySubObject("Find");
        QList<QVariant> args{find, true, false, false, false, false, true, 1, false, replacement, 2,
                             false, false, false, false};
        return finder->dynamicCall("Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)",
                                  args)
            .toBool();
    }
    // The failures raised since the last call.
    QStringList takeErrors()
    {
        // Cleared along with the texts so that the two lists keep matching. A test that wants the
        // codes reads them before calling this.
        codes.clear();
        return std::exchange(errors, QStringList());
    }

    // Owns the application object. The pointers that the helpers hand out come from its queries
    // and are not deleted by the tests.
    std::unique_ptr<AutomationObject> app;
    QStringList errors;
    QList<int> codes;
};

// Builds the path without checking that the file or the corpus exists; that is left to the caller
// or to copyOfCorpus().
QString corpusFile(const QString &name)
{
    return QDir(corpusDir()).filePath(name);
}

// QFile::copy refuses to overwrite, hence the removal first. It also carries the source's
// permissions over, so a read-only corpus would give copies that cannot be saved; the copy is made
// writable for its owner.
bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// Empty when the package does not open or has no such part, so a test for contents fails rather
// than stops.
QByteArray part(const QString &docx, const QString &name)
{
    Package package;
    QByteArray bytes;
    if (Package::open(docx, &package))
        package.readPart(name, &bytes);
    return bytes;
}

// Asks the package for the main part's name instead of assuming word/document.xml, because one of
// the corpus documents used here has it under another name.
QByteArray mainPart(const QString &docx)
{
    Package package;
    QByteArray bytes;
    if (Package::open(docx, &package))
        package.readPart(package.mainPartName(), &bytes);
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a picture with known pixel size and resolution, from which the tests work out its size on
// the page. GIF takes a path of its own and ignores dpi; the other formats are painted and saved
// by Qt.
bool writePicture(const QString &path, int width, int height, int dpi, const char *format)
{
    if (qstrcmp(format, "GIF") == 0) {
        // Qt reads GIF but does not write it: a one-pixel image on a screen of the size asked.
        QByteArray gif("GIF89a\0\0\0\0\x80\0\0\xff\xff\xff\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35);
        // Width and height are stored low byte first. A width of 300 would become 0x2C and 0x01,
        // as 300 = 1 x 256 + 44.
        gif[6] = char(width & 0xff);
        gif[7] = char(width >> 8);
        gif[8] = char(height & 0xff);
        gif[9] = char(height >> 8);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    // QImage keeps the resolution in dots per metre: 96 / 0.0254 is 3779.5, rounded to 3780, and
    // 300 dpi becomes 11811. The rounding means that a reader gets back a value very near the dpi
    // asked, not exactly it.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image.save(path, format);
}

// Converts every file in one LibreOffice run (each start costs seconds); the converted files
// An ODT's content part, as LibreOffice wrote it.
QByteArray odtContent(const QString &odt)
{
    QProcess unzip;
    // With -p, unzip writes the entry to standard output, so nothing is unpacked to disk. If that
    // fails the result is empty, and the table count taken from it is 0.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), odt, QStringLiteral("content.xml")});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

QStringList zipNames(const QString &zip)
{
    QProcess unzip;
    // -Z1 lists one entry name per line; the empty piece after the last line break is dropped.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    unzip.waitForFinished(30000);
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Tables LibreOffice puts in the body of an ODT, not counting those inside another table or
// inside a frame (text boxes and the like).
int topLevelOdtTables(const QByteArray &content)
{
    QXmlStreamReader xml(content);
    int tables = 0;
    // Depths rather than flags, since tables and frames can nest. A table in a table's cell takes
    // the depth from 1 to 2 and is not counted; after both end tags the depth is 0 again and the
    // next table counts.
    int depthInTable = 0;
    int depthInFrame = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // Names are compared with their prefixes as text, which relies on LibreOffice writing
        // table: and draw:. Malformed XML ends the loop too, because atEnd() turns true on an
        // error.
        const QStringRef name = xml.qualifiedName();
        if (xml.isStartElement()) {
            if (name == QLatin1String("table:table")) {
                if (depthInTable == 0 && depthInFrame == 0)
                    ++tables;
                ++depthInTable;
            } else if (name == QLatin1String("draw:frame")) {
                ++depthInFrame;
            }
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("table:table"))
                --depthInTable;
            else if (name == QLatin1String("draw:frame"))
                --depthInFrame;
        }
    }
    return tables;
}

int pdfPages(const QString &pdf)
{
    // The lookahead keeps out the page tree's own "/Type /Pages" nodes, so that a three-page file
    // gives 3 and not 4 or more.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    const QByteArray data = fileBytes(pdf);
    // Latin-1 maps each byte to one character, so the binary stretches of the PDF survive the
    // conversion and cannot upset the search.
    const QString bytes = QString::fromLatin1(data.constData(), data.size());
    int count = 0;
    for (auto it = page.globalMatch(bytes); it.hasNext(); it.next())
        ++count;
    return count;
}

// Decides whether tests that need LibreOffice's reading or its PDF output run or are skipped.
bool hasOffice()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

// Takes the lp command as the sign of a print system. Tests use it both to skip and to predict
// whether printing fails.
bool hasPrintSystem()
{
    return !QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty();
}

} // namespace

// Runs the engine's wider set of operations and checks them from several sides. Most tests open a
// Session on a fixture or a corpus copy, act through the same calls a client makes, and then read
// the saved package or compare with what LibreOffice makes of it. Refusal tests expect one error
// and an unchanged folder. The last test goes through WordAutomation instead, one long chain in
// which later steps build on earlier ones.
class TestOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void newDocumentSavedAndReopened();
    void saveAsRefused_data();
    void saveAsRefused();
    void activateAndItem();
    void pipeRefusedAtOnce_data();
    void pipeRefusedAtOnce();

    void undoTwiceRedoOnce();
    void undoRestoresSavedBytes();

    void tableCountMatchesLibreOffice();
    void tableOfCorpusDocument();
    void mergedAndIrregularCells();
    void cellTextUnderItsAncestors();

    void addPicture_data();
    void addPicture();
    void addPictureRefused_data();
    void addPictureRefused();
    void picturesShownByLibreOffice();

    void printRefusedWithoutPrintSystem();
    void printPagesToFile();
    void printOutRefusals_data();
    void printOutRefusals();

    void membersWordDoesNotHave_data();
    void membersWordDoesNotHave();
    void wordAutomationChains();

private:
    QString copyOfCorpus(const QString &name);
    // One folder for the whole run, so files put here need names that differ between tests and
    // rows.
    QTemporaryDir tmp;
};

void TestOperations::initTestCase()
{
    // The failures are checked where they happen; the seam's log of them is noise here.
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation.warning=false"));
    // Has to come before the first Session, whose constructor asks for "Word.Application".
    registerWordEngine();
    QVERIFY(tmp.isValid());
}

// Gives a test its own writable copy, or an empty path when the corpus is missing or the copy
// fails; the tests skip on an empty path.
QString TestOperations::copyOfCorpus(const QString &name)
{
    if (corpusDir().isEmpty())
        return QString();
    // Several tests use the same document, so the copies are numbered: c1-name, c2-name and so on.
    // That also keeps the names apart when LibreOffice converts several copies into one folder.
    static int n = 0;
    const QString path = tmp.filePath(QStringLiteral("c%1-%2").arg(++n).arg(name));
    return copyFile(corpusFile(name), path) ? path : QString();
}

void TestOperations::newDocumentSavedAndReopened()
{
    // No extension on purpose: SaveAs has to add .docx itself. The folder is made first, since
    // saving into a missing one is refused.
    const QString target = tmp.filePath(QStringLiteral("新建/报告"));
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    const QString picture = tmp.filePath(QStringLiteral("new.png"));
    QVERIFY(writePicture(picture, 30, 20, 96, "PNG"));
    {
        Session s;
        AutomationObject *document = s.documents()->querySubObject("Add");
        QVERIFY(document);
        QCOMPARE(document->property("Name").toString(), QStringLiteral("文档1"));
        // Without a file there is no path yet, so the full name is the same as the name.
        QCOMPARE(s.active()->property("FullName").toString(), QStringLiteral("文档1"));
        // A new document holds one empty paragraph, which reads as a single paragraph mark.
        QCOMPARE(s.text(document), QStringLiteral("\r"));
        QCOMPARE(s.documents()->property("Count").toInt(), 1);
        // Unchanged, it needs no file; changed, saving in place has nowhere to go until SaveAs.
        document->dynamicCall("Save");
        QVERIFY(s.takeErrors().isEmpty());
        // Inserting a picture is enough to make the document count as changed.
        s.app->querySubObject("Selection")->querySubObject("InlineShapes")->dynamicCall("AddPicture(QString)", picture);
        QCOMPARE(document->property("Saved").toBool(), false);
        document->dynamicCall("Save");
        // The refusal has to point the user to "另存为", as a document without a path cannot be saved
        // in place.
        QVERIFY2(s.takeErrors().value(0).contains(QStringLiteral("另存为")), "a new document was saved nowhere");
        document->dynamicCall("SaveAs(QString)", target);
        QVERIFY2(s.takeErrors().isEmpty(), "SaveAs failed");
        QCOMPARE(document->property("Saved").toBool(), true);
        QCOMPARE(document->property("FullName").toString(), target + QStringLiteral(".docx"));
        QCOMPARE(document->property("Name").toString(), QStringLiteral("报告.docx"));
        // The counter goes on although the first document now has a file name: the second is 文档2,
        // not 文档1 again.
        QCOMPARE(s.documents()->querySubObject("Add")->property("Name").toString(), QStringLiteral("文档2"));
    }
    // A new session, started after the first has been destroyed, so the result is read from disk
    // and not from memory.
    Session s;
    AutomationObject *reopened = s.open(target + QStringLiteral(".docx"));
    QVERIFY2(reopened, qPrintable(s.errors.join('\n')));
    QCOMPARE(s.text(reopened), QStringLiteral("\r"));
    QCOMPARE(reopened->querySubObject("Tables")->property("Count").toInt(), 0);
    // The picture does not show in the text, so the saved main part is searched for it.
    QVERIFY(mainPart(target + QStringLiteral(".docx")).contains("<w:drawing>"));
}

void TestOperations::saveAsRefused_data()
{
    // Arguments for SaveAs in Word's order; the first is a name relative to the test's folder,
    // which saveAsRefused() completes.
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("message");
    // The message repeats the number that was asked for, so the row can check that the format is
    // the reason.
    QTest::newRow("doc-format") << QVariantList{QStringLiteral("a.doc"), 0} << QStringLiteral("FileFormat=0");
    QTest::newRow("pdf-format") << QVariantList{QStringLiteral("a.pdf"), 17} << QStringLiteral("FileFormat=17");
    QTest::newRow("password") << QVariantList{QStringLiteral("a.docx"), 16, false, QStringLiteral("secret")}
                              << QStringLiteral("密码");
    // The target is the file that the same session has open as another document.
    QTest::newRow("open-elsewhere") << QVariantList{QStringLiteral("open.docx")} << QStringLiteral("另一个文档");
    QTest::newRow("no-folder") << QVariantList{QStringLiteral("missing/a.docx")} << QStringLiteral("不存在");
}

void TestOperations::saveAsRefused()
{
    QFETCH(QVariantList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(DocxFixture::write(dir.filePath(QStringLiteral("open.docx"))));
    const QByteArray before = fileBytes(dir.filePath(QStringLiteral("open.docx")));
    // Two documents are open in the session: the one on disk, and a new one that is to be saved.
    Session s;
    QVERIFY(s.open(dir.filePath(QStringLiteral("open.docx"))));
    AutomationObject *document = s.documents()->querySubObject("Add");
    args[0] = dir.filePath(args[0].toString());
    QList<QVariant> list = args;
    // The prototype names four types while the rows give one, two or four values. Whatever the
    // number, the refusal must be the one the row expects.
    document->dynamicCall("SaveAs(QString,int,bool,QString)", list);
    const QStringList errors = s.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(message), qPrintable(errors.first()));
    // A refused SaveAs leaves the document without a file, under the name it had.
    QCOMPARE(document->property("FullName").toString(), QStringLiteral("文档1"));
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("open.docx"))), before);
    // Nothing else may be in the folder, neither the target nor a half-written temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("open.docx")});
}

void TestOperations::activateAndItem()
{
    QTemporaryDir dir;
    QVERIFY(DocxFixture::write(dir.filePath(QStringLiteral("a.docx")), {{QStringLiteral("word/document.xml"),
                                   DocxFixture::document(DocxFixture::paragraph(QStringLiteral("甲")))}}));
    QVERIFY(DocxFixture::write(dir.filePath(QStringLiteral("b.docx")), {{QStringLiteral("word/document.xml"),
                                   DocxFixture::document(DocxFixture::paragraph(QStringLiteral("乙")))}}));
    Session s;
    QVERIFY(s.open(dir.filePath(QStringLiteral("a.docx"))));
    QVERIFY(s.open(dir.filePath(QStringLiteral("b.docx"))));
    // The document opened last is the active one.
    QCOMPARE(s.text(s.active()), QStringLiteral("乙\r"));
    // Items count from 1 in the order of opening, so item 1 is a.docx.
    s.documents()->querySubObject("Item(int)", 1)->dynamicCall("Activate");
    QCOMPARE(s.text(s.active()), QStringLiteral("甲\r"));
    // Activate on the object the query gave, as activateDocument(doc) asks it.
    AutomationObject *second = s.documents()->querySubObject("Item(int)", 2);
    // Called as a query although no object is wanted from it; the call must take effect all the
    // same.
    second->querySubObject("Activate");
    QCOMPARE(s.active()->property("Name").toString(), QStringLiteral("b.docx"));
    QVERIFY(s.takeErrors().isEmpty());
    // Closing the active one leaves the other one active; an item past the end is Word's error.
    second->querySubObject("Close");
    QCOMPARE(s.documents()->property("Count").toInt(), 1);
    QCOMPARE(s.active()->property("Name").toString(), QStringLiteral("a.docx"));
    // One document is left, so index 2 is past the end: the answer is null and one error is
    // raised.
    QVERIFY(!s.documents()->querySubObject("Item(int)", 2));
    QCOMPARE(s.takeErrors().size(), 1);
    // The object still exists after its document was closed. Using it must raise an error instead
    // of reaching another document.
    second->dynamicCall("Activate");
    QVERIFY2(s.takeErrors().value(0).contains(QStringLiteral("已关闭")), "a closed document cannot be activated");
}

void TestOperations::pipeRefusedAtOnce_data()
{
    QTest::addColumn<QString>("name");
    // One row for each of the two extensions, since the kind of file is told by reading and not by
    // the name alone.
    QTest::newRow("docx") << QStringLiteral("pipe.docx");
    QTest::newRow("doc") << QStringLiteral("pipe.doc");
}

// Telling a Word 97-2003 file from a .docx reads the file: a named pipe, read before anything asked
// what kind of file it is, held its worker for ever. Opening it fails at once, whatever its name.
void TestOperations::pipeRefusedAtOnce()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Opened on another thread so that a blocked read can be timed out. The session is created
    // there too and does not cross threads.
    auto opening = std::async(std::launch::async, [path] {
        Session s;
        const bool opened = s.open(path) != nullptr;
        return std::make_pair(opened, s.takeErrors());
    });
    if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the blocked reader go before failing, so the test program can end.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK this open fails at once if nobody is reading, instead of blocking as
        // well. Opening and closing the write end gives a waiting reader its end of file. This
        // matters because the future from std::async waits for its thread when destroyed, so
        // leaving the function would otherwise hang.
        if (writer >= 0)
            ::close(writer);
        QFAIL("opening a named pipe blocked");
    }
    const auto [opened, errors] = opening.get();
    QVERIFY(!opened);
    // One error, not a chain of them from the same refusal.
    QCOMPARE(errors.size(), 1);
}

void TestOperations::undoTwiceRedoOnce()
{
    const QString path = copyOfCorpus(QStringLiteral("pydocx-blk-paras-and-tables.docx"));
    if (path.isEmpty())
        QSKIP("the corpus (../shared/corpus) is not there");
    Session s;
    AutomationObject *document = s.open(path);
    QVERIFY(document);
    const QString original = s.text(document);
    // Makes sure that the words replaced below are there, so a later failure is about undo and not
    // about the document.
    QVERIFY(original.contains(QStringLiteral("Lorem ipsum")));
    QVERIFY(s.replaceAll(document, QStringLiteral("Lorem"), QStringLiteral("甲乙")));
    // The text after one step and after two is kept, so each undo and redo can be checked against
    // an exact state.
    const QString once = s.text(document);
    // A replace-all that finds nothing is no step of its own.
    QVERIFY(!s.replaceAll(document, QStringLiteral("nowhere to be found"), QStringLiteral("x")));
    // The emoji lies outside the basic plane and takes two UTF-16 units, so positions counted in
    // characters and in units would drift apart here.
    QVERIFY(s.replaceAll(document, QStringLiteral("Donec"), QStringLiteral("😀")));
    const QString twice = s.text(document);
    QVERIFY(once != original && twice != once);

    // Two steps back reach the original only if the search without a match left no step of its
    // own; otherwise this would stop at once.
    QCOMPARE(document->dynamicCall("Undo(int)", 2).toBool(), true);
    QCOMPARE(s.text(document), original);
    QCOMPARE(document->dynamicCall("Redo(int)", 1).toBool(), true);
    QCOMPARE(s.text(document), once);
    // Without an argument Redo takes one step.
    QCOMPARE(document->dynamicCall("Redo").toBool(), true);
    QCOMPARE(s.text(document), twice);
    // More steps than there are: what there is is undone, and Word answers false.
    QCOMPARE(document->dynamicCall("Undo(int)", 5).toBool(), false);
    QCOMPARE(s.text(document), original);
    // Zero steps succeed and change nothing, although there are two that could be redone.
    QCOMPARE(document->dynamicCall("Redo(int)", 0).toBool(), true);
    QCOMPARE(s.text(document), original);
    // A new edit drops what could have been redone.
    QVERIFY(s.replaceAll(document, QStringLiteral("semper"), QStringLiteral("S")));
    QCOMPARE(document->dynamicCall("Redo(int)", 1).toBool(), false);
    QVERIFY(s.takeErrors().isEmpty());
    // A count that is no number is an error, unlike a count that is too large, which merely
    // answers false.
    document->dynamicCall("Undo(QString)", QStringLiteral("twice"));
    QCOMPARE(s.takeErrors().size(), 1);
}

void TestOperations::undoRestoresSavedBytes()
{
    const QString path = copyOfCorpus(QStringLiteral("oxpt-HC001-5DayTourPlanTemplate.docx"));
    if (path.isEmpty())
        QSKIP("the corpus (../shared/corpus) is not there");
    // The comparison is of the main part's bytes, not of the whole file.
    const QByteArray before = mainPart(path);
    const QString picture = tmp.filePath(QStringLiteral("undo.png"));
    QVERIFY(writePicture(picture, 20, 10, 96, "PNG"));
    {
        Session s;
        AutomationObject *document = s.open(path);
        QVERIFY(document);
        QVERIFY(s.replaceAll(document, QStringLiteral("目的地"), QStringLiteral("去处")));
        s.app->querySubObject("Selection")->querySubObject("InlineShapes")->dynamicCall("AddPicture(QString)", picture);
        // This edits the result of the first replacement, so the steps depend on one another and
        // come out right only if undone in reverse order. With the picture between them there are
        // three steps, which is the number used below.
        QVERIFY(s.replaceAll(document, QStringLiteral("去处"), QStringLiteral("目的")));
        QVERIFY(s.takeErrors().isEmpty());
        const QString edited = s.text(document);
        // Walking back over the picture and forward again gives the same document.
        QVERIFY(document->dynamicCall("Undo(int)", 3).toBool());
        QVERIFY(document->dynamicCall("Redo(int)", 3).toBool());
        QCOMPARE(s.text(document), edited);
        QVERIFY(document->dynamicCall("Undo(int)", 3).toBool());
        // Undoing to the start still counts as a change, so the Save really writes and the bytes
        // compared come from a written file.
        QCOMPARE(document->property("Saved").toBool(), false);
        document->dynamicCall("Save");
        QVERIFY(s.takeErrors().isEmpty());
    }
    // Taken back, the edits leave the main part exactly as it was.
    QCOMPARE(mainPart(path), before);
}

void TestOperations::tableCountMatchesLibreOffice()
{
    if (corpusDir().isEmpty())
        QSKIP("the corpus (../shared/corpus) is not there");
    if (!hasOffice())
        QSKIP("LibreOffice (soffice) is not installed");
    // Documents with tables nested in cells, in text boxes, in content controls, and none at all.
    const QStringList names = {
        QStringLiteral("pydocx-blk-paras-and-tables.docx"), QStringLiteral("dxt-table-in-table-corruption.docx"),
        QStringLiteral("d2p-240-DOP-1013A Lay Down Tubulars.docx"), QStringLiteral("tika-017097.docx"),
        QStringLiteral("docling-docx_rich_cells.docx"), QStringLiteral("oxpt-HC031-Complicated-Document.docx"),
        QStringLiteral("unstr-teams_chat.docx"), QStringLiteral("mammoth-empty.docx"),
        QStringLiteral("oxsdk-Strict01.docx"), QStringLiteral("d2p-libreoffice_conversion.docx"),
    };
    QTemporaryDir out;
    QStringList files;
    for (const QString &name : names)
        files << corpusFile(name);
    // The whole list is converted in one run, and the results are then found by base name.
    QVERIFY(convertWithLibreOffice(files, QStringLiteral("odt"), out.path()));
    Session s;
    for (const QString &name : names) {
        const QString odt = out.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".odt"));
        QVERIFY2(QFileInfo::exists(odt), qPrintable(name));
        // This opens the corpus file itself and not a copy; reading a count changes nothing, and
        // Close(false) below ends it without saving.
        AutomationObject *document = s.open(corpusFile(name));
        QVERIFY2(document, qPrintable(name));
        const int count = document->querySubObject("Tables")->property("Count").toInt();
        // Both sides count top-level tables: one within a cell or a text box is left out.
        QVERIFY2(count == topLevelOdtTables(odtContent(odt)),
                 qPrintable(QStringLiteral("%1: %2 tables, LibreOffice sees %3")
                                .arg(name)
                                .arg(count)
                                .arg(topLevelOdtTables(odtContent(odt)))));
        // Closed inside the loop so that the documents do not pile up in the session.
        document->dynamicCall("Close(bool)", false);
    }
    QVERIFY(s.takeErrors().isEmpty());
}

void TestOperations::tableOfCorpusDocument()
{
    const QString path = copyOfCorpus(QStringLiteral("pydocx-blk-paras-and-tables.docx"));
    if (path.isEmpty())
        QSKIP("the corpus (../shared/corpus) is not there");
    Session s;
    AutomationObject *tables = s.open(path)->querySubObject("Tables");
    QCOMPARE(tables->property("Count").toInt(), 3);

    AutomationObject *first = tables->querySubObject("Item(int)", 1);
    QCOMPARE(first->querySubObject("Rows")->property("Count").toInt(), 2);
    QCOMPARE(first->querySubObject("Columns")->property("Count").toInt(), 2);
    // An empty cell still holds its end mark, a paragraph mark followed by \a.
    QCOMPARE(first->querySubObject("Cell(int,int)", 2, 2)->querySubObject("Range")->property("Text").toString(),
             QStringLiteral("\r\a"));

    // The second holds a table in its only cell: Word marks each nested cell and row end.
    AutomationObject *second = tables->querySubObject("Item(int)", 2);
    QCOMPARE(second->querySubObject("Rows")->property("Count").toInt(), 1);
    QCOMPARE(second->querySubObject("Columns")->property("Count").toInt(), 1);
    AutomationObject *cell = second->querySubObject("Cell(int,int)", 1, 1);
    // The first "\r\a" after Table ends the nested cell and the second ends its row; Between is
    // followed by the same pair for the next nested table. The last one ends the outer cell.
    QCOMPARE(cell->querySubObject("Range")->property("Text").toString(),
             QStringLiteral("Text before\rTable\r\a\r\aBetween\r\a\r\aText after\r\a"));
    QCOMPARE(cell->property("RowIndex").toInt(), 1);
    QVERIFY(s.takeErrors().isEmpty());

    // The text follows the document's edits.
    QVERIFY(s.replaceAll(s.active(), QStringLiteral("Between"), QStringLiteral("之间")));
    // The cell object was fetched before the edit, and its text is read afresh rather than
    // remembered.
    QCOMPARE(cell->querySubObject("Range")->property("Text").toString(),
             QStringLiteral("Text before\rTable\r\a\r\a之间\r\a\r\aText after\r\a"));

    // There are three tables counted from 1, so 0, 4 and -1 lie just outside on both sides.
    for (int index : {0, 4, -1})
        QVERIFY(!tables->querySubObject("Item(int)", index));
    QVERIFY(!second->querySubObject("Cell(int,int)", 1, 2));
    QVERIFY(!second->querySubObject("Cell(int,int)", 2, 1));
    const QStringList errors = s.takeErrors();
    // Three bad table numbers and two bad cell positions, one error for each.
    QCOMPARE(errors.size(), 5);
    QVERIFY2(errors.first().contains(QStringLiteral("集合所要求的成员不存在")), qPrintable(errors.first()));
}

// A cell is read where it stands: under the prefixes and the xml:space its ancestors declare.
void TestOperations::cellTextUnderItsAncestors()
{
    // The main namespace is bound to x instead of w, and v to a foreign one. A reader that goes by
    // the prefix w finds no cell at all, and one that goes by the local name t picks up "hidden".
    // The xml:space stands on the table, so the spaces around "two" survive only if it is
    // inherited.
    const QByteArray main =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<x:document xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><x:body>"
        "<x:tbl xml:space=\"preserve\" xmlns:v=\"urn:other\"><x:tr><x:tc>"
        "<x:p><x:r><x:t>  two  </x:t></x:r><x:r><v:t>hidden</v:t><x:t>end</x:t></x:r></x:p>"
        "</x:tc></x:tr></x:tbl><x:p/></x:body></x:document>";
    const QString path = tmp.filePath(QStringLiteral("prefixes.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"), main}}));
    Session s;
    AutomationObject *table = s.open(path)->querySubObject("Tables")->querySubObject("Item(int)", 1);
    QVERIFY(table);
    QCOMPARE(table->querySubObject("Cell(int,int)", 1, 1)->querySubObject("Range")->property("Text").toString(),
             QStringLiteral("  two  end\r\a"));
    QVERIFY(s.takeErrors().isEmpty());
}

void TestOperations::mergedAndIrregularCells()
{
    // Row 1: a cell merged down over row 2, a cell spanning two grid columns. Row 2: the merged
    // cell's lower part, then two cells. Row 3 has a single cell inside a content control.
    auto cell = [&](const char *text, const QByteArray &properties = QByteArray()) {
        // Builds one cell with optional properties, which have to come before the paragraph in a
        // w:tc.
        QByteArray out = "<w:tc>" + properties + "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p></w:tc>";
        return out;
    };
    const QByteArray body =
        "<w:p><w:r><w:t>before</w:t></w:r></w:p>"
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
        "<w:tr>" + cell("A", "<w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>")
        + cell("B", "<w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>") + "</w:tr>"
        "<w:tr>" + cell("", "<w:tcPr><w:vMerge/></w:tcPr>") + cell("C") + cell("D") + "</w:tr>"
        "<w:sdt><w:sdtContent><w:tr>" + cell("E") + "</w:tr></w:sdtContent></w:sdt>"
        "</w:tbl>"
        "<w:p/>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t><w:tab/><w:t>y</w:t><w:br/><w:t>z</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>second</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>";
    const QString path = tmp.filePath(QStringLiteral("merged.docx"));
    QVERIFY(DocxFixture::write(path, {{QStringLiteral("word/document.xml"), DocxFixture::document(body)}}));
    Session s;
    AutomationObject *tables = s.open(path)->querySubObject("Tables");
    QCOMPARE(tables->property("Count").toInt(), 2);
    AutomationObject *table = tables->querySubObject("Item(int)", 1);
    // The third row counts although it sits in a content control.
    QCOMPARE(table->querySubObject("Rows")->property("Count").toInt(), 3);
    // The widest row reaches three grid columns; that row 3 has a single cell does not matter.
    QCOMPARE(table->querySubObject("Columns")->property("Count").toInt(), 3);
    auto text = [&](AutomationObject *t, int row, int column) {
        AutomationObject *c = t->querySubObject("Cell(int,int)", row, column);
        return c ? c->querySubObject("Range")->property("Text").toString() : QStringLiteral("<none>");
    };
    QCOMPARE(text(table, 1, 1), QStringLiteral("A\r\a"));
    // Columns count a row's cells, not the grid: B spans two grid columns and is still cell 2.
    QCOMPARE(text(table, 1, 2), QStringLiteral("B\r\a"));
    QCOMPARE(text(table, 2, 1), QStringLiteral("<none>"));  // the merged cell's lower part
    // The lower part of A keeps its place in the count though it cannot be fetched: it is 1, C is
    // 2 and D is 3.
    QCOMPARE(text(table, 2, 3), QStringLiteral("D\r\a"));
    QCOMPARE(text(table, 3, 1), QStringLiteral("E\r\a"));
    // In the text a tab element becomes \t, a line break \v and a paragraph end \r.
    QCOMPARE(text(tables->querySubObject("Item(int)", 2), 1, 1), QStringLiteral("x\ty\vz\rsecond\r\a"));
    // The one error comes from asking for row 2, column 1.
    QCOMPARE(s.takeErrors().size(), 1);
    // A cell's range is for reading; searching goes through the document's Content.
    QVERIFY(!table->querySubObject("Cell(int,int)", 1, 1)->querySubObject("Range")->querySubObject("Find"));
    QCOMPARE(s.takeErrors().size(), 1);
}

void TestOperations::addPicture_data()
{
    QTest::addColumn<QString>("corpus");  // empty: a new document
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("dpi");
    // Expected size in EMU, 914400 to the inch. Pixels and resolution give it, unless the picture
    // is wider than the text area: A4 leaves 11906 - 3600 = 8306 twips, at 635 EMU each 5274310.
    // The 3000 x 1000 picture is cut to that width, and a third of it, rounded, is 1758103.
    QTest::addColumn<qint64>("cx");
    QTest::addColumn<qint64>("cy");
    QTest::addColumn<QString>("extension");

    // 9525 EMU to a pixel at 96 dpi.
    QTest::newRow("new-document-png") << QString() << QByteArray("PNG") << 200 << 100 << 96 << qint64(1905000)
                                      << qint64(952500) << QStringLiteral("png");
    // 300 pixels at 300 dpi make one inch, 914400 EMU, and 150 make half of one. Ignoring the
    // file's resolution would give about three times that.
    QTest::newRow("jpeg-300-dpi") << QString() << QByteArray("JPEG") << 300 << 150 << 300 << qint64(914400)
                                  << qint64(457200) << QStringLiteral("jpeg");
    // The GIF carries no resolution, so 96 dpi is taken: 40 x 9525 = 381000 and 30 x 9525 =
    // 285750.
    QTest::newRow("gif") << QString() << QByteArray("GIF") << 40 << 30 << 96 << qint64(381000) << qint64(285750)
                         << QStringLiteral("gif");
    QTest::newRow("bmp") << QString() << QByteArray("BMP") << 64 << 48 << 96 << qint64(609600) << qint64(457200)
                         << QStringLiteral("bmp");
    // Wider than A4's text area (11906 - 2 x 1800 twips): scaled down to it, proportions kept.
    QTest::newRow("wider-than-page") << QString() << QByteArray("PNG") << 3000 << 1000 << 96 << qint64(5274310)
                                     << qint64(1758103) << QStringLiteral("png");
    // First paragraph inside a table cell; the package has pictures already.
    QTest::newRow("corpus-table-first") << QStringLiteral("pydocx-blk-paras-and-tables.docx") << QByteArray("PNG")
                                        << 200 << 100 << 96 << qint64(1905000) << qint64(952500)
                                        << QStringLiteral("png");
    QTest::newRow("corpus-media") << QStringLiteral("docx4j-rFonts.docx") << QByteArray("PNG") << 200 << 100 << 96
                                  << qint64(1905000) << qint64(952500) << QStringLiteral("png");
    // A strict document needs the relationship type from the other namespace, which addPicture()
    // checks.
    QTest::newRow("corpus-strict") << QStringLiteral("mammoth-strict-format.docx") << QByteArray("PNG") << 200 << 100
                                   << 96 << qint64(1905000) << qint64(952500) << QStringLiteral("png");
    // The main part has another name here, so its relationships file has one too.
    QTest::newRow("corpus-other-main-part") << QStringLiteral("d2p-renamed_document_xml.docx") << QByteArray("JPEG")
                                            << 200 << 100 << 96 << qint64(1905000) << qint64(952500)
                                            << QStringLiteral("jpeg");
}

void TestOperations::addPicture()
{
    QFETCH(QString, corpus);
    QFETCH(QByteArray, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, dpi);
    QFETCH(qint64, cx);
    QFETCH(qint64, cy);
    QFETCH(QString, extension);

    // Named after the row, because the files of all rows lie in the same folder.
    const QString picture = tmp.filePath(QStringLiteral("picture-%1.%2").arg(QTest::currentDataTag()).arg(QString::fromLatin1(format).toLower()));
    QVERIFY(writePicture(picture, width, height, dpi, format.constData()));
    QString path = tmp.filePath(QStringLiteral("%1.docx").arg(QTest::currentDataTag()));
    QByteArray mainBefore;
    QStringList partsBefore;
    Session s;
    AutomationObject *document = nullptr;
    if (corpus.isEmpty()) {
        document = s.documents()->querySubObject("Add");
    } else {
        path = copyOfCorpus(corpus);
        if (path.isEmpty())
            QSKIP("the corpus (../shared/corpus) is not there");
        // The state before the edit is kept for corpus documents, to show below that the picture
        // is the only difference.
        mainBefore = mainPart(path);
        partsBefore = zipNames(path);
        document = s.open(path);
    }
    QVERIFY(document);
    const QString textBefore = s.text(document);
    // Nothing has moved the selection since opening, so the picture goes to the start of the
    // document.
    AutomationObject *shapes = s.app->querySubObject("Selection")->querySubObject("InlineShapes");
    AutomationObject *shape = shapes->querySubObject("AddPicture(QString)", picture);
    QVERIFY2(shape, qPrintable(s.errors.join('\n')));
    // The shape gives its width in points, 12700 EMU each: 1905000 EMU is 150 points.
    QCOMPARE(shape->property("Width").toDouble(), cx / 12700.0);
    QCOMPARE(s.text(document), textBefore);  // a picture is no text
    // A new document has no file to save to, so it needs a name first.
    if (corpus.isEmpty())
        document->dynamicCall("SaveAs(QString)", path);
    else
        document->dynamicCall("Save");
    QVERIFY2(s.takeErrors().isEmpty(), qPrintable(s.errors.join('\n')));

    Package package;
    // From here on the saved file is examined, not the session's view of it.
    QVERIFY(Package::open(path, &package));
    const QString main = package.mainPartName();
    QByteArray xml;
    QVERIFY(package.readPart(main, &xml));
    // Takes the first extent in the main part. As the new picture stands before any text, it is
    // expected ahead of those the document had.
    const QRegularExpressionMatch extent =
        QRegularExpression(QStringLiteral("<wp:extent cx=\"(\\d+)\" cy=\"(\\d+)\"/>")).match(QString::fromUtf8(xml));
    QVERIFY(extent.hasMatch());
    QCOMPARE(extent.captured(1).toLongLong(), cx);
    QCOMPARE(extent.captured(2).toLongLong(), cy);
    // The id that the drawing uses for its image; the relationship with this id is looked up next.
    const QString embed = QRegularExpression(QStringLiteral("r:embed=\"([^\"]+)\"")).match(QString::fromUtf8(xml)).captured(1);

    // The relationship names a new part holding the picture's bytes, of a type the package knows.
    const QString folder = main.left(main.lastIndexOf('/') + 1);
    // Relationships lie in a _rels folder beside the part: word/document.xml has
    // word/_rels/document.xml.rels.
    const QString rels = QString::fromUtf8(part(path, folder + QStringLiteral("_rels/") + main.mid(folder.size()) + QStringLiteral(".rels")));
    const QRegularExpressionMatch relationship =
        QRegularExpression(QStringLiteral("<Relationship Id=\"%1\" Type=\"([^\"]+)\" Target=\"media/([^\"]+)\"/>").arg(embed))
            .match(rels);
    QVERIFY2(relationship.hasMatch(), qPrintable(rels));
    // A strict document is known by its namespace in the main part.
    const bool strict = xml.contains("purl.oclc.org/ooxml/wordprocessingml");
    QCOMPARE(relationship.captured(1),
             strict ? QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships/image")
                    : QString::fromLatin1(imageRelationship));
    const QString mediaName = folder + QStringLiteral("media/") + relationship.captured(2);
    // The new part must not take the name of a picture the package already held.
    QVERIFY(!partsBefore.contains(mediaName));
    QCOMPARE(QFileInfo(mediaName).suffix(), extension);
    // The file goes in byte for byte, without being encoded again.
    QCOMPARE(part(path, mediaName), fileBytes(picture));
    const QString types = QString::fromUtf8(part(path, QStringLiteral("[Content_Types].xml")));
    // Without a content type for the extension the package would be invalid. Case is ignored
    // because a document may already declare the extension in capitals.
    QVERIFY2(QRegularExpression(QStringLiteral("<Default Extension=\"%1\" ContentType=\"image/[a-z]+\"/>").arg(extension),
                                QRegularExpression::CaseInsensitiveOption)
                 .match(types)
                 .hasMatch(),
             qPrintable(types));

    if (!mainBefore.isEmpty()) {
        // The drawing is the only change to the main part, and it comes before any text.
        const int at = xml.indexOf("<w:r><w:drawing>");
        // Moved past the closing tags, so that cutting from at to end takes out the whole run.
        const int end = xml.indexOf("</w:drawing></w:r>") + int(strlen("</w:drawing></w:r>"));
        QVERIFY(at > 0 && end > at);
        // If the paragraph was written <w:p/>, the cut leaves <w:p></w:p>. The seven characters
        // "></w:p>" then start at at - 1, and putting "/>" in their place restores the original
        // spelling.
        QByteArray without = xml.left(at) + xml.mid(end);
        // A paragraph written <w:p/> had to be opened to take the run.
        if (without.mid(at - 1, 7) == "></w:p>")
            without.replace(at - 1, 7, "/>");
        QCOMPARE(without, mainBefore);
        // Two spellings are tested, as a text element may have attributes. A plain search for
        // "<w:t" would also hit <w:tbl> and <w:tab/>, which may well come first.
        QVERIFY(!xml.left(at).contains("<w:t>") && !xml.left(at).contains("<w:t "));
        // Every part that was there is still there.
        for (const QString &name : partsBefore)
            QVERIFY2(package.partNames().contains(name), qPrintable(name));
    }
}

void TestOperations::addPictureRefused_data()
{
    QTest::addColumn<QString>("file");
    // Arguments after the file name; "linked" passes true for the second one, asking for a link in
    // place of an embedded picture.
    QTest::addColumn<QVariantList>("extra");
    QTest::addColumn<QString>("message");
    QTest::newRow("not-a-picture") << QStringLiteral("text.png") << QVariantList() << QStringLiteral("PNG");
    QTest::newRow("missing") << QStringLiteral("nowhere.png") << QVariantList() << QStringLiteral("找不到");
    QTest::newRow("linked") << QStringLiteral("ok.png") << QVariantList{true} << QStringLiteral("链接");
    // The first 20 bytes of a PNG hold its signature and the width but stop short of the height,
    // so a check of the signature alone would let this file through.
    QTest::newRow("truncated-png") << QStringLiteral("short.png") << QVariantList() << QStringLiteral("PNG");
}

void TestOperations::addPictureRefused()
{
    QFETCH(QString, file);
    QFETCH(QVariantList, extra);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(writePicture(dir.filePath(QStringLiteral("ok.png")), 10, 10, 96, "PNG"));
    {
        QFile text(dir.filePath(QStringLiteral("text.png")));
        // The two files are closed at the end of this block, which puts their contents on disk
        // before the engine reads them.
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is no picture at all");
        QFile shortPng(dir.filePath(QStringLiteral("short.png")));
        QVERIFY(shortPng.open(QIODevice::WriteOnly));
        shortPng.write(fileBytes(dir.filePath(QStringLiteral("ok.png"))).left(20));
    }
    const QString path = dir.filePath(QStringLiteral("d.docx"));
    QVERIFY(DocxFixture::write(path));
    const QByteArray before = fileBytes(path);
    {
        Session s;
        AutomationObject *document = s.open(path);
        AutomationObject *shapes = s.app->querySubObject("Selection")->querySubObject("InlineShapes");
        QList<QVariant> args = QList<QVariant>{dir.filePath(file)} + extra;
        // The prototype has to name as many types as there are arguments, so it depends on whether
        // the row adds one.
        QVERIFY(!shapes->querySubObject(args.size() == 1 ? "AddPicture(QString)" : "AddPicture(QString,bool)", args));
        const QStringList errors = s.takeErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(message), qPrintable(errors.first()));
        QCOMPARE(document->property("Saved").toBool(), true);
        // A refused insertion must leave no step behind, or the user's next undo would appear to
        // do nothing.
        QCOMPARE(document->dynamicCall("Undo").toBool(), false);
    }
    QCOMPARE(fileBytes(path), before);
}

void TestOperations::picturesShownByLibreOffice()
{
    if (!hasOffice())
        QSKIP("LibreOffice (soffice) is not installed");
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("red.png"));
    // Twice as wide as high, so width and height cannot be mixed up unnoticed.
    QVERIFY(writePicture(png, 192, 96, 96, "PNG"));
    QStringList docs;
    {
        Session s;
        s.documents()->querySubObject("Add");
        s.app->querySubObject("Selection")->querySubObject("InlineShapes")->dynamicCall("AddPicture(QString)", png);
        docs << dir.filePath(QStringLiteral("new.docx"));
        s.active()->dynamicCall("SaveAs(QString)", docs.last());
        for (const QString &name : {QStringLiteral("pydocx-blk-paras-and-tables.docx"),
                                    QStringLiteral("mammoth-strict-format.docx"),
                                    QStringLiteral("oxpt-HC031-Complicated-Document.docx")}) {
            const QString path = copyOfCorpus(name);
            // Without the corpus the new document is still tested, so the missing ones are passed
            // over instead of skipping the test.
            if (path.isEmpty())
                continue;
            AutomationObject *document = s.open(path);
            QVERIFY(document);
            s.app->querySubObject("Selection")->querySubObject("InlineShapes")->dynamicCall("AddPicture(QString)", png);
            document->dynamicCall("Save");
            docs << path;
        }
        QVERIFY2(s.takeErrors().isEmpty(), qPrintable(s.errors.join('\n')));
    }
    QTemporaryDir out;
    // The corpus copies carry a running number in their names, so their .odt files do not
    // overwrite one another in the output folder.
    QVERIFY(convertWithLibreOffice(docs, QStringLiteral("odt"), out.path()));
    for (const QString &doc : docs) {
        const QString odt = out.filePath(QFileInfo(doc).completeBaseName() + QStringLiteral(".odt"));
        const QStringList names = zipNames(odt);
        QVERIFY2(!names.isEmpty(), qPrintable(doc));
        // LibreOffice took the picture's bytes in through the relationship and content type...
        const QStringList pictures = names.filter(QRegularExpression(QStringLiteral("^Pictures/.+\\.png$")));
        QVERIFY2(!pictures.isEmpty(), qPrintable(doc));
        // ...and shows it as a frame of the size we gave it: 192 x 96 px at 96 dpi is 2 x 1 inch.
        const QString content = QString::fromUtf8(odtContent(odt));
        // Matches a frame with the image directly inside it and takes the sizes with their units,
        // which may be inches or centimetres.
        const QRegularExpression frame(QStringLiteral("<draw:frame[^>]*svg:width=\"([\\d.]+)(in|cm)\"[^>]*svg:height=\"([\\d.]+)(in|cm)\"[^>]*>"
                                                      "<draw:image[^>]*xlink:href=\"Pictures/[^\"]+\\.png\""));
        bool shown = false;
        QStringList sizes;
        for (auto it = frame.globalMatch(content); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // Brings the value to inches: 5.08cm x 1 / 2.54 is 2.
            const double scale = match.captured(2) == QLatin1String("cm") ? 1 / 2.54 : 1;
            // One fitting frame is enough, since a corpus document can have pictures of its own.
            // The hundredth of an inch allows for rounding in the conversion.
            shown = shown || (qAbs(match.captured(1).toDouble() * scale - 2.0) < 0.01
                              && qAbs(match.captured(3).toDouble() * scale - 1.0) < 0.01);
            // Collected for the failure message, to show which sizes were there instead.
            sizes << match.captured(1) + match.captured(2) + QLatin1Char('x') + match.captured(3) + match.captured(4);
        }
        QVERIFY2(shown, qPrintable(doc + QStringLiteral(": ") + sizes.join(' ')));
    }
}

void TestOperations::printRefusedWithoutPrintSystem()
{
    if (hasPrintSystem())
        QSKIP("this machine has a print system; printing a test page on it is not what a test should do");
    QTemporaryDir dir;
    QVERIFY(DocxFixture::write(dir.filePath(QStringLiteral("p.docx"))));
    Session s;
    QVERIFY(s.open(dir.filePath(QStringLiteral("p.docx"))));
    // Thirteen empty strings, which leave every setting at its default: the active document,
    // completely, to the default printer.
    QList<QVariant> args;
    for (int i = 0; i < 13; ++i)
        args << QString();
    s.app->dynamicCall("PrintOut(QString,QString,QString,QString,QString,QString,QString,QString,QString,QString,"
                       "QString,QString,QString)",
                       args);
    const QStringList errors = s.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("无法打印：本机没有打印系统")), qPrintable(errors.first()));
    // The refused print leaves no output or temporary file beside the document.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.docx")});
}

void TestOperations::printPagesToFile()
{
    if (!hasOffice())
        QSKIP("LibreOffice (soffice) is not installed");
    const QString path = copyOfCorpus(QStringLiteral("oxpt-HC031-Complicated-Document.docx"));
    if (path.isEmpty())
        QSKIP("the corpus (../shared/corpus) is not there");
    QTemporaryDir dir;
    Session s;
    AutomationObject *document = s.open(path);
    QVERIFY(document);
    auto printToFile = [&](const QString &pages, const QString &output, const QString &fileName = QString()) {
        // Word's positions: OutputFileName 4, Pages 9, PrintToFile 11, FileName 13.
        QList<QVariant> args{QString(), QString(), QString(), output, QString(), QString(), QString(), QString(),
                             pages,     QString(), true,      QString(), fileName};
        s.app->dynamicCall("PrintOut(QString,QString,QString,QString,QString,QString,QString,QString,QString,"
                           "QString,bool,QString,QString)",
                           args);
    };
    const QString all = dir.filePath(QStringLiteral("all.pdf"));
    printToFile(QString(), all);
    QVERIFY2(s.takeErrors().isEmpty(), qPrintable(s.errors.join('\n')));
    const int total = pdfPages(all);
    // The page ranges below need three pages or more: "1, 3-N" must leave out exactly one that
    // exists.
    QVERIFY2(total >= 3, qPrintable(QString::number(total)));

    const QString some = dir.filePath(QStringLiteral("some.pdf"));
    printToFile(QStringLiteral("1, 3-%1").arg(total), some);
    QVERIFY2(s.takeErrors().isEmpty(), qPrintable(s.errors.join('\n')));
    // Page 2 is missing from the range, hence one page fewer. The space after the comma must not
    // matter.
    QCOMPARE(pdfPages(some), total - 1);

    // A page the document does not have: nothing is printed.
    const QString beyond = dir.filePath(QStringLiteral("beyond.pdf"));
    // The range begins inside the document and ends one page after it. The whole job is refused;
    // the pages that do exist are not printed.
    printToFile(QStringLiteral("2-%1").arg(total + 1), beyond);
    const QStringList errors = s.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("共 %1 页").arg(total)), qPrintable(errors.first()));
    QVERIFY(!QFileInfo::exists(beyond));

    // FileName names the document to print; the active one stays as it is.
    const QString other = dir.filePath(QStringLiteral("other.pdf"));
    printToFile(QStringLiteral("1"), other, corpusFile(QStringLiteral("pydocx-blk-paras-and-tables.docx")));
    QVERIFY2(s.takeErrors().isEmpty(), qPrintable(s.errors.join('\n')));
    // Just the first page of the other document, though that document is not open in the session.
    QCOMPARE(pdfPages(other), 1);
    QCOMPARE(document->property("Saved").toBool(), true);

    // An open document named by FileName prints as it is now: its unsaved text, which takes
    // more pages, and printing saves nothing.
    const QByteArray onDisk = fileBytes(path);
    // The phrase has 8 characters, so each Lorem grows to 3200, enough to push the text onto
    // further pages.
    QVERIFY(s.replaceAll(document, QStringLiteral("Lorem"), QStringLiteral("很长的替换文字。").repeated(400)));
    const QString grown = dir.filePath(QStringLiteral("grown.pdf"));
    printToFile(QString(), grown, path);
    QVERIFY2(s.takeErrors().isEmpty(), qPrintable(s.errors.join('\n')));
    // More pages than before can come only from the unsaved text, as the file on disk still has
    // the old one.
    QVERIFY2(pdfPages(grown) > total, qPrintable(QString::number(pdfPages(grown))));
    // Printing must not mark the document as saved, even though its current state had to be passed
    // on to be printed.
    QCOMPARE(document->property("Saved").toBool(), false);
    QCOMPARE(fileBytes(path), onDisk);
}

void TestOperations::printOutRefusals_data()
{
    // An empty {} stands for an argument left out; printOutRefusals() turns it into an empty
    // string so that the later ones keep their positions.
    QTest::addColumn<QVariantList>("args");  // Word's positions from 1
    QTest::addColumn<QString>("message");
    QTest::newRow("section-pages") << QVariantList{{}, {}, {}, {}, {}, {}, {}, {}, QStringLiteral("p1s2")}
                                   << QStringLiteral("按节");
    // Page ranges have to run upwards; a reversed one is refused instead of being turned round.
    QTest::newRow("backwards-range") << QVariantList{{}, {}, {}, {}, {}, {}, {}, {}, QStringLiteral("3-1")}
                                     << QStringLiteral("起点");
    QTest::newRow("garbage-pages") << QVariantList{{}, {}, {}, {}, {}, {}, {}, {}, QStringLiteral("一到三")}
                                   << QStringLiteral("无效");
    QTest::newRow("append") << QVariantList{{}, true} << QStringLiteral("Append");
    // Position 3 is the range to print, where 1 means the selection.
    QTest::newRow("selection") << QVariantList{{}, {}, 1} << QStringLiteral("插入点");
    QTest::newRow("comments-item") << QVariantList{{}, {}, {}, {}, {}, {}, 2} << QStringLiteral("Item=2");
    QTest::newRow("odd-pages") << QVariantList{{}, {}, {}, {}, {}, {}, {}, {}, {}, 1} << QStringLiteral("奇数页");
    // PrintToFile without a name in position 4: there would be nowhere to write.
    QTest::newRow("file-without-name") << QVariantList{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, true}
                                       << QStringLiteral("OutputFileName");
    // Three copies are asked for in position 8 while printing to a file, which takes a single
    // copy.
    QTest::newRow("copies-to-file") << QVariantList{{}, {}, {}, QStringLiteral("x.pdf"), {}, {}, {}, 3, {}, {}, true}
                                    << QStringLiteral("一份");
    QTest::newRow("missing-document") << QVariantList{{}, {}, {}, QStringLiteral("x.pdf"), {}, {}, {}, {}, {}, {}, true,
                                                      {}, QStringLiteral("/nowhere/none.docx")}
                                      << QStringLiteral("找不到");
    // Sixteenth position: fifteen arguments are left out to reach the zoom setting.
    QTest::newRow("zoom") << QVariantList{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 2}
                          << QStringLiteral("缩放");
}

void TestOperations::printOutRefusals()
{
    QFETCH(QVariantList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(DocxFixture::write(dir.filePath(QStringLiteral("p.docx"))));
    Session s;
    QVERIFY(s.open(dir.filePath(QStringLiteral("p.docx"))));
    // Builds a prototype to fit the row: {{}, true} becomes PrintOut(QString,bool), with an empty
    // string for the argument left out.
    QByteArray prototype = "PrintOut(";
    QList<QVariant> list;
    for (const QVariant &arg : args) {
        prototype += list.isEmpty() ? "" : ",";
        prototype += arg.isValid() ? arg.typeName() : "QString";
        list << (arg.isValid() ? arg : QVariant(QString()));
    }
    prototype += ")";
    s.app->dynamicCall(prototype.constData(), list);
    const QStringList errors = s.takeErrors();
    // This test has no skip, so the refusal must come with its own message whether or not a print
    // system or LibreOffice is installed.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(message), qPrintable(errors.first()));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x.pdf"))));
    // "x.pdf" is a relative name, so the working directory is checked as well as the document's
    // folder.
    QVERIFY(!QFileInfo::exists(QStringLiteral("x.pdf")));
}

void TestOperations::membersWordDoesNotHave_data()
{
    // The object to ask, by the name the application knows it under; empty means the application
    // itself.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("prototype");
    QTest::addColumn<QVariantList>("args");
    QTest::newRow("application-cell") << QString() << QByteArray("cell(int,int)") << QVariantList{1, 1};
    QTest::newRow("application-rows") << QString() << QByteArray("Rows") << QVariantList();
    QTest::newRow("application-columns") << QString() << QByteArray("Columns") << QVariantList();
    QTest::newRow("documents-printpreview") << QStringLiteral("Documents") << QByteArray("PrintPreview") << QVariantList();
    QTest::newRow("documents-saveas") << QStringLiteral("Documents") << QByteArray("SaveAs(QString)")
                                      << QVariantList{QStringLiteral("x.docx")};
    QTest::newRow("document-cell") << QStringLiteral("ActiveDocument") << QByteArray("Cell(int,int)") << QVariantList{1, 1};
}

void TestOperations::membersWordDoesNotHave()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, prototype);
    QFETCH(QVariantList, args);
    Session s;
    // A document must be open, or ActiveDocument would fail for another reason than the missing
    // member.
    s.documents()->querySubObject("Add");
    AutomationObject *on = object.isEmpty() ? s.app.get() : s.app->querySubObject(object.toLatin1().constData());
    QVERIFY(on);
    QList<QVariant> list = args;
    QVERIFY(!on->querySubObject(prototype.constData(), list));
    // Both ways of calling are tried, one wanting an object and one a value.
    QVERIFY(!on->dynamicCall(prototype.constData(), list).isValid());
    // Exactly two codes, one per call. They are read from codes directly, since takeErrors() would
    // clear them.
    QCOMPARE(s.codes, (QList<int>{AutomationCode::MemberNotFound, AutomationCode::MemberNotFound}));
    // A refused member has no side effect: no document was added or closed.
    QCOMPARE(s.documents()->property("Count").toInt(), 1);
}

void TestOperations::wordAutomationChains()
{
    const QString path = copyOfCorpus(QStringLiteral("pydocx-blk-paras-and-tables.docx"));
    if (path.isEmpty())
        QSKIP("the corpus (../shared/corpus) is not there");
    const QString png = tmp.filePath(QStringLiteral("chain.png"));
    QVERIFY(writePicture(png, 96, 48, 96, "PNG"));
    const QString saved = tmp.filePath(QStringLiteral("chain-saved.docx"));
    std::shared_ptr<const QVector<WordFailure>> failures;
    {
        WordAutomation word;
        // The list is shared and grows as steps fail, so its size before and after a step shows
        // what that step raised.
        failures = word.failures();
        // Each step: what it does, and whether Word's model lets it work (a failure is kept if not).
        struct Step
        {
            const char *name;
            std::function<QVariant()> run;
            // Steps without an answer return an invalid QVariant, which equals the invalid one
            // expected here.
            QVariant expected;
            bool fails;
        };
        // Set by the "openDocument" step and used by later ones through the captured reference, so
        // that step has to come before them.
        AutomationObject *opened = nullptr;
        // The order matters. The new document is number 1 and the opened one 2, so index and
        // object reach the same document. Replacing and inserting make two undo steps; undo 2,
        // redo 2, undo 1, redo 1 leaves both applied. The opened document is activated last and
        // then stays the active one, while closing number 1 removes the unchanged new document.
        const QList<Step> steps = {
            {"isWordVisible", [&] { return QVariant(word.isWordVisible()); }, false, false},
            {"addDocument", [&] { return QVariant(word.addDocument() != nullptr); }, true, false},
            {"tableCount-new", [&] { return QVariant(word.tableCount()); }, 0, false},
            {"openDocument", [&] { return QVariant((opened = word.openDocument(path)) != nullptr); }, true, false},
            {"tableCount", [&] { return QVariant(word.tableCount()); }, 3, false},
            {"tableAt", [&] { return QVariant(word.tableAt(2) != nullptr); }, true, false},
            {"tableAt-beyond", [&] { return QVariant(word.tableAt(9) != nullptr); }, false, true},
            {"findInDocument", [&] { word.findInDocument(QStringLiteral("Lorem")); return QVariant(); }, QVariant(), false},
            {"findInDocument-case", [&] { word.findInDocument(QStringLiteral("lorem"), true); return QVariant(); }, QVariant(), false},
            {"replaceAll", [&] { word.replaceAll(QStringLiteral("Lorem"), QStringLiteral("甲"), true); return QVariant(); }, QVariant(), false},
            {"insertPicture", [&] { word.insertPicture(png); return QVariant(); }, QVariant(), false},
            {"undoDocument-object", [&] { word.undoDocument(opened, 2); return QVariant(); }, QVariant(), false},
            {"redoDocument-index", [&] { word.redoDocument(2, 2); return QVariant(); }, QVariant(), false},
            {"undoDocument-index", [&] { word.undoDocument(2, 1); return QVariant(); }, QVariant(), false},
            {"redoDocument-object", [&] { word.redoDocument(opened, 1); return QVariant(); }, QVariant(), false},
            {"activateDocument-index", [&] { word.activateDocument(1); return QVariant(); }, QVariant(), false},
            {"activateDocument-object", [&] { word.activateDocument(opened); return QVariant(); }, QVariant(), false},
            {"printPreview", [&] { return QVariant(word.printPreview()); }, false, true},
            {"saveDocumentAs", [&] { return QVariant(word.saveDocumentAs(saved) != nullptr); }, false, true},
            {"selectCell", [&] { word.selectCell(1, 1); return QVariant(); }, QVariant(), true},
            {"addTableRow", [&] { word.addTableRow(); return QVariant(); }, QVariant(), true},
            {"setCellFont", [&] { word.setCellFont(1, 1, QStringLiteral("宋体"), 12, true, false, 255); return QVariant(); }, QVariant(), true},
            {"tableColumnCount", [&] { return QVariant(word.tableColumnCount()); }, 0, true},
            {"tableRowCount", [&] { return QVariant(word.tableRowCount()); }, 0, true},
            {"cellText", [&] { return QVariant(word.cellText(1, 1)); }, QString(), true},
            {"setCellText", [&] { word.setCellText(1, 1, QStringLiteral("x")); return QVariant(); }, QVariant(), true},
            {"printOut", [&] { word.printOut(QString(), QStringLiteral("1")); return QVariant(); }, QVariant(), !hasPrintSystem()},
            {"closeDocument-new", [&] { return QVariant(word.closeDocument(1) != nullptr); }, false, false},
            {"activateDocument-gone", [&] { word.activateDocument(5); return QVariant(); }, QVariant(), true},
        };
        for (const Step &step : steps) {
            const int before = failures->size();
            const QVariant result = step.run();
            QVERIFY2(result == step.expected, step.name);
            const int added = failures->size() - before;
            // A failing step may raise more than one failure, a working one must raise none.
            QVERIFY2(step.fails ? added >= 1 : added == 0,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step.name),
                                                              added ? failures->last().description : QStringLiteral("no failure"))));
            // A model member Word does not have answers as Word does, and the chain stops there.
            if (step.fails && QByteArray(step.name) != "tableAt-beyond" && QByteArray(step.name) != "printOut"
                && QByteArray(step.name) != "activateDocument-gone")
                QVERIFY2(failures->at(before).code == AutomationCode::MemberNotFound, step.name);
        }
        // The last step asks for document 5 when one is left, so the last failure has to be the
        // one about a missing member.
        QVERIFY(failures->last().description.contains(QStringLiteral("集合所要求的成员不存在")));
    }
    // The session saved the document it left active: the replacement and the picture are in it.
    const QByteArray xml = mainPart(path);
    // Read after the block above has ended, since the document is saved when the WordAutomation
    // object is destroyed.
    QVERIFY(xml.contains("<w:drawing>"));
    // The replacement is followed by the original's next word, which shows that it stands where
    // Lorem stood.
    QVERIFY(QString::fromUtf8(xml).contains(QStringLiteral("甲 ipsum")));
    // The "saveDocumentAs" step was refused, so its target must not exist.
    QVERIFY(!QFileInfo::exists(saved));
}

QTEST_MAIN(TestOperations)
#include "tst_operations.moc"
