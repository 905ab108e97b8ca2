// Printing through LibreOffice and CUPS.
#include "engine/print/printing.h"

#include "engine/base/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Turns a document into PDF with a headless LibreOffice, then either hands that PDF to the CUPS lp
// command or writes it to a file. The run checks the request and, for a printer, the print system
// first, then lays out the whole document to learn its page count, and only then validates the
// page ranges against it. External programs go through one helper that blocks with a time limit
// and reports start failure, timeout, crash and exit code in one result. Intermediate files live
// in a temporary folder that lasts as long as the run.
constexpr int startTimeout = 30 * 1000;
// A long document takes LibreOffice a while to lay out (an 870-page one about a minute here).
constexpr int layoutTimeout = 10 * 60 * 1000;
// Applies to lpstat and lp alike; neither lays anything out, so they get far less time than
// LibreOffice.
constexpr int printTimeout = 60 * 1000;

// `why` in our words; `libraryWords` what a program we ran said, kept apart.
EngineStatus cannotPrint(const QString &why, const QString &libraryWords = QString())
{
    return EngineStatus::error(EngineStatus::Unsupported, why).during(EngineStatus::Action::Print).because(libraryWords);
}

// The same for LibreOffice itself failing (missing, or failing to lay the document out).
EngineStatus officeCannotPrint(EngineStatus::Code code, const QString &why, const QString &libraryWords = QString())
{
    // The caller picks the code here, so OfficeMissing and OfficeFailed stay distinguishable from
    // the Unsupported that cannotPrint() gives for everything else.
    return EngineStatus::error(code, why).during(EngineStatus::Action::Print).because(libraryWords);
}

struct ProcessResult
{
    // True only after a normal exit. It stays false, with exitCode at -1 or meaningless, when the
    // program did not start, timed out or crashed, so test it before exitCode.
    bool ran = false;
    int exitCode = -1;
    QString output;  // standard output and error together, trimmed
};

// Blocks the calling thread until the program ends or `timeout` milliseconds pass. On a start
// failure or a timeout `output` holds a message made here or by Qt instead of the program's own
// words.
ProcessResult runProcess(const QString &program, const QStringList &args, int timeout)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The print system's answers are parsed, so they must not be translated.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ProcessResult result;
    if (!process.waitForStarted(startTimeout)) {
        result.output = process.errorString();
        return result;
    }
    if (!process.waitForFinished(timeout)) {
        // The second wait lets the killed process be reaped before the QProcess is destroyed, and
        // is itself bounded. What the program had printed so far is dropped in favour of the
        // message, which for the layout limit of 600000 ms names 600 seconds.
        process.kill();
        process.waitForFinished(startTimeout);
        result.output = QStringLiteral("超过 %1 秒仍未完成").arg(timeout / 1000);
        return result;
    }
    result.ran = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return result;
}

// The default destination of CUPS, or empty with the reason in `*why` and what lpstat said in
// `*output`.
QString defaultPrinter(QString *why, QString *output)
{
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    if (lpstat.isEmpty()) {
        *why = QStringLiteral("本机没有打印系统（找不到 lpstat 命令，需要安装并启动 CUPS）");
        return QString();
    }
    const ProcessResult result = runProcess(lpstat, {QStringLiteral("-d")}, printTimeout);
    // The colon matters: lpstat's "no system default destination" lacks it, so it does not match
    // and counts as no printer. The name ends at the first whitespace.
    static const QRegularExpression destination(QStringLiteral("system default destination:\\s*(\\S+)"));
    const QRegularExpressionMatch match = destination.match(result.output);
    if (result.ran && result.exitCode == 0 && match.hasMatch())
        return match.captured(1);
    *why = QStringLiteral("本机没有设置默认打印机");
    *output = result.output;
    return QString();
}

QString office()
{
    // Tried in this order, so soffice wins when both names are on the PATH.
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

// Lays `input` out as PDF in `folder`; `pageRange` (LibreOffice's form, "1,3,5-7") limits it to
// those pages. The PDF's path, or empty with what LibreOffice said.
QString render(const QString &soffice, const QString &input, const QString &folder, const QString &pageRange,
               QString *why)
{
    // Its own profile, so that a LibreOffice already running (or another session printing)
    // neither takes the job over nor locks us out.
    const QString profile = QDir(folder).filePath(QStringLiteral("profile"));
    const QString outDir = QDir(folder).filePath(QStringLiteral("pdf"));
    QString filter = QStringLiteral("pdf:writer_pdf_Export");
    // The range is pasted into JSON without escaping, which holds because run() builds it from
    // numbers, hyphens and commas alone. "1,3-5" gives
    // pdf:writer_pdf_Export:{"PageRange":{"type":"string","value":"1,3-5"}}.
    if (!pageRange.isEmpty())
        filter += QStringLiteral(":{\"PageRange\":{\"type\":\"string\",\"value\":\"%1\"}}").arg(pageRange);
    const QStringList args = {
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
        QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
        QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), outDir, input};
    const ProcessResult result = runProcess(soffice, args, layoutTimeout);
    // LibreOffice keeps the input's base name, so document.docx is expected as document.pdf in the
    // output folder.
    const QString pdf = QDir(outDir).filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".pdf"));
    // Success is judged by the PDF itself: size() is 0 for a missing file as well as an empty one,
    // so both end in the failure below.
    if (result.ran && QFileInfo(pdf).size() > 0)
        return pdf;
    *why = result.output.isEmpty() ? QStringLiteral("no PDF written") : result.output;
    return QString();
}

// Pages of a PDF as LibreOffice writes it: one page object each (it writes no object streams).
int pageCount(const QString &pdf)
{
    QFile file(pdf);
    // An unreadable file counts as 0 pages, which makes run() reject any requested range as past
    // the end.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray data = file.readAll();
    // The explicit size: the QByteArray overload stops at the first NUL of the binary streams.
    const QString bytes = QString::fromLatin1(data.constData(), data.size());
    // The lookahead keeps page tree nodes out of the count: "/Type/Page/Parent" matches, "/Type
    // /Pages" does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    int count = 0;
    for (auto it = page.globalMatch(bytes); it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace

// Splits at commas and appends one inclusive pair per part, in the order typed and without merging
// overlaps: "1,3,5-12" gives (1,1), (3,3), (5,12). On failure `*why` is set and `*ranges` may hold
// the parts before the bad one. An empty part is an error, so "1,,3" fails, as does an empty
// string.
bool PrintJob::parsePages(const QString &pages, QVector<QPair<int, int>> *ranges, QString *why)
{
    ranges->clear();
    static const QRegularExpression range(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
    // Only chooses the message: a part such as "p1s2" is refused either way, but gets told that
    // section-based page numbers are unsupported.
    static const QRegularExpression section(QStringLiteral("[pPsS]\\s*\\d"));
    for (const QString &part : pages.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = range.match(part);
        if (!match.hasMatch()) {
            *why = section.match(part).hasMatch()
                ? QStringLiteral("暂不支持按节指定的页码“%1”，请用文档的实际页码").arg(part.trimmed())
                : QStringLiteral("页码范围“%1”无效，应写成“1,3,5-12”这样的形式").arg(pages);
            return false;
        }
        // toOk starts true because a single page never parses a second number. toInt() clears the
        // flag for digits that overflow an int, so a huge number is refused like "0" or "5-3".
        bool fromOk = false, toOk = true;
        const int from = match.captured(1).toInt(&fromOk);
        const int to = match.captured(2).isEmpty() ? from : match.captured(2).toInt(&toOk);
        if (!fromOk || !toOk || from < 1 || to < from) {
            *why = QStringLiteral("页码范围“%1”无效：页码从 1 开始，范围的起点不能大于终点").arg(part.trimmed());
            return false;
        }
        ranges->append(qMakePair(from, to));
    }
    return true;
}

// Checks that need no layout come first, since LibreOffice may take minutes. Each failure returns
// at once with its reason in the status.
EngineStatus PrintJob::run() const
{
    QVector<QPair<int, int>> ranges;
    QString why;
    // Blank `pages` means the whole document: parsePages() is skipped, as it would reject an empty
    // string, and `ranges` stays empty.
    if (!pages.trimmed().isEmpty() && !parsePages(pages, &ranges, &why))
        return cannotPrint(why);
    if (copies < 1)
        return cannotPrint(QStringLiteral("份数（%1）应至少为 1").arg(copies));
    if (!QFileInfo(documentFile).isFile())
        return cannotPrint(QStringLiteral("找不到要打印的文件“%1”").arg(QDir::toNativeSeparators(documentFile)));
    const bool toFile = !outputFile.isEmpty();
    if (toFile && copies > 1)
        return cannotPrint(QStringLiteral("打印到文件时只能打印一份"));

    QString lp;
    QString printer;
    // A printer is needed only when no output file is given, so printing to a file works on a
    // machine without CUPS.
    if (!toFile) {
        lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
        if (lp.isEmpty())
            return cannotPrint(QStringLiteral("本机没有打印系统（找不到 lp 命令，需要安装并启动 CUPS）"));
        QString output;
        printer = defaultPrinter(&why, &output);
        if (printer.isEmpty())
            return cannotPrint(why, output);
    }
    const QString soffice = office();
    if (soffice.isEmpty())
        return officeCannotPrint(EngineStatus::OfficeMissing,
                                 QStringLiteral("本机没有安装 LibreOffice（找不到 soffice），无法为文档排版"));

    // Removed with its contents when this object goes out of scope, on every return path. It must
    // therefore outlive lp, which runProcess() waits for, and the final read of the PDF.
    QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("velqor-print-XXXXXX")));
    if (!work.isValid())
        return cannotPrint(QStringLiteral("无法创建临时文件夹"), work.errorString());
    // LibreOffice names its PDF after the input; a plain name of our own avoids surprises.
    const QString input = work.filePath(QStringLiteral("document.") + QFileInfo(documentFile).suffix());
    if (!QFile::copy(documentFile, input))
        return cannotPrint(QStringLiteral("无法读取要打印的文件“%1”").arg(QDir::toNativeSeparators(documentFile)));

    // Always the full document, even when few pages are wanted, because the total is needed to
    // check the ranges. The subfolder "all" keeps its profile and PDF apart from the second layout
    // in "pages", whose PDF has the same name.
    const QString pdf = render(soffice, input, work.filePath(QStringLiteral("all")), QString(), &why);
    if (pdf.isEmpty())
        return officeCannotPrint(EngineStatus::OfficeFailed, QStringLiteral("LibreOffice 未能为“%1”排版").arg(title), why);
    const int total = pageCount(pdf);
    // `wanted` holds distinct pages, while `pageList` keeps the ranges as asked. "2-4,4" gives
    // {2,3,4} and the text "2-4,4".
    QSet<int> wanted;
    QStringList pageList;
    for (const auto &range : ranges) {
        // Checked before the loop below, so the set never grows past the document's page count
        // however large the typed number was.
        if (range.second > total)
            return cannotPrint(QStringLiteral("“%1”共 %2 页，没有第 %3 页").arg(title).arg(total).arg(range.second));
        for (int page = range.first; page <= range.second; ++page)
            wanted.insert(page);
        pageList << (range.first == range.second ? QString::number(range.first)
                                                 : QStringLiteral("%1-%2").arg(range.first).arg(range.second));
    }
    const QString pageRange = pageList.join(QLatin1Char(','));

    if (!toFile) {
        QStringList args = {QStringLiteral("-d"), printer, QStringLiteral("-t"), title, QStringLiteral("-n"),
                            QString::number(copies)};
        // lp receives the full PDF and selects the pages itself, so no second layout is needed for
        // a printer.
        if (!pageRange.isEmpty())
            args << QStringLiteral("-P") << pageRange;
        if (copies > 1)
            args << QStringLiteral("-o") << (collate ? QStringLiteral("collate=true") : QStringLiteral("collate=false"));
        args << pdf;
        const ProcessResult result = runProcess(lp, args, printTimeout);
        if (!result.ran || result.exitCode != 0)
            return cannotPrint(QStringLiteral("打印机“%1”没有接受打印任务").arg(printer),
                               result.output.isEmpty() ? QStringLiteral("lp failed") : result.output);
        return EngineStatus::ok();
    }

    // A print file holds only the pages asked for: lay those out on their own.
    QString filePdf = pdf;
    // Ranges lie within 1 to total, so equal sizes mean every page was asked for and the first PDF
    // serves as it is: with 5 pages, "1-3,3-5" gives 5 distinct pages.
    if (!pageRange.isEmpty() && wanted.size() != total) {
        filePdf = render(soffice, input, work.filePath(QStringLiteral("pages")), pageRange, &why);
        if (filePdf.isEmpty())
            return officeCannotPrint(EngineStatus::OfficeFailed,
                                     QStringLiteral("LibreOffice 未能输出“%1”的第 %2 页").arg(title, pageRange), why);
        // Compared with the distinct pages, not the sum of the range lengths, so overlapping
        // ranges count once.
        if (pageCount(filePdf) != wanted.size())
            return cannotPrint(QStringLiteral("LibreOffice 输出的页数（%1）与所要求的页数（%2）不符")
                                   .arg(pageCount(filePdf))
                                   .arg(wanted.size()));
    }
    QFile file(filePdf);
    const EngineStatus written = file.open(QIODevice::ReadOnly) ? writeFileAtomically(outputFile, file.readAll())
                                                                : EngineStatus::error(EngineStatus::SaveFailed);
    // The code of `written` is not passed on: the caller gets Unsupported from cannotPrint(), with
    // the fault text and library words carried over.
    if (!written) {
        const QString shownOutput = QDir::toNativeSeparators(outputFile);
        return cannotPrint(written.fault.isEmpty() ? QStringLiteral("无法写入打印文件“%1”").arg(shownOutput)
                                                   : QStringLiteral("无法写入打印文件“%1”：%2").arg(shownOutput, written.fault),
                           written.libraryReason);
    }
    return EngineStatus::ok();
}
