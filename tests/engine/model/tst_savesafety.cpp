// What a save must never do: write over another program's save, write beside an office suite
// that has the document open, carry damage into the new file, leave files of ours behind, hang
// on something that is not a file, or break links and owners. Packages are built here, damaged
// and inflated by hand where a case needs it.
#include "automation/automationobject.h"
#include "engine/document/docxdocument.h"
#include "engine/model/engine.h"
#include "engine/base/atomicfile.h"
#include "engine/package/package.h"

#include "support/docxfixture.h"
#include "support/statuswords.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(EngineStatus::Code)

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray changedMain(const QString &text = QStringLiteral("changed by the session"))
{
    return DocxFixture::document(DocxFixture::paragraph(text));
}

// Where one entry sits in a zip's bytes: its local header, its central directory record, and
// where its data starts.
struct EntryAt
{
    int local = -1;
    int central = -1;
    int data = -1;
    quint32 compressedSize = 0;
};

EntryAt findEntry(const QByteArray &zip, const QByteArray &name)
{
    EntryAt at;
    const auto u16 = [&zip](int i) { return qFromLittleEndian<quint16>(zip.constData() + i); };
    for (int i = zip.indexOf("PK\x01\x02"); i >= 0; i = zip.indexOf("PK\x01\x02", i + 4)) {
        if (zip.mid(i + 46, u16(i + 28)) == name) {
            at.central = i;
            at.local = int(qFromLittleEndian<quint32>(zip.constData() + i + 42));
            at.compressedSize = qFromLittleEndian<quint32>(zip.constData() + i + 20);
            at.data = at.local + 30 + u16(at.local + 26) + u16(at.local + 28);
            return at;
        }
    }
    return at;
}

// Sets a 32-bit field in both headers of an entry: the local one at `localOffset`, the central
// one at `localOffset + 2` (crc 14, sizes 18 and 22 in the local header).
void setField(QByteArray *zip, const EntryAt &at, int localOffset, quint32 value)
{
    qToLittleEndian<quint32>(value, zip->data() + at.local + localOffset);
    qToLittleEndian<quint32>(value, zip->data() + at.central + localOffset + 2);
}

quint32 fieldOf(const QByteArray &zip, const EntryAt &at, int localOffset)
{
    return qFromLittleEndian<quint32>(zip.constData() + at.central + localOffset + 2);
}

constexpr int crcField = 14;
constexpr int compressedField = 18;
constexpr int sizeField = 22;

// Paragraphs of random hexadecimal digits: about `bytes` of XML that deflates to half of it.
QByteArray incompressibleBody(int bytes)
{
    QByteArray body;
    QRandomGenerator random(7);
    while (body.size() < bytes) {
        QString text;
        for (int i = 0; i < 64; ++i)
            text += QString::number(random.generate(), 16);
        body += DocxFixture::paragraph(text);
    }
    return body;
}

struct SessionResult
{
    bool opened = false;
    QStringList exceptions;
};

// A worker's session through the seam: open, replace `find` everywhere, then `beforeSave` (what
// another program does meanwhile), then Save and Quit(true) as the worker does.
SessionResult runSession(const QString &path, const QString &find, const QString &replace,
                         const std::function<void()> &beforeSave = {})
{
    SessionResult result;
    AutomationObject app(QStringLiteral("Word.Application"));
    QObject::connect(&app, &AutomationObject::exception,
                     [&](int, const QString &, const QString &description, const QString &) {
                         result.exceptions << description;
                     });
    AutomationObject *documents = app.querySubObject("Documents");
    AutomationObject *document = documents ? documents->querySubObject("Open(QString)", path) : nullptr;
    result.opened = document;
    AutomationObject *active = document ? app.querySubObject("ActiveDocument") : nullptr;
    if (AutomationObject *content = active ? active->querySubObject("Content") : nullptr) {
        if (AutomationObject *finder = content->querySubObject("Find")) {
            QList<QVariant> args{find, true, false, false, false, false, true, 1, false, replace, 2,
                                       false, false, false, false};
            finder->querySubObject(
                "Execute(string,bool,bool,bool,bool,bool,bool,int,bool,string,int,bool,bool,bool,bool)", args);
        }
    }
    if (beforeSave)
        beforeSave();
    if (document)
        document->querySubObject("Save");
    app.dynamicCall("Quit(bool)", true);
    return result;
}

bool chattr(const QString &flag, const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("chattr"), {flag, path});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestSaveSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void anotherProgramsSaveIsKept_data();
    void anotherProgramsSaveIsKept();
    void anotherProgramsSaveDuringSession();
    void ownSavesFollowEachOther();
    void officeLockFileRefuses_data();
    void officeLockFileRefuses();

    void staleTemporaryFilesRemoved();
    void appendOnlyFolderFailsOnce();
    void nonRegularFilesRefused_data();
    void nonRegularFilesRefused();
    void hardLinksStayLinked();
    void copiesNeverWiderThanTheDocument_data();
    void killedInPlaceSavesRecovered();
    void interruptedSaveRestoredAtOpen();
    void savingChild();
    void copiesNeverWiderThanTheDocument();
    void copyThatCannotBeWrittenNamesBoth();
    void ownerKept();
    void ownerKeptForAnotherUser();

    void damagedCopiedPartRefused_data();
    void damagedCopiedPartRefused();
    void declaredSizesChecked_data();
    void declaredSizesChecked();

private:
    QTemporaryDir work;
    QString folderFor(const QString &name);
    QString document(const QString &folder, const QString &name = QStringLiteral("doc.docx"),
                     const QMap<QString, QByteArray> &parts = {}, const DocxFixtureOptions &options = {});
};

QString TestSaveSafety::folderFor(const QString &name)
{
    const QString folder = work.filePath(name);
    QDir().mkpath(folder);
    return folder;
}

QString TestSaveSafety::document(const QString &folder, const QString &name, const QMap<QString, QByteArray> &parts,
                                 const DocxFixtureOptions &options)
{
    const QString path = folder + QLatin1Char('/') + name;
    return DocxFixture::write(path, parts, options) ? path : QString();
}

void TestSaveSafety::initTestCase()
{
    QVERIFY(work.isValid());
    QLoggingCategory::setFilterRules(QStringLiteral("velqor.automation=false"));
    registerWordEngine();
}

void TestSaveSafety::anotherProgramsSaveIsKept_data()
{
    QTest::addColumn<QString>("command");  // run by sh with $1 = the document, $2 = the other program's file
    QTest::addColumn<bool>("sameSize");
    QTest::newRow("renamed-over") << QStringLiteral("cp \"$2\" \"$1.new\" && mv \"$1.new\" \"$1\"") << false;
    QTest::newRow("rewritten-in-place") << QStringLiteral("cp \"$2\" \"$1\"") << false;
    QTest::newRow("same-size-in-place") << QStringLiteral("cp \"$2\" \"$1\"") << true;
    QTest::newRow("removed") << QStringLiteral("rm \"$1\"") << false;
}

// A save by another program (a real process) between open and save: ours is not written, theirs
// stays byte for byte, and the reason says so.
void TestSaveSafety::anotherProgramsSaveIsKept()
{
    QFETCH(QString, command);
    QFETCH(bool, sameSize);
    const QString folder = folderFor(QStringLiteral("concurrent/") + QTest::currentDataTag());
    const QString path = document(folder);
    QVERIFY(!path.isEmpty());
    Package package;
    QVERIFY(Package::open(path, &package));

    QByteArray theirs = fileBytes(path);
    if (sameSize)
        theirs[theirs.size() - 30] = char(theirs.at(theirs.size() - 30) ^ 1);  // in the zip's end record
    else
        theirs = fileBytes(document(work.filePath(QStringLiteral("theirs")), QStringLiteral("theirs.docx"),
                                    {{QStringLiteral("word/document.xml"), changedMain(QStringLiteral("their save"))}}));
    const QString theirsPath = work.filePath(QStringLiteral("theirs/copy.bin"));
    QVERIFY(writeBytes(theirsPath, theirs));
    QTest::qSleep(20);  // the file system's clock moves on, as between two saves by people
    QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command, QStringLiteral("sh"), path,
                                                      theirsPath}),
             0);
    const bool removed = !QFileInfo::exists(path);

    const EngineStatus status = package.save({{package.mainPartName(), changedMain()}});
    QCOMPARE(status.code, EngineStatus::ChangedOnDisk);
    QCOMPARE(status.action, EngineStatus::Action::Save);
    QCOMPARE(status.file, path);
    QVERIFY2(status.message().contains(QStringLiteral("doc.docx")), qPrintable(status.message()));
    if (removed)
        QCOMPARE(listing(folder), QStringList());
    else {
        QCOMPARE(fileBytes(path), theirs);
        QCOMPARE(listing(folder), QStringList{QStringLiteral("doc.docx")});
    }
}

// The same through a worker's whole session, the other save made on another thread: one
// message, the other program's bytes kept.
void TestSaveSafety::anotherProgramsSaveDuringSession()
{
    const QString folder = folderFor(QStringLiteral("concurrent-session"));
    const QString path = document(folder, QStringLiteral("doc.docx"),
                                  {{QStringLiteral("word/document.xml"), changedMain(QStringLiteral("alpha beta"))}});
    QVERIFY(!path.isEmpty());
    const QByteArray theirs = fileBytes(document(work.filePath(QStringLiteral("theirs-session")), QStringLiteral("t.docx"),
                                                 {{QStringLiteral("word/document.xml"),
                                                   changedMain(QStringLiteral("alpha saved elsewhere"))}}));
    const SessionResult result = runSession(path, QStringLiteral("alpha"), QStringLiteral("gamma"), [&] {
        std::thread other([&] {
            QTest::qSleep(20);
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(theirs);
                file.commit();
            }
        });
        other.join();
    });
    QVERIFY(result.opened);
    QCOMPARE(result.exceptions.size(), 1);
    QVERIFY2(result.exceptions.first().contains(QStringLiteral("其他程序")), qPrintable(result.exceptions.first()));
    QCOMPARE(fileBytes(path), theirs);
    QCOMPARE(listing(folder), QStringList{QStringLiteral("doc.docx")});
}

// Our own save changes the file too: the next save in the same session must not take it for
// another program's.
void TestSaveSafety::ownSavesFollowEachOther()
{
    const QString path = document(folderFor(QStringLiteral("own-saves")));
    Package package;
    QVERIFY(Package::open(path, &package));
    QVERIFY(package.save({{package.mainPartName(), changedMain(QStringLiteral("first"))}}));
    const EngineStatus second = package.save({{package.mainPartName(), changedMain(QStringLiteral("second"))}});
    QVERIFY2(second, qPrintable(second.message()));
    QByteArray xml;
    Package reread;
    QVERIFY(Package::open(path, &reread));
    QVERIFY(reread.readPart(reread.mainPartName(), &xml));
    QVERIFY(xml.contains("second"));
}

void TestSaveSafety::officeLockFileRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("refused");
    QTest::newRow("libreoffice") << QStringLiteral("doc.docx") << QStringLiteral(".~lock.doc.docx#") << true;
    QTest::newRow("word-short-name") << QStringLiteral("doc.docx") << QStringLiteral("~$doc.docx") << true;
    QTest::newRow("word-seven-letters") << QStringLiteral("report1.docx") << QStringLiteral("~$eport1.docx") << true;
    QTest::newRow("word-long-name") << QStringLiteral("quarterly.docx") << QStringLiteral("~$arterly.docx") << true;
    QTest::newRow("chinese-name") << QStringLiteral("合同.docx") << QStringLiteral("~$合同.docx") << true;
    QTest::newRow("another-documents-lock") << QStringLiteral("doc.docx") << QStringLiteral(".~lock.other.docx#")
                                            << false;
}

// An office suite that has the document open keeps a lock file beside it: refused on open (and
// on save, when the lock appeared during the session) before anything changes.
void TestSaveSafety::officeLockFileRefuses()
{
    QFETCH(QString, name);
    QFETCH(QString, lock);
    QFETCH(bool, refused);
    const QString folder = folderFor(QStringLiteral("lock/") + QTest::currentDataTag());
    const QString path = document(folder, name);
    QVERIFY(!path.isEmpty());
    const QString lockPath = folder + QLatin1Char('/') + lock;
    const QByteArray before = fileBytes(path);

    QVERIFY(writeBytes(lockPath, "someone,host,/home/someone;"));
    Package package;
    EngineStatus status = Package::open(path, &package);
    if (!refused) {
        QVERIFY2(status, qPrintable(status.message()));
        QVERIFY(package.save({{package.mainPartName(), changedMain()}}));
        return;
    }
    QCOMPARE(status.code, EngineStatus::InUse);
    QCOMPARE(status.action, EngineStatus::Action::Open);
    QCOMPARE(status.file, path);
    QVERIFY2(status.message().contains(lock) && status.message().contains(name), qPrintable(status.message()));

    QVERIFY(QFile::remove(lockPath));
    QVERIFY(Package::open(path, &package));
    QVERIFY(writeBytes(lockPath, "someone,host,/home/someone;"));
    status = package.save({{package.mainPartName(), changedMain()}});
    QCOMPARE(status.code, EngineStatus::InUse);
    QCOMPARE(status.action, EngineStatus::Action::Save);
    QCOMPARE(status.file, path);
    QVERIFY2(status.message().contains(lock), qPrintable(status.message()));
    QCOMPARE(fileBytes(path), before);
    QStringList expected{name, lock};
    expected.sort();
    QStringList found = listing(folder);
    found.sort();
    QCOMPARE(found, expected);
}

// A kill during a save leaves our temporary file; a later session removes it, and only what is
// surely ours and surely abandoned.
void TestSaveSafety::staleTemporaryFilesRemoved()
{
    const QString folder = folderFor(QStringLiteral("stale"));
    const QString path = document(folder);
    const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * staleTemporaryAgeSeconds);
    const auto make = [&](const QString &name, bool aged) {
        const QString file = folder + QLatin1Char('/') + name;
        QVERIFY(writeBytes(file, "left by a killed save"));
        if (aged) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
    };
    make(QStringLiteral(".~doc.docx.0a1b2c.tmp"), true);      // ours, abandoned: removed
    make(QStringLiteral(".~doc.docx.ffffff.tmp"), true);      // ours, abandoned: removed
    make(QStringLiteral(".~doc.docx.3d4e5f.tmp"), false);     // ours, maybe a save running now
    make(QStringLiteral(".~doc.docx.0A1B2C.tmp"), true);      // not our pattern (upper case)
    make(QStringLiteral(".~doc.docx.0a1b2.tmp"), true);       // five digits
    make(QStringLiteral(".~doc.docx.0a1b2c.keep"), true);     // an interrupted in-place write's copy
    make(QStringLiteral(".~other.docx.0a1b2c.tmp"), true);    // another document's
    make(QStringLiteral("doc.docx.0a1b2c.tmp"), true);        // not hidden: not ours
    QVERIFY(QDir(folder).mkdir(QStringLiteral(".~doc.docx.abcdef.tmp")));
    QVERIFY(QFile::link(folder + QStringLiteral("/doc.docx"), folder + QStringLiteral("/.~doc.docx.fedcba.tmp")));

    Package package;
    QVERIFY(Package::open(path, &package));
    const QStringList expected{QStringLiteral(".~doc.docx.0A1B2C.tmp"),  QStringLiteral(".~doc.docx.0a1b2.tmp"),
                               QStringLiteral(".~doc.docx.0a1b2c.keep"), QStringLiteral(".~doc.docx.3d4e5f.tmp"),
                               QStringLiteral(".~doc.docx.abcdef.tmp"),  QStringLiteral(".~doc.docx.fedcba.tmp"),
                               QStringLiteral(".~other.docx.0a1b2c.tmp"), QStringLiteral("doc.docx"),
                               QStringLiteral("doc.docx.0a1b2c.tmp")};
    QCOMPARE(listing(folder), expected);
    QVERIFY(package.save({{package.mainPartName(), changedMain()}}));
    QCOMPARE(listing(folder), expected);

    // The next document of the same folder finds its own abandoned file from the folder's one reading.
    const QString other = document(folder, QStringLiteral("other.docx"));
    Package second;
    QVERIFY(Package::open(other, &second));
    QStringList remaining = expected;
    remaining.removeOne(QStringLiteral(".~other.docx.0a1b2c.tmp"));
    remaining << QStringLiteral("other.docx");
    remaining.sort();
    QStringList found = listing(folder);
    found.sort();
    QCOMPARE(found, remaining);
}

// A folder marked append-only lets a file be made but never renamed or removed: one failure,
// reported once, and no file of ours left in it.
void TestSaveSafety::appendOnlyFolderFailsOnce()
{
    const QString folder = folderFor(QStringLiteral("append-only"));
    const QString path = document(folder, QStringLiteral("doc.docx"),
                                  {{QStringLiteral("word/document.xml"), changedMain(QStringLiteral("alpha"))}});
    const QByteArray before = fileBytes(path);
    if (!chattr(QStringLiteral("+a"), folder))
        QSKIP("chattr +a is not possible here (needs root and a file system that keeps the mark)");
    const auto unmark = qScopeGuard([&] { chattr(QStringLiteral("-a"), folder); });

    const SessionResult result = runSession(path, QStringLiteral("alpha"), QStringLiteral("beta"));
    QVERIFY(result.opened);
    QCOMPARE(result.exceptions.size(), 1);
    QVERIFY2(result.exceptions.first().contains(QStringLiteral("追加")), qPrintable(result.exceptions.first()));
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(listing(folder), QStringList{QStringLiteral("doc.docx")});
}

void TestSaveSafety::nonRegularFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named-pipe") << QStringLiteral("fifo") << QStringLiteral("命名管道");
    QTest::newRow("link-to-pipe") << QStringLiteral("link") << QStringLiteral("命名管道");
    QTest::newRow("socket") << QStringLiteral("socket") << QStringLiteral("套接字");
    QTest::newRow("device") << QStringLiteral("device") << QStringLiteral("设备");
}

// Reading a named pipe once held a worker forever: anything but a regular file is refused
// before it is opened.
void TestSaveSafety::nonRegularFilesRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString folder = folderFor(QStringLiteral("special/") + QTest::currentDataTag());
    QString path = folder + QStringLiteral("/doc.docx");
    int socketFd = -1;
    const auto closeSocket = qScopeGuard([&] {
        if (socketFd >= 0)
            ::close(socketFd);
    });
    if (kind == QLatin1String("fifo") || kind == QLatin1String("link")) {
        const QString fifo = kind == QLatin1String("fifo") ? path : folder + QStringLiteral("/pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (fifo != path)
            QVERIFY(QFile::link(fifo, path));
    } else if (kind == QLatin1String("socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        qstrcpy(address.sun_path, name.constData());
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else {
        path = QStringLiteral("/dev/zero");
    }

    auto opening = std::async(std::launch::async, [path] {
        Package package;
        return Package::open(path, &package);
    });
    if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let a blocked reader go before failing, so the test program can end.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        QFAIL("opening a special file blocked");
    }
    const EngineStatus status = opening.get();
    QCOMPARE(status.code, EngineStatus::FileUnreadable);
    QCOMPARE(status.action, EngineStatus::Action::Open);
    QCOMPARE(status.file, path);
    // What kind of file it is, for the user: the fault names it.
    QVERIFY2(status.fault.contains(reason), qPrintable(status.fault));
}

// Saving once broke a hard link (the other name kept the old bytes): both names now show the
// new document, still one file.
// A copy of the document (what printing hands to LibreOffice) that cannot be written: the status
// names the document and the copy, keeps the system's words apart, and no file is made.
void TestSaveSafety::copyThatCannotBeWrittenNamesBoth()
{
    const QString folder = folderFor(QStringLiteral("copy"));
    const QString path = document(folder);
    std::shared_ptr<DocxDocument> opened;
    const EngineStatus open = DocxDocument::open(path, &opened);
    QVERIFY2(open, qPrintable(open.message()));
    const QString copy = folder + QStringLiteral("/no-such-folder/copy.docx");

    const EngineStatus status = opened->writeCopy(copy);
    QCOMPARE(status.code, EngineStatus::SaveFailed);
    QCOMPARE(status.action, EngineStatus::Action::SaveCopy);
    QCOMPARE(status.file, path);
    QCOMPARE(status.target, copy);
    QVERIFY(!status.libraryReason.isEmpty());
    QVERIFY2(leakedLibraryWords(status).isEmpty(), qPrintable(status.message()));
    QVERIFY2(status.message().contains(QStringLiteral("copy.docx")), qPrintable(status.message()));
    QCOMPARE(listing(folder), QStringList{QStringLiteral("doc.docx")});
}

void TestSaveSafety::hardLinksStayLinked()
{
    const QString folder = folderFor(QStringLiteral("hard-link"));
    const QString path = document(folder);
    const QString other = folder + QStringLiteral("/other-name.docx");
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    Package package;
    QVERIFY(Package::open(path, &package));
    QVERIFY(package.save({{package.mainPartName(), changedMain(QStringLiteral("through a link"))}}));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, nlink_t(2));
    QCOMPARE(fileBytes(other), fileBytes(path));
    QByteArray xml;
    Package reread;
    QVERIFY(Package::open(other, &reread));
    QVERIFY(reread.readPart(reread.mainPartName(), &xml));
    QVERIFY(xml.contains("through a link"));
    QCOMPARE(listing(folder), (QStringList{QStringLiteral("doc.docx"), QStringLiteral("other-name.docx")}));

    // A second save in the same session goes the same way.
    QVERIFY(package.save({{package.mainPartName(), changedMain(QStringLiteral("second"))}}));
    QCOMPARE(fileBytes(other), fileBytes(path));
}

void TestSaveSafety::copiesNeverWiderThanTheDocument_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("renamed over") << false;
    QTest::newRow("in place, hard-linked") << true;
}

// A private document's new bytes (the temporary file) and old bytes (the in-place copy) were
// readable by everybody while a save wrote them. Watched from another thread with no umask to
// narrow them: every copy seen is the owner's alone.
void TestSaveSafety::copiesNeverWiderThanTheDocument()
{
    QFETCH(bool, inPlace);
    const QString folder = folderFor(QStringLiteral("private/") + QTest::currentDataTag());
    const QString path = folder + QStringLiteral("/private.docx");
    QByteArray bytes(8 * 1024 * 1024, 'x');
    QVERIFY(writeBytes(path, bytes));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    if (inPlace)
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder + QStringLiteral("/link.docx")).constData()), 0);
    const mode_t umaskBefore = ::umask(0);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });

    std::atomic<bool> saving{true};
    std::atomic<int> seen{0};
    std::atomic<int> widestOtherBits{0};
    std::thread watcher([&] {
        while (saving) {
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
                if (!name.endsWith(QLatin1String(".tmp")) && !name.endsWith(QLatin1String(".keep")))
                    continue;
                struct stat st;
                if (::stat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) == 0) {
                    ++seen;
                    widestOtherBits |= int(st.st_mode & 077);
                }
            }
        }
    });
    for (int attempt = 0; attempt < 40 && seen == 0; ++attempt) {
        bytes[attempt] = 'y';
        QVERIFY(writeFileAtomically(path, bytes));
    }
    saving = false;
    watcher.join();
    QVERIFY2(seen > 0, "no save was caught writing its copy");
    QCOMPARE(widestOtherBits.load(), 0);
    QCOMPARE(int(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup)), 0);
}

// An in-place save (a hard-linked document) overwrites the document itself: killed between the
// write and the truncation, the file was neither the old document nor the new one, and the copy
// of the old bytes stayed hidden for good. Killed at random moments, a process saving two
// versions by turns leaves, once its leftovers are restored, one of the two whole, both names
// still one file, and no copy behind.
void TestSaveSafety::killedInPlaceSavesRecovered()
{
    const QString folder = folderFor(QStringLiteral("killed"));
    const QString path = folder + QStringLiteral("/doc.docx");
    const QString link = folder + QStringLiteral("/link.docx");
    // The second version is shorter, so a cut-off write shows as the first one's tail left behind.
    const QByteArray longer(1024 * 1024, 'a');
    const QByteArray shorter(256 * 1024, 'b');
    QVERIFY(writeBytes(path, longer));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    int restored = 0;
    for (int round = 0; round < 100; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELQOR_SAVING_CHILD"), path);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("savingChild")});
        QVERIFY(child.waitForStarted(30000));
        QVERIFY(child.waitForReadyRead(30000));  // saving from now on
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));

        const EngineStatus status = restoreInterruptedSave(path);
        QVERIFY2(status || status.code == EngineStatus::InterruptedSave, qPrintable(status.message()));
        restored += status.code == EngineStatus::InterruptedSave;
        const QByteArray now = fileBytes(path);
        QVERIFY2(now == longer || now == shorter, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(link).constData(), &st), 0);
        QCOMPARE(st.st_nlink, nlink_t(2));
        QCOMPARE(listing(folder), (QStringList{QStringLiteral("doc.docx"), QStringLiteral("link.docx")}));
    }
    qInfo("%d of 100 kills cut a save off and were restored", restored);
}

// Run by killedInPlaceSavesRecovered in a process of its own: saves two versions by turns until killed.
void TestSaveSafety::savingChild()
{
    const QString path = qEnvironmentVariable("VELQOR_SAVING_CHILD");
    if (path.isEmpty())
        QSKIP("only run as the child of killedInPlaceSavesRecovered");
    const QByteArray versions[] = {QByteArray(256 * 1024, 'b'), QByteArray(1024 * 1024, 'a')};
    printf("saving\n");
    fflush(stdout);
    for (int i = 0;; ++i)
        QVERIFY(writeFileAtomically(path, versions[i % 2]));
}

// A copy of old bytes left by a save cut off is put back when the document is next opened, which
// says so and changes nothing else; a copy a live save holds is left to it.
void TestSaveSafety::interruptedSaveRestoredAtOpen()
{
    const QString folder = folderFor(QStringLiteral("restored-at-open"));
    const QString path = document(folder);
    const QByteArray whole = fileBytes(path);
    const QString keep = keptCopyPath(path);
    QVERIFY(writeBytes(keep, whole));
    QVERIFY(writeBytes(path, whole.left(whole.size() / 2)));  // cut off halfway through a save

    {
        // Locked by a save under way: neither restored nor removed.
        const int held = ::open(QFile::encodeName(keep).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX), 0);
        QVERIFY(restoreInterruptedSave(path));
        ::close(held);
        QCOMPARE(fileBytes(path), whole.left(whole.size() / 2));
        QVERIFY(QFileInfo::exists(keep));
    }

    Package package;
    const EngineStatus status = Package::open(path, &package);
    QCOMPARE(status.code, EngineStatus::InterruptedSave);
    QCOMPARE(status.file, path);
    QCOMPARE(fileBytes(path), whole);
    QVERIFY(!QFileInfo::exists(keep));
    QVERIFY(Package::open(path, &package));
}

// Root can give the new file the old one's owner and group: it keeps them.
void TestSaveSafety::ownerKept()
{
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString folder = folderFor(QStringLiteral("owner"));
    const QString path = document(folder);
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 4321, 4322), 0);
    Package package;
    QVERIFY(Package::open(path, &package));
    QVERIFY(package.save({{package.mainPartName(), changedMain()}}));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(4321));
    QCOMPARE(st.st_gid, gid_t(4322));
}

// A user who may write a file but does not own it once became its owner: the file is written in
// place, owner and mode kept. The save runs in a child process as that other user.
void TestSaveSafety::ownerKeptForAnotherUser()
{
    if (::geteuid() != 0)
        QSKIP("acting as two users needs root");
    const QString folder = folderFor(QStringLiteral("shared-file"));
    const QString path = document(folder);
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 4321, 4321), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(work.path()).constData(), 0755), 0);
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::setgid(5432) != 0 || ::setuid(5432) != 0)
            ::_exit(2);
        Package package;
        if (!Package::open(path, &package))
            ::_exit(3);
        ::_exit(package.save({{package.mainPartName(), changedMain(QStringLiteral("by another user"))}}) ? 0 : 4);
    }
    int wstatus = 0;
    QCOMPARE(::waitpid(child, &wstatus, 0), child);
    QVERIFY(WIFEXITED(wstatus));
    QCOMPARE(WEXITSTATUS(wstatus), 0);

    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_uid, uid_t(4321));
    QCOMPARE(after.st_mode & 07777, mode_t(0666));
    QCOMPARE(after.st_ino, before.st_ino);
    Package reread;
    QByteArray xml;
    QVERIFY(Package::open(path, &reread));
    QVERIFY(reread.readPart(reread.mainPartName(), &xml));
    QVERIFY(xml.contains("by another user"));
    QCOMPARE(listing(folder), QStringList{QStringLiteral("doc.docx")});
}

void TestSaveSafety::damagedCopiedPartRefused_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("large");  // a 20 MiB part, checked as a stream rather than in memory
    QTest::addColumn<QString>("damage");
    QTest::newRow("crc-stored") << true << false << QStringLiteral("flip-byte");
    QTest::newRow("crc-deflated") << false << false << QStringLiteral("wrong-crc");
    QTest::newRow("deflate-garbage") << false << false << QStringLiteral("garbage");
    QTest::newRow("cut-short") << false << false << QStringLiteral("longer-size");
    QTest::newRow("large-crc") << false << true << QStringLiteral("wrong-crc");
    QTest::newRow("large-cut-short") << false << true << QStringLiteral("longer-size");
    QTest::newRow("large-whole") << false << true << QString();
    QTest::newRow("whole") << false << false << QString();
}

// A part the save copies without reading (here the styles) once went damaged into a file that
// was reported as changed: every copied entry is read back first, and the save refused.
void TestSaveSafety::damagedCopiedPartRefused()
{
    QFETCH(bool, stored);
    QFETCH(bool, large);
    QFETCH(QString, damage);
    const QString folder = folderFor(QStringLiteral("damaged/") + QTest::currentDataTag());
    const QString styles = large ? QStringLiteral("word/media/recording.bin") : QStringLiteral("word/styles.xml");
    QByteArray stylesXml = "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/"
                           "wordprocessingml/2006/main\">";
    for (int i = 0; i < 200; ++i)
        stylesXml += "<w:style w:styleId=\"S" + QByteArray::number(i) + "\"><w:name w:val=\"Style " +
                     QByteArray::number(i * 31) + "\"/></w:style>";
    stylesXml += "</w:styles>";
    if (large)
        stylesXml = stylesXml.repeated((20 << 20) / stylesXml.size() + 1);
    DocxFixtureOptions options;
    if (stored)
        options.storedParts.insert(styles);
    const QString path = document(folder, QStringLiteral("doc.docx"), {{styles, stylesXml}}, options);
    QByteArray zip = fileBytes(path);
    const EntryAt at = findEntry(zip, styles.toUtf8());
    QVERIFY(at.central > 0 && at.compressedSize > 100);
    if (damage == QLatin1String("flip-byte") || damage == QLatin1String("garbage")) {
        const int middle = at.data + int(at.compressedSize) / 2;
        for (int i = 0; i < (damage == QLatin1String("garbage") ? 16 : 1); ++i)
            zip[middle + i] = char(zip.at(middle + i) ^ 0x5a);
    } else if (damage == QLatin1String("wrong-crc")) {
        setField(&zip, at, crcField, fieldOf(zip, at, crcField) ^ 1);
    } else if (damage == QLatin1String("longer-size")) {
        setField(&zip, at, sizeField, fieldOf(zip, at, sizeField) + 100);
    }
    QVERIFY(writeBytes(path, zip));

    Package package;
    const EngineStatus opened = Package::open(path, &package);
    QVERIFY2(opened, qPrintable(opened.message()));
    const EngineStatus status = package.save({{package.mainPartName(), changedMain()}});
    if (damage.isEmpty()) {
        // An undamaged part, however large, is copied with its compressed bytes as they were.
        QVERIFY2(status, qPrintable(status.message()));
        const QByteArray saved = fileBytes(path);
        const EntryAt copied = findEntry(saved, styles.toUtf8());
        QVERIFY(copied.central > 0);
        QCOMPARE(saved.mid(copied.data, int(copied.compressedSize)), zip.mid(at.data, int(at.compressedSize)));
        return;
    }
    QCOMPARE(status.code, EngineStatus::CorruptZip);
    QCOMPARE(status.action, EngineStatus::Action::Save);
    QCOMPARE(status.file, path);
    QCOMPARE(status.part, styles);
    QVERIFY2(leakedLibraryWords(status).isEmpty(), qPrintable(status.message()));
    QCOMPARE(fileBytes(path), zip);
    QCOMPARE(listing(folder), QStringList{QStringLiteral("doc.docx")});
}

void TestSaveSafety::declaredSizesChecked_data()
{
    QTest::addColumn<QString>("craft");
    QTest::addColumn<EngineStatus::Code>("code");
    QTest::newRow("declares-1.7-gb") << QStringLiteral("huge-size") << EngineStatus::CorruptZip;
    QTest::newRow("compressed-past-file") << QStringLiteral("huge-compressed") << EngineStatus::CorruptZip;
    QTest::newRow("stored-sizes-differ") << QStringLiteral("stored-mismatch") << EngineStatus::CorruptZip;
    QTest::newRow("declares-300-mib") << QStringLiteral("past-limit") << EngineStatus::TooLarge;
    QTest::newRow("inflates-1000-to-1") << QStringLiteral("ratio") << EngineStatus::TooLarge;
    QTest::newRow("inflates-past-declared") << QStringLiteral("lies-small") << EngineStatus::CorruptZip;
}

// Sizes an archive declares are checked against the file and the limits before anything is
// allocated: a 2 KB file once had 1.7 GB allocated for it, a 3 MB one grew to 7 GB.
void TestSaveSafety::declaredSizesChecked()
{
    QFETCH(QString, craft);
    QFETCH(EngineStatus::Code, code);
    const QString folder = folderFor(QStringLiteral("sizes/") + QTest::currentDataTag());
    const QString main = QStringLiteral("word/document.xml");
    QByteArray mainXml = changedMain();
    DocxFixtureOptions options;
    if (craft == QLatin1String("past-limit"))
        mainXml = DocxFixture::document(incompressibleBody(700 * 1024));
    else if (craft == QLatin1String("ratio"))
        mainXml = DocxFixture::document(DocxFixture::paragraph(QStringLiteral("a")) + QByteArray(40 << 20, ' '));
    else if (craft == QLatin1String("stored-mismatch"))
        options.storedParts.insert(main);
    const QString path = document(folder, QStringLiteral("doc.docx"), {{main, mainXml}}, options);
    QByteArray zip = fileBytes(path);
    const EntryAt at = findEntry(zip, main.toUtf8());
    QVERIFY(at.central > 0);
    if (craft == QLatin1String("huge-size"))
        setField(&zip, at, sizeField, 1700u << 20);
    else if (craft == QLatin1String("huge-compressed"))
        setField(&zip, at, compressedField, 0x7ffffff0u);
    else if (craft == QLatin1String("stored-mismatch"))
        setField(&zip, at, sizeField, fieldOf(zip, at, sizeField) + 5000);
    else if (craft == QLatin1String("past-limit"))
        setField(&zip, at, sizeField, 300u << 20);
    else if (craft == QLatin1String("lies-small"))
        setField(&zip, at, sizeField, fieldOf(zip, at, sizeField) / 2);
    QVERIFY(writeBytes(path, zip));

    Package package;
    EngineStatus status = Package::open(path, &package);
    QByteArray xml;
    if (status)
        status = package.readPart(package.mainPartName(), &xml);
    QCOMPARE(status.code, code);
    QCOMPARE(status.file, path);
    QCOMPARE(status.part, main);
    QVERIFY(!status.fault.isEmpty());
    QVERIFY2(leakedLibraryWords(status).isEmpty(), qPrintable(status.message()));
    QVERIFY2(!status.message().contains(QLatin1String("std::")), qPrintable(status.message()));
    QVERIFY(xml.isEmpty());
}

QTEST_GUILESS_MAIN(TestSaveSafety)
#include "tst_savesafety.moc"
