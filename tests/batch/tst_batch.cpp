// velqorword-batch driven as a script drives it: the built executable run through QProcess on real
// documents, its exit status, its JSON and the files themselves read back independently.
#include "support/docxfixture.h"
#include "support/libreoffice.h"
#include "support/zipentries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// Gives each test, or each data row of one, a new temporary folder holding the same small
// documents, then runs the command there and judges it by what it leaves behind. init builds the
// folder; start launches the command with its data directory inside that folder, and execute adds
// input, waiting and captured output. Expected texts are worked out here from the documents' own
// text and compared with what is read back, so the command's report is not taken at its word.
// Tests that need files unchanged compare raw bytes or digests, while those that expect a
// replacement mostly compare extracted text. State such as the work folder, working directory and
// running processes lives in the test object and is renewed by init.
const QString pairsText = QStringLiteral("甲方\t乙方\n2024年\t2025年\n");

// The fixture's documents, by path under the work folder, and the text of each paragraph.
const QMap<QString, QStringList> fixtureDocuments = {
    {QStringLiteral("in/a.docx"), {QStringLiteral("甲方与甲方签订"), QStringLiteral("2024年1月")}},
    {QStringLiteral("in/b.docx"), {QStringLiteral("本合同由甲方起草")}},
    {QStringLiteral("in/c.docx"), {QStringLiteral("这里没有关键字")}},
    {QStringLiteral("in/sub/d.docx"), {QStringLiteral("甲方 2024年 甲方 2024年")}},
    {QStringLiteral("in/sub/a.docx"), {QStringLiteral("另一个甲方")}},
    {QStringLiteral("other/e.docx"), {QStringLiteral("甲方")}},
};

// The text of a .docx as its main part holds it, read with libzip rather than the engine.
QString docxText(const QString &path)
{
    // Text comes back exactly as the XML spells it, entities included, so fixture text and
    // keywords should avoid characters that XML escapes.
    QByteArray xml;
    // A readable but empty part gives an empty string, so a file that cannot be read gets a marker
    // text that no expected text equals.
    if (!readMainPart(path, &xml))
        return QStringLiteral("<unreadable>");
    // After "<w:t" the pattern accepts just a space or ">", which keeps longer element names such
    // as w:tab or w:tbl from being taken for text.
    static const QRegularExpression text(QStringLiteral("<w:t(?: [^>]*)?>([^<]*)</w:t>|</w:p>"));
    QString all;
    auto it = text.globalMatch(QString::fromUtf8(xml));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Group 1 is null when the paragraph end matched and empty, not null, for an empty text
        // element, so isNull separates the two. The fixture's in/a.docx thus reads as
        // "甲方与甲方签订\n2024年1月\n".
        all += m.captured(1).isNull() ? QStringLiteral("\n") : m.captured(1);
    }
    return all;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers that care
// whether it exists have to check that separately.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Missing parent folders are created first, which lets a test name a path such as
// broken/broken.docx directly. An existing file is truncated, and a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file under `root` with a digest of its bytes, to show that nothing at all was written.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included so that a stray temporary or lock file shows up as a difference.
    // Folders are not listed, so an empty folder left behind has to be looked for separately.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the root, so comparing two maps catches files added, removed or
        // renamed as well as changed bytes.
        files.insert(QDir(root).relativeFilePath(path), QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256));
    }
    return files;
}

struct Result
{
    // -1 stands for a command that did not start or did not finish in time and -2 for one that
    // crashed, so neither can equal an exit status a test expects.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void qtCoreOnly();
    void run_data();
    void run();
    void usageRefusedBeforeWriting_data();
    void usageRefusedBeforeWriting();
    void dryRunCountsAsARealRun();
    void legacyDocument();
    void interruptedRunLeavesWholeDocuments_data();
    void interruptedRunLeavesWholeDocuments();
    void undoLast();

private:
    // Builds the name under the work folder without touching the disk; the file need not exist.
    QString path(const QString &relative) const { return work->filePath(relative); }
    QString expand(const QString &argument) const;
    QProcess *start(const QStringList &arguments);
    Result execute(const QStringList &arguments, const QByteArray &input = QByteArray());
    void writeDocument(const QString &relative, const QStringList &paragraphs);
    // Checks every document of the report against the files: what it says was replaced is gone
    // from the original text and its replacement is there, the same number of times.
    void checkReport(const QJsonObject &report, const QMap<QString, QString> &before, const QString &outputDir);

    // Declared before the processes, so it is destroyed after them: a command still running is
    // ended before its folder is removed.
    std::unique_ptr<QTemporaryDir> work;
    QString workingDirectory;  // of the next command; the work folder when empty
    // Owns the processes handed out by start. Holding them by unique_ptr keeps those raw pointers
    // valid when the vector grows; they last until the next init.
    std::vector<std::unique_ptr<QProcess>> processes;
};

void TestBatch::init()
{
    // Qt Test calls init before each test function and each data row. Destroying a QProcess kills
    // a command that is still running, so this comes before the old work folder goes away.
    processes.clear();
    // undoLast changes the working directory, and the same object serves the later tests.
    workingDirectory.clear();
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    for (auto it = fixtureDocuments.begin(); it != fixtureDocuments.end(); ++it)
        writeDocument(it.key(), it.value());
    QVERIFY(writeFile(path(QStringLiteral("pairs.tsv")), pairsText.toUtf8()));
    // Both the command's data directory and a working directory in undoLast, so it must exist
    // before a process is started in it.
    QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
}

// The check macros return from the function they stand in, so a failure here marks the test as
// failed but does not stop the caller.
void TestBatch::writeDocument(const QString &relative, const QStringList &paragraphs)
{
    QByteArray body;
    for (const QString &p : paragraphs)
        body += DocxFixture::paragraph(p);
    QVERIFY(DocxFixture::write(path(relative), {{QStringLiteral("word/document.xml"), DocxFixture::document(body)}}));
}

// "@in/sub" becomes the absolute path of in/sub in the work folder. Data rows need this because
// they are built before init has made the folder they will run in. Anything without the "@", such
// as "-p" or a plain "in", goes to the command as written.
QString TestBatch::expand(const QString &argument) const
{
    QString a = argument;
    if (a.startsWith(QLatin1Char('@')))
        return path(a.mid(1));
    return a;
}

// Returns without waiting for the command to start, which lets a test act while it runs. The
// pointer belongs to the test object, so callers must not delete it.
QProcess *TestBatch::start(const QStringList &arguments)
{
    QStringList expanded;
    for (const QString &a : arguments)
        expanded << expand(a);
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The run's backups in the test's own folder, where --undo-last finds them and nothing else does.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(workingDirectory.isEmpty() ? work->path() : workingDirectory);
    process->start(QStringLiteral(VELQOR_BATCH_EXECUTABLE), expanded);
    processes.push_back(std::move(process));
    return processes.back().get();
}

// Runs the command to its end. On a failed start or after five minutes the default result comes
// back with exit code -1 and no output, and the exit code check in the test then fails.
Result TestBatch::execute(const QStringList &arguments, const QByteArray &input)
{
    QProcess *process = start(arguments);
    Result result;
    if (!process->waitForStarted(10000))
        return result;
    process->write(input);
    // Closing the channel gives the command its end of input; without it, a run that reads its
    // pairs from standard input would wait until the timeout.
    process->closeWriteChannel();
    if (!process->waitForFinished(300000))
        return result;
    // exitCode means nothing after a crash, so the exit status is looked at first.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2;
    result.out = QString::fromUtf8(process->readAllStandardOutput());
    result.err = QString::fromUtf8(process->readAllStandardError());
    return result;
}

// `before` holds the text of the documents as it was before the run, by path under the work
// folder, and must have an entry for each document the report can list. An empty outputDir means
// the run worked in place or was a dry run. A failed check leaves this function, not the calling
// test.
void TestBatch::checkReport(const QJsonObject &report, const QMap<QString, QString> &before, const QString &outputDir)
{
    const QJsonArray documents = report.value(QStringLiteral("documents")).toArray();
    QMap<QString, int> statuses;
    for (const QJsonValue &value : documents) {
        const QJsonObject d = value.toObject();
        const QString file = d.value(QStringLiteral("path")).toString();
        const QString relative = QDir(work->path()).relativeFilePath(QFileInfo(file).absoluteFilePath());
        const QString status = d.value(QStringLiteral("status")).toString();
        ++statuses[status];
        QVERIFY2(before.contains(relative), qPrintable(relative));
        // Output files keep their bare name and no subfolder: in/a.docx with output folder out is
        // looked for at out/a.docx.
        const QString written = outputDir.isEmpty() ? file : QDir(outputDir).filePath(QFileInfo(file).fileName());
        // A failed document must explain itself and claim no replacements. Its text is not
        // compared, since it may have none, but it has already been counted for the summary.
        if (status == QLatin1String("failed")) {
            QVERIFY(!d.value(QStringLiteral("reason")).toString().isEmpty());
            QVERIFY(!d.value(QStringLiteral("code")).toString().isEmpty());
            QVERIFY(d.value(QStringLiteral("keywords")).toArray().isEmpty());
            continue;
        }
        // isNull is true for a JSON null and false for a missing key, so the report has to carry
        // "reason": null here.
        QVERIFY2(d.value(QStringLiteral("reason")).isNull(), qPrintable(relative));
        const QString original = before.value(relative);
        QString expected = original;
        int total = 0;
        // The keywords are replayed in the report's order on one running text, so a later keyword
        // is counted in what the earlier ones left. For in/sub/d.docx, "甲方 2024年 甲方 2024年", the
        // counts are 2 and 2, the total is 4 and the expected text is "乙方 2025年 乙方 2025年".
        for (const QJsonValue &k : d.value(QStringLiteral("keywords")).toArray()) {
            const QString keyword = k.toObject().value(QStringLiteral("keyword")).toString();
            const QString replacement = k.toObject().value(QStringLiteral("replacement")).toString();
            const int count = k.toObject().value(QStringLiteral("count")).toInt(-1);
            // The default of -1 makes a missing or non-numeric value fail instead of passing as
            // zero.
            QCOMPARE(k.toObject().value(QStringLiteral("elsewhere")).toInt(-1), 0);
            QCOMPARE(count, expected.count(keyword));
            expected.replace(keyword, replacement);
            total += count;
        }
        // The status must follow from the counts: one replacement is enough for "changed", and a
        // document whose keywords all count zero is "unchanged".
        QCOMPARE(status, total > 0 ? QStringLiteral("changed") : QStringLiteral("unchanged"));
        // Three outcomes: with an output folder the copy has the new text and the source keeps the
        // old; in place the source itself has the new text; after a dry run or with nothing
        // replaced the source is as before. An unchanged document must not be copied to the output
        // folder either.
        if (status == QLatin1String("changed") && !outputDir.isEmpty()) {
            QCOMPARE(docxText(written), expected);
            QCOMPARE(docxText(file), original);
        } else if (status == QLatin1String("changed") && !report.value(QStringLiteral("summary")).toObject().value(QStringLiteral("dryRun")).toBool()) {
            QCOMPARE(docxText(file), expected);
        } else {
            QCOMPARE(docxText(file), original);
            if (!outputDir.isEmpty())
                QVERIFY2(!QFileInfo::exists(written), qPrintable(written));
        }
    }
    const QJsonObject summary = report.value(QStringLiteral("summary")).toObject();
    QCOMPARE(summary.value(QStringLiteral("changed")).toInt(), statuses.value(QStringLiteral("changed")));
    QCOMPARE(summary.value(QStringLiteral("unchanged")).toInt(), statuses.value(QStringLiteral("unchanged")));
    QCOMPARE(summary.value(QStringLiteral("failed")).toInt(), statuses.value(QStringLiteral("failed")));
}

// The command must run where no display server is installed: Qt Core, never Gui or Widgets.
void TestBatch::qtCoreOnly()
{
    // ldd also lists the libraries that other libraries pull in, so an indirect dependency on Gui
    // fails the test too.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(VELQOR_BATCH_EXECUTABLE)});
    QVERIFY(ldd.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // Finding Core first proves that ldd gave a usable listing; with empty output the two negative
    // checks below would pass for nothing.
    QVERIFY2(libraries.contains(QLatin1String("libQt5Core")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QLatin1String("libQt5Gui")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QLatin1String("libQt5Widgets")), qPrintable(libraries));
}

void TestBatch::run_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    // "path status" per document the report must list, in its order.
    QTest::addColumn<QStringList>("documents");
    QTest::addColumn<QString>("outputDir");

    // What a run on the folder without -r must list: in/sub is left out, and c.docx is listed
    // although it holds no keyword.
    const QStringList inFolder = {QStringLiteral("in/a.docx changed"), QStringLiteral("in/b.docx changed"),
                                  QStringLiteral("in/c.docx unchanged")};
    QTest::newRow("folder") << QStringList{"-p", "@pairs.tsv", "@in"} << QByteArray() << 0 << inFolder << QString();
    QTest::newRow("recursive") << QStringList{"-r", "-p", "@pairs.tsv", "@in"} << QByteArray() << 0
                               << (inFolder + QStringList{"in/sub/a.docx changed", "in/sub/d.docx changed"}) << QString();
    // b.docx is reached twice, by name and through its folder. It must be listed once, at its
    // first place, ahead of a.docx.
    QTest::newRow("file-and-its-folder-once") << QStringList{"-p", "@pairs.tsv", "@in/b.docx", "@in"} << QByteArray() << 0
                                              << QStringList{"in/b.docx changed", "in/a.docx changed", "in/c.docx unchanged"}
                                              << QString();
    QTest::newRow("pairs-from-stdin") << QStringList{"-q", "--pairs", "-", "@in"} << pairsText.toUtf8() << 0 << inFolder
                                      << QString();
    QTest::newRow("one-job") << QStringList{"-j", "1", "-p", "@pairs.tsv", "@in", "@other"} << QByteArray() << 0
                             << (inFolder + QStringList{"other/e.docx changed"}) << QString();
    QTest::newRow("dry-run") << QStringList{"--dry-run", "-p", "@pairs.tsv", "@in"} << QByteArray() << 0 << inFolder
                             << QString();
    QTest::newRow("output-dir") << QStringList{"-o", "@out", "-p", "@pairs.tsv", "@in"} << QByteArray() << 0 << inFolder
                                << QStringLiteral("out");
    QTest::newRow("all-stories") << QStringList{"--all-stories", "-p", "@pairs.tsv", "@other/e.docx"} << QByteArray() << 0
                                 << QStringList{"other/e.docx changed"} << QString();
    // Documents come from the table's heading in column order, so b.docx, which has no column, is
    // not listed. In e.docx the cell for 甲方 is empty, which deletes the keyword: one replacement,
    // hence "changed".
    QTest::newRow("matrix") << QStringList{"-m", "@in/matrix.tsv"} << QByteArray() << 0
                            << QStringList{"in/a.docx changed", "in/c.docx unchanged", "other/e.docx changed"} << QString();
    // One bad document gives exit status 1 but must not stop the run: c.docx, which comes after
    // it, is still processed.
    QTest::newRow("failed-document") << QStringList{"-p", "@pairs.tsv", "@in/a.docx", "@broken/broken.docx", "@in/c.docx"}
                                     << QByteArray() << 1
                                     << QStringList{"in/a.docx changed", "broken/broken.docx failed", "in/c.docx unchanged"}
                                     << QString();
}

void TestBatch::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QStringList, documents);
    QFETCH(QString, outputDir);

    // Mode 2: a's keyword and c's replacement differ; a path relative to the table's folder.
    QVERIFY(writeFile(path(QStringLiteral("in/matrix.tsv")),
                      QStringLiteral("关键字\ta.docx\tc.docx\t../other/e.docx\n甲方\t丙方\t丁方\t\n签订\t订立\t签\t签\n").toUtf8()));
    // Kept in a folder of its own so that the rows that take the whole of in do not pick it up.
    QVERIFY(writeFile(path(QStringLiteral("broken/broken.docx")), "not a document"));
    // Read before the command runs, because a run in place overwrites these texts.
    QMap<QString, QString> before;
    for (auto it = fixtureDocuments.begin(); it != fixtureDocuments.end(); ++it)
        before.insert(it.key(), docxText(path(it.key())));
    // checkReport insists on an entry for each listed document; the text is not used for a failed
    // one.
    before.insert(QStringLiteral("broken/broken.docx"), QString());
    const QByteArray originalA = fileBytes(path(QStringLiteral("in/a.docx")));

    const Result result = execute(arguments + QStringList{"--report", "@report.json"}, input);
    QVERIFY2(result.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(result.exitCode).arg(result.err)));
    // The summary line is expected in each row, the one with -q included.
    QVERIFY2(result.out.startsWith(QStringLiteral("共处理 %1 个文档").arg(documents.size())), qPrintable(result.out));
    // stderr is not a terminal here: no progress bar, only the failures' lines.
    QVERIFY2(!result.err.contains(QLatin1Char('\r')), qPrintable(result.err));
    // Nothing else on it either: no debugging lines, no log of the seam.
    const QStringList errorLines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The row that exits with 1 has a single broken document, so one line is expected there and
    // none elsewhere.
    QCOMPARE(errorLines.size(), exitCode == 1 ? 1 : 0);
    for (const QString &line : errorLines)
        QVERIFY2(line.startsWith(QStringLiteral("失败：")), qPrintable(line));

    const QJsonObject report = QJsonDocument::fromJson(fileBytes(path(QStringLiteral("report.json")))).object();
    QStringList listed;
    for (const QJsonValue &d : report.value(QStringLiteral("documents")).toArray()) {
        const QString file = QDir(work->path()).relativeFilePath(QFileInfo(d.toObject().value(QStringLiteral("path")).toString()).absoluteFilePath());
        listed << file + QLatin1Char(' ') + d.toObject().value(QStringLiteral("status")).toString();
    }
    // Compares paths, statuses and order in one go, which checkReport does not: it looks at
    // documents one by one and would not notice one left out.
    QCOMPARE(listed, documents);
    checkReport(report, before, outputDir.isEmpty() ? QString() : path(outputDir));
    // Bytes are stricter than text: a file saved again with the same text would be caught here.
    if (!outputDir.isEmpty() || arguments.contains(QStringLiteral("--dry-run")))
        QCOMPARE(fileBytes(path(QStringLiteral("in/a.docx"))), originalA);
    // Only a run in place keeps originals.
    const bool inPlace = outputDir.isEmpty() && !arguments.contains(QStringLiteral("--dry-run"));
    // The backup entry must be a JSON null when nothing was changed in place; a missing key does
    // not count as null.
    QCOMPARE(!report.value(QStringLiteral("summary")).toObject().value(QStringLiteral("backup")).isNull(), inPlace);
    // Listing a folder that does not exist gives an empty list, so this also holds for runs that
    // create no backup folder.
    const QStringList kept = QDir(path(QStringLiteral("data/VelqorWORD/backups"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(kept.size(), inPlace ? 1 : 0);
    // The window's history finds the run's record beside its backups.
    if (inPlace)
        QVERIFY(QFileInfo::exists(path(QStringLiteral("data/VelqorWORD/backups/%1/run.json").arg(kept.first()))));
}

void TestBatch::usageRefusedBeforeWriting_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("pairs");
    // What the message must name.
    QTest::addColumn<QString>("named");

    const QByteArray good = pairsText.toUtf8();
    QTest::newRow("pairs-line-without-tab") << QStringList{"-p", "@bad.tsv", "@in"} << QByteArray("甲方\t乙方\n2024年 2025年\n")
                                            << QStringLiteral("第2行");
    QTest::newRow("pairs-empty-keyword") << QStringList{"-p", "@bad.tsv", "@in"} << QByteArray("甲方\t乙方\n\t乙方\n")
                                         << QStringLiteral("第2行");
    QTest::newRow("pairs-not-utf8") << QStringList{"-p", "@bad.tsv", "@in"} << QByteArray("\xbc\xd7\xb7\xbd\t\xd2\xd2\n")
                                    << QStringLiteral("第1行");
    QTest::newRow("pairs-missing") << QStringList{"-p", "@none.tsv", "@in"} << good << QStringLiteral("none.tsv");
    // Two documents in the heading but one replacement in the row. A deliberately empty cell still
    // needs its tab, as in the table that run writes for e.docx.
    QTest::newRow("matrix-short-row") << QStringList{"-m", "@bad.tsv"} << QByteArray("关键字\tin/a.docx\tin/b.docx\n甲方\t乙方\n")
                                      << QStringLiteral("第2行");
    QTest::newRow("matrix-no-heading") << QStringList{"-m", "@bad.tsv"} << QByteArray("keyword\tin/a.docx\n甲方\t乙方\n")
                                       << QStringLiteral("关键字");
    // One good path among the inputs is not enough: in exists, yet the whole command is refused.
    QTest::newRow("path-missing") << QStringList{"-p", "@bad.tsv", "@in", "@nowhere"} << good << QStringLiteral("nowhere");
    QTest::newRow("unknown-option") << QStringList{"--frobnicate", "-p", "@bad.tsv", "@in"} << good
                                    << QStringLiteral("--frobnicate");
    QTest::newRow("no-pairs") << QStringList{"@in"} << good << QStringLiteral("--pairs");
    QTest::newRow("pairs-and-matrix") << QStringList{"-p", "@bad.tsv", "-m", "@bad.tsv", "@in"} << good
                                      << QStringLiteral("--matrix");
    QTest::newRow("jobs-zero") << QStringList{"-j", "0", "-p", "@bad.tsv", "@in"} << good << QStringLiteral("--jobs");
    QTest::newRow("output-is-input") << QStringList{"-o", "@in", "-p", "@bad.tsv", "@in"} << good << QStringLiteral("输出文件夹");
    // The output folder is not itself an input, but it holds e.docx, which is, so the copy would
    // land on its own source.
    QTest::newRow("output-is-a-documents-folder") << QStringList{"-o", "@other", "-p", "@bad.tsv", "@in", "@other/e.docx"}
                                                  << good << QStringLiteral("e.docx");
    // With -r the input reaches below in/sub, so the output folder would lie inside the tree being
    // read.
    QTest::newRow("output-inside-recursive-input") << QStringList{"-r", "-o", "@in/sub/out", "-p", "@bad.tsv", "@in"} << good
                                                   << QStringLiteral("输出文件夹");
    // in/a.docx and in/sub/a.docx would both be written to out/a.docx.
    QTest::newRow("output-shared-name") << QStringList{"-r", "-o", "@out", "-p", "@bad.tsv", "@in"} << good
                                        << QStringLiteral("同名");
    QTest::newRow("undo-with-paths") << QStringList{"--undo-last", "@in"} << good << QStringLiteral("--undo-last");
}

// A command that cannot be what the user meant is refused with status 2 before any file is
// written: no document, no output folder, no backup, no report.
void TestBatch::usageRefusedBeforeWriting()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, pairs);
    QFETCH(QString, named);

    QVERIFY(writeFile(path(QStringLiteral("bad.tsv")), pairs));
    // Taken after bad.tsv is written, so a difference can come only from the command. The snapshot
    // covers the data folder and the report's path as well as the documents.
    const QMap<QString, QByteArray> before = snapshot(work->path());
    const Result result = execute(arguments + QStringList{"--report", "@report.json"});
    QVERIFY2(result.exitCode == 2, qPrintable(QStringLiteral("exit %1: %2").arg(result.exitCode).arg(result.err)));
    QVERIFY2(result.err.contains(named), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    QCOMPARE(snapshot(work->path()), before);
    // The snapshot lists files alone, so an output folder created and left empty would escape it.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("out"))));
}

// What --dry-run announces is what a real run then does, document by document and keyword by keyword.
void TestBatch::dryRunCountsAsARealRun()
{
    // The dry run has to go first: after the real one the keywords are gone and the counts would
    // differ.
    const QMap<QString, QByteArray> before = snapshot(path(QStringLiteral("in")));
    const Result dry = execute({"-r", "--dry-run", "-p", "@pairs.tsv", "--report", "-", "@in"});
    QCOMPARE(dry.exitCode, 0);
    QCOMPARE(snapshot(path(QStringLiteral("in"))), before);
    const Result real = execute({"-r", "-p", "@pairs.tsv", "--report", "-", "@in"});
    QCOMPARE(real.exitCode, 0);
    QVERIFY(snapshot(path(QStringLiteral("in"))) != before);

    const QJsonArray dryDocuments = QJsonDocument::fromJson(dry.out.toUtf8()).object().value(QStringLiteral("documents")).toArray();
    const QJsonArray realDocuments = QJsonDocument::fromJson(real.out.toUtf8()).object().value(QStringLiteral("documents")).toArray();
    // Output that is not pure JSON parses to an empty document. Checking for five entries keeps
    // two such failures from comparing as equal; the five are three in the folder and two in its
    // subfolder.
    QCOMPARE(dryDocuments.size(), 5);
    QCOMPARE(dryDocuments, realDocuments);
    // With the report on standard output, the summary line goes to standard error.
    QVERIFY2(dry.err.contains(QStringLiteral("共处理 5 个文档")), qPrintable(dry.err));
}

// A .doc goes through LibreOffice, with the same report and status as a .docx beside it.
void TestBatch::legacyDocument()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (Writer) is not installed");
    QVERIFY(QDir().mkpath(path(QStringLiteral("legacy"))));
    // The .doc is made from in/a.docx, so the counts expected below are those of that document.
    QVERIFY(convertWithLibreOffice({path(QStringLiteral("in/a.docx"))}, QStringLiteral("doc:MS Word 97"), path(QStringLiteral("legacy"))));
    QVERIFY(QFile::copy(path(QStringLiteral("in/c.docx")), path(QStringLiteral("legacy/c.docx"))));

    const Result result = execute({"-p", "@pairs.tsv", "--report", "@report.json", "@legacy"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QJsonArray documents = QJsonDocument::fromJson(fileBytes(path(QStringLiteral("report.json")))).object()
                                     .value(QStringLiteral("documents")).toArray();
    QCOMPARE(documents.size(), 2);
    const QJsonObject doc = documents.at(0).toObject();
    QVERIFY(doc.value(QStringLiteral("path")).toString().endsWith(QLatin1String("a.doc")));
    QCOMPARE(doc.value(QStringLiteral("status")).toString(), QStringLiteral("changed"));
    const QJsonArray keywords = doc.value(QStringLiteral("keywords")).toArray();
    // Keywords come in the order of the pairs file: 甲方 stands twice in the first paragraph, 2024年
    // once in the second.
    QCOMPARE(keywords.at(0).toObject().value(QStringLiteral("count")).toInt(), 2);
    QCOMPARE(keywords.at(1).toObject().value(QStringLiteral("count")).toInt(), 1);
    QCOMPARE(documents.at(1).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("unchanged"));

    // LibreOffice reads the changed .doc back on its own.
    QVERIFY(convertWithLibreOffice({path(QStringLiteral("legacy/a.doc"))}, QStringLiteral("txt:Text (encoded):UTF8"),
                                   path(QStringLiteral("text"))));
    const QString text = readConvertedText(path(QStringLiteral("text/a.txt")));
    QVERIFY2(text.contains(QStringLiteral("乙方与乙方签订")) && text.contains(QStringLiteral("2025年1月")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("甲方")));
}

void TestBatch::interruptedRunLeavesWholeDocuments_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("sigterm") << int(SIGTERM);
    QTest::newRow("sigint") << int(SIGINT);
}

// A signal in the middle of a run: the document under way is finished, the others are left as
// they were and reported as not processed; the command says it was interrupted.
void TestBatch::interruptedRunLeavesWholeDocuments()
{
    QFETCH(int, signalNumber);
    // Documents large enough that one takes a noticeable moment, many enough that the signal
    // comes long before the last.
    QStringList paragraphs;
    for (int i = 0; i < 3000; ++i)
        paragraphs << QStringLiteral("第%1段：甲方与甲方，2024年。").arg(i);
    const int count = 40;
    QMap<QString, QByteArray> originals;
    for (int i = 0; i < count; ++i) {
        // Two digits, doc00 to doc39, make the order by name the same as the order by number, so
        // doc00 is the first to be processed.
        const QString relative = QStringLiteral("many/doc%1.docx").arg(i, 2, 10, QLatin1Char('0'));
        writeDocument(relative, paragraphs);
        originals.insert(relative, fileBytes(path(relative)));
    }
    // The documents have identical paragraphs, so one text before and one after serve for all
    // forty.
    const QString originalText = docxText(path(QStringLiteral("many/doc00.docx")));
    // replace changes the string it is called on, hence the copy that leaves the original text
    // alone.
    const QString completeText = QString(originalText).replace(QStringLiteral("甲方"), QStringLiteral("乙方"))
                                     .replace(QStringLiteral("2024年"), QStringLiteral("2025年"));

    // One job keeps the work in sequence, so most documents are still waiting when the first is
    // done. start is used because execute would block until the run is over.
    QProcess *process = start({"-j", "1", "-p", "@pairs.tsv", "--report", "@report.json", "@many"});
    QVERIFY(process->waitForStarted(10000));
    // The signal comes once the first document is written.
    QElapsedTimer waited;
    waited.start();
    while (fileBytes(path(QStringLiteral("many/doc00.docx"))) == originals.value(QStringLiteral("many/doc00.docx"))
           && waited.elapsed() < 120000 && process->state() == QProcess::Running)
        QThread::msleep(5);
    QCOMPARE(process->state(), QProcess::Running);
    ::kill(pid_t(process->processId()), signalNumber);
    QVERIFY(process->waitForFinished(120000));
    // A process ended by the signal itself would count as a crash. A normal exit with status 3
    // shows that the command handled the signal and closed down by its own choice.
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 3);

    const QJsonObject report = QJsonDocument::fromJson(fileBytes(path(QStringLiteral("report.json")))).object();
    const QJsonArray documents = report.value(QStringLiteral("documents")).toArray();
    // The report lists the documents the run did not get to as well, so the count stays at forty.
    QCOMPARE(documents.size(), count);
    int changed = 0, notProcessed = 0;
    for (const QJsonValue &value : documents) {
        const QJsonObject d = value.toObject();
        const QString relative = QDir(work->path()).relativeFilePath(d.value(QStringLiteral("path")).toString());
        const QString status = d.value(QStringLiteral("status")).toString();
        // A document must be entirely replaced or byte for byte as it was; one left half done
        // fails on either side.
        if (status == QLatin1String("changed")) {
            ++changed;
            QCOMPARE(docxText(path(relative)), completeText);
        } else {
            QCOMPARE(status, QStringLiteral("not-processed"));
            ++notProcessed;
            QVERIFY2(fileBytes(path(relative)) == originals.value(relative), qPrintable(relative));
        }
    }
    // At least one of each kind is needed, or the run was not really caught in the middle and the
    // checks above prove little.
    QVERIFY(changed >= 1);
    QVERIFY2(notProcessed >= 1, "the run ended before the signal could stop it");
    QCOMPARE(report.value(QStringLiteral("summary")).toObject().value(QStringLiteral("notProcessed")).toInt(), notProcessed);
}

// --undo-last puts back the newest run's documents, as the report's button does; called again it
// goes on with the run before (it used to undo the same run again and fail); with nothing left to
// undo it says so and succeeds.
void TestBatch::undoLast()
{
    // The data folder is still empty here, so this is the case with no run recorded at all.
    const Result none = execute({"--undo-last"});
    QCOMPARE(none.exitCode, 0);
    QVERIFY2(none.out.contains(QStringLiteral("没有可撤销的替换")), qPrintable(none.out));

    const QMap<QString, QByteArray> before = snapshot(path(QStringLiteral("in")));
    // No "@" this time: the command gets relative names and resolves them against the work folder,
    // which matters for the undo further down.
    QCOMPARE(execute({"-p", "pairs.tsv", "in"}).exitCode, 0);
    const QMap<QString, QByteArray> afterFirst = snapshot(path(QStringLiteral("in")));
    QVERIFY(afterFirst != before);
    // The second run replaces what the first one put in, 甲方 to 乙方 and then to 丙方, so both change
    // the same two documents, a and b, and the order of undoing shows in the bytes.
    QVERIFY(writeFile(path(QStringLiteral("pairs2.tsv")), QStringLiteral("乙方\t丙方\n").toUtf8()));
    QCOMPARE(execute({"-p", "pairs2.tsv", "in"}).exitCode, 0);
    QVERIFY(snapshot(path(QStringLiteral("in"))) != afterFirst);

    // Documents named relative to where the run was started are found from anywhere.
    workingDirectory = path(QStringLiteral("data"));
    const Result newest = execute({"--undo-last"});
    QVERIFY2(newest.exitCode == 0, qPrintable(newest.err));
    QVERIFY2(newest.out.startsWith(QStringLiteral("已撤销 2 个文档")), qPrintable(newest.out));
    // One undo goes back a single run: the bytes are those between the two runs, not the
    // originals.
    QCOMPARE(snapshot(path(QStringLiteral("in"))), afterFirst);

    const Result older = execute({"--undo-last"});
    QVERIFY2(older.exitCode == 0, qPrintable(older.err));
    QVERIFY2(older.out.startsWith(QStringLiteral("已撤销 2 个文档")), qPrintable(older.out));
    QVERIFY2(older.err.isEmpty(), qPrintable(older.err));
    QCOMPARE(snapshot(path(QStringLiteral("in"))), before);

    const Result nothingLeft = execute({"--undo-last"});
    QCOMPARE(nothingLeft.exitCode, 0);
    QVERIFY2(nothingLeft.out.contains(QStringLiteral("没有可撤销的替换")), qPrintable(nothingLeft.out));
    // With runs recorded but all undone, the message has to say so in addition to the text it
    // shares with the empty case.
    QVERIFY2(nothingLeft.out.contains(QStringLiteral("都已撤销")), qPrintable(nothingLeft.out));
    QCOMPARE(snapshot(path(QStringLiteral("in"))), before);
}

// Runs the tests under a QCoreApplication, so the test program needs no display server either.
QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
