// Speed and memory of a batch over generated documents: about a thousand 2-page .docx files and a
// few 200-page ones whose keywords are split across differently formatted runs. Each phase runs
// over the same files and prints median time per document, documents per second, megabytes of
// main document part per second and peak memory. The floor phase is the least any engine has to
// do: read the file, inflate the main part, deflate it and write the file back atomically.
//
// A third set holds paragraph-heavy documents (many paragraphs of a word or two), where what the
// engine keeps per paragraph weighs most against the main part; the memory lines compare each
// engine phase's peak with its largest main part.
//
// Usage: bench_engine [--small N] [--large N] [--pages N] [--heavy N] [--paragraphs N] [--keep]

#include "engine/model/engine.h"
#include "engine/base/atomicfile.h"
#include "engine/package/package.h"
#include "engine/package/ziparchive.h"
#include "word/wordautomation.h"

#include "support/docxfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <ctime>

namespace {

struct BenchDocument
{
    QString path;
    qint64 mainBytes = 0;  // uncompressed main document part
};

struct DocumentSet
{
    QString name;
    QVector<BenchDocument> documents;
    qint64 mainBytes() const
    {
        qint64 total = 0;
        for (const BenchDocument &d : documents)
            total += d.mainBytes;
        return total;
    }
    qint64 largestMain() const
    {
        qint64 largest = 0;
        for (const BenchDocument &d : documents)
            largest = std::max(largest, d.mainBytes);
        return largest;
    }
};

// The ten (keyword, replacement) pairs every document holds several times, split across runs.
const QVector<QPair<QString, QString>> &benchPairs()
{
    static const QVector<QPair<QString, QString>> pairs = {
        {QStringLiteral("Velqor Systems"), QStringLiteral("Aurora Holdings")},
        {QStringLiteral("合同编号"), QStringLiteral("协议编号")},
        {QStringLiteral("2023年度"), QStringLiteral("2024年度")},
        {QStringLiteral("Project Falcon"), QStringLiteral("Project Heron")},
        {QStringLiteral("甲方"), QStringLiteral("委托方")},
        {QStringLiteral("Beijing Office"), QStringLiteral("Shanghai Office")},
        {QStringLiteral("unit price"), QStringLiteral("list price")},
        {QStringLiteral("Q3 report"), QStringLiteral("Q4 report")},
        {QStringLiteral("张经理"), QStringLiteral("李经理")},
        {QStringLiteral("deadline"), QStringLiteral("due date")},
    };
    return pairs;
}

// ---------------------------------------------------------------------------------------------
// Memory

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Linux resets the high-water mark of the resident set when "5" is written to clear_refs, so each
// phase gets its own peak.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// ---------------------------------------------------------------------------------------------
// Phases

struct PhaseResult
{
    double medianMs = 0;
    double medianCpuMs = 0;  // this thread's CPU time: what other processes and the disk do not blur
    double docsPerSecond = 0;
    double mainMBPerSecond = 0;
    qint64 peakKiB = 0;
    qint64 baseKiB = 0;     // resident before the phase
    qint64 largestMain = 0;
    int failures = 0;
};

double threadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

// Runs `work` once per document of `set`, one after the other as a worker would, and prints the
// figures on one line. `work` returns false when it failed on a document.
PhaseResult runPhase(const QString &name, const DocumentSet &set, const std::function<bool(const QString &path)> &work)
{
    PhaseResult result;
    QVector<qint64> nanos;
    QVector<double> cpu;
    nanos.reserve(set.documents.size());
    cpu.reserve(set.documents.size());
    // What earlier phases freed and the allocator kept is handed back first, so that the peak
    // counts this phase's own memory.
    malloc_trim(0);
    const qint64 baseKiB = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer total;
    total.start();
    for (const BenchDocument &document : set.documents) {
        QElapsedTimer one;
        one.start();
        const double cpuStart = threadCpuMs();
        if (!work(document.path))
            ++result.failures;
        cpu.append(threadCpuMs() - cpuStart);
        nanos.append(one.nsecsElapsed());
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    result.peakKiB = statusKiB("VmHWM:");
    result.baseKiB = baseKiB;
    result.largestMain = set.largestMain();
    std::sort(nanos.begin(), nanos.end());
    std::sort(cpu.begin(), cpu.end());
    result.medianMs = nanos.isEmpty() ? 0 : double(nanos.at(nanos.size() / 2)) / 1e6;
    result.medianCpuMs = cpu.isEmpty() ? 0 : cpu.at(cpu.size() / 2);
    result.docsPerSecond = double(set.documents.size()) / seconds;
    result.mainMBPerSecond = mib(set.mainBytes()) / seconds;
    const double budgetMiB = 4 * mib(set.largestMain()) + 10;
    std::printf("%-10s %-8s %5d docs  median %7.2f ms (cpu %7.2f)  %7.1f docs/s  %6.1f MB/s main  peak %6.1f MiB"
                " (+%5.1f over %5.1f before; budget 4 x largest main + 10 MiB = %5.1f)%s\n",
                qPrintable(name), qPrintable(set.name), int(set.documents.size()), result.medianMs, result.medianCpuMs,
                result.docsPerSecond, result.mainMBPerSecond, result.peakKiB / 1024.0,
                (result.peakKiB - baseKiB) / 1024.0, baseKiB / 1024.0, budgetMiB,
                result.failures ? qPrintable(QStringLiteral("  FAILED on %1").arg(result.failures)) : "");
    std::fflush(stdout);
    return result;
}

// The floor: what a keyword replacement cannot avoid, with no parsing at all.
bool floorOnce(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    ZipArchive zip;
    if (!zip.open(bytes))
        return false;
    const QString main = QStringLiteral("word/document.xml");
    QByteArray xml;
    if (!zip.read(zip.indexOf(main), &xml))
        return false;
    QByteArray rewritten;
    if (!zip.rewrite({{main, xml, false}}, &rewritten))
        return false;
    return bool(writeFileAtomically(path, rewritten));
}

// The package layer as the engine uses it: open (relationships, content types, settings checked),
// read the main part, save it back. The engine's own figures add parsing and replacing to this.
bool packageOnce(const QString &path)
{
    Package package;
    if (!Package::open(path, &package))
        return false;
    QByteArray xml;
    if (!package.readPart(package.mainPartName(), &xml))
        return false;
    return bool(package.save({{package.mainPartName(), xml}}));
}

// ---------------------------------------------------------------------------------------------
// Documents

class Generator
{
public:
    explicit Generator(quint32 seed) : random(seed) {}

    // A main document part of about `pages` pages of 600 words: paragraphs of several runs with
    // their own formatting, a table every few pages, and every keyword a few times per page,
    // split across runs of different formatting with markers between them.
    QByteArray mainPart(int pages)
    {
        QByteArray body;
        body.reserve(pages * 40000);
        for (int page = 0; page < pages; ++page) {
            int words = 0;
            while (words < 600) {
                if (pick(10) == 0 && words < 450) {
                    words += table(&body);
                    continue;
                }
                words += paragraph(&body, 30 + pick(90));
            }
        }
        body += "<w:sectPr w:rsidR=\"00A1B2C3\"><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
                "w:footer=\"992\" w:gutter=\"0\"/><w:cols w:space=\"425\"/><w:docGrid w:type=\"lines\" "
                "w:linePitch=\"312\"/></w:sectPr>";
        return DocxFixture::document(body);
    }

    // A main part of `paragraphs` short paragraphs of one or two words each, as a list or a form
    // exported line by line leaves them, every one holding a keyword: most bare, some with Word's
    // revision ids and properties, one in eight with its keyword split across runs.
    QByteArray shortParagraphs(int paragraphs)
    {
        QByteArray body;
        body.reserve(paragraphs * 64);
        for (int i = 0; i < paragraphs; ++i) {
            if (pick(4) == 0) {
                body += "<w:p w:rsidR=\"" + rsid() + "\" w:rsidRDefault=\"" + rsid() + "\">"
                        "<w:pPr><w:jc w:val=\"left\"/></w:pPr>";
            } else {
                body += "<w:p>";
            }
            const QString keyword = benchPairs().at(pick(benchPairs().size())).first;
            if (pick(8) == 0) {
                const int cut = 1 + pick(keyword.size() - 1);
                body += "<w:r><w:t xml:space=\"preserve\">" + keyword.left(cut).toHtmlEscaped().toUtf8()
                        + "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">"
                        + keyword.mid(cut).toHtmlEscaped().toUtf8() + "</w:t></w:r>";
            } else {
                body += "<w:r><w:t>" + keyword.toHtmlEscaped().toUtf8() + "</w:t></w:r>";
            }
            body += "</w:p>";
        }
        body += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
        return DocxFixture::document(body);
    }

private:
    std::mt19937 random;

    int pick(int n) { return int(random() % quint32(n)); }

    QByteArray rsid() { return QByteArray::number(0x00100000 + pick(0x00EFFFFF), 16).toUpper().rightJustified(8, '0'); }

    QByteArray runProperties()
    {
        static const char *const fonts[] = {"<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"宋体\"/>",
                                            "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"仿宋\"/>",
                                            "<w:rFonts w:hint=\"eastAsia\"/>"};
        QByteArray rPr = "<w:rPr>";
        rPr += fonts[pick(3)];
        if (pick(4) == 0)
            rPr += "<w:b/><w:bCs/>";
        if (pick(5) == 0)
            rPr += "<w:i/><w:iCs/>";
        if (pick(6) == 0)
            rPr += "<w:color w:val=\"" + QByteArray(pick(2) ? "1F3864" : "C00000") + "\"/>";
        if (pick(8) == 0)
            rPr += "<w:u w:val=\"single\"/>";
        const QByteArray size = QByteArray::number(pick(3) ? 24 : 21);
        rPr += "<w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/>";
        rPr += "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/></w:rPr>";
        return rPr;
    }

    void run(QByteArray *out, const QString &text)
    {
        *out += "<w:r w:rsidRPr=\"" + rsid() + "\">" + runProperties() + "<w:t xml:space=\"preserve\">"
                + text.toHtmlEscaped().toUtf8() + "</w:t></w:r>";
    }

    QString word()
    {
        static const char *const english[] = {
            "the", "contract", "shall", "be", "delivered", "within", "thirty", "days", "of", "signing",
            "and", "any", "amendment", "requires", "written", "consent", "from", "both", "parties", "to",
            "this", "agreement", "including", "payment", "terms", "schedule", "services", "quality", "review",
            "management", "budget", "approval", "committee", "annual", "meeting", "minutes", "department",
            "responsible", "for", "ensuring", "compliance", "with", "applicable", "regulations", "standards"};
        static const char *const chinese[] = {"本合同", "双方", "应当", "在", "签订", "之日起", "三十日内", "完成",
                                              "交付", "付款", "条款", "如有", "变更", "须经", "书面", "同意",
                                              "项目", "负责人", "审批", "会议", "纪要", "部门", "质量", "标准"};
        if (pick(5) == 0)
            return QString::fromUtf8(chinese[pick(int(sizeof chinese / sizeof *chinese))]);
        return QString::fromLatin1(english[pick(int(sizeof english / sizeof *english))]);
    }

    // A keyword cut into two or three runs of different formatting, sometimes with a proofing mark
    // or a bookmark between the pieces, as Word leaves them after editing.
    void splitKeyword(QByteArray *out, const QString &keyword)
    {
        const int pieces = keyword.size() >= 3 && pick(2) ? 3 : 2;
        int start = 0;
        for (int i = 0; i < pieces; ++i) {
            const int end = i == pieces - 1 ? keyword.size() : start + std::max(1, (keyword.size() - start) / (pieces - i));
            run(out, keyword.mid(start, end - start));
            if (i < pieces - 1) {
                switch (pick(4)) {
                case 0:
                    *out += "<w:proofErr w:type=\"spellStart\"/>";
                    break;
                case 1:
                    *out += "<w:bookmarkStart w:id=\"" + QByteArray::number(pick(1000)) + "\" w:name=\"_GoBack\"/>"
                            "<w:bookmarkEnd w:id=\"0\"/>";
                    break;
                default:
                    break;
                }
            }
            start = end;
        }
    }

    int paragraph(QByteArray *out, int words)
    {
        *out += "<w:p w:rsidR=\"" + rsid() + "\" w:rsidRDefault=\"" + rsid() + "\" w:rsidP=\"" + rsid() + "\">"
                "<w:pPr><w:spacing w:after=\"120\" w:line=\"360\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"200\" "
                "w:firstLine=\"420\"/><w:jc w:val=\"both\"/><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr></w:pPr>";
        int done = 0;
        while (done < words) {
            if (pick(12) == 0) {
                splitKeyword(out, benchPairs().at(pick(benchPairs().size())).first);
                done += 2;
            }
            const int chunk = 3 + pick(8);
            QString text;
            for (int i = 0; i < chunk; ++i) {
                const QString w = word();
                if (!text.isEmpty() && !(w.at(0).unicode() > 0x2e80 && text.back().unicode() > 0x2e80))
                    text += QLatin1Char(' ');
                text += w;
            }
            run(out, QLatin1Char(' ') + text + QLatin1Char(' '));
            done += chunk;
        }
        *out += "</w:p>";
        return done;
    }

    int table(QByteArray *out)
    {
        const int rows = 3 + pick(4);
        const int columns = 3 + pick(2);
        *out += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" "
                "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
        for (int c = 0; c < columns; ++c)
            *out += "<w:gridCol w:w=\"2074\"/>";
        *out += "</w:tblGrid>";
        int words = 0;
        for (int r = 0; r < rows; ++r) {
            *out += "<w:tr w:rsidR=\"" + rsid() + "\">";
            for (int c = 0; c < columns; ++c) {
                *out += "<w:tc><w:tcPr><w:tcW w:w=\"2074\" w:type=\"dxa\"/></w:tcPr>";
                words += paragraph(out, 2 + pick(6));
                *out += "</w:tc>";
            }
            *out += "</w:tr>";
        }
        *out += "</w:tbl>";
        return words;
    }
};

// The parts a Word document carries besides its main part, at about their usual sizes.
QMap<QString, QByteArray> otherParts()
{
    QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" "
                        "w:eastAsiaTheme=\"minorEastAsia\"/><w:kern w:val=\"2\"/><w:sz w:val=\"21\"/>"
                        "</w:rPr></w:rPrDefault></w:docDefaults><w:latentStyles w:defLockedState=\"0\" w:count=\"376\">";
    for (int i = 0; i < 376; ++i)
        styles += "<w:lsdException w:name=\"Style " + QByteArray::number(i) + "\" w:semiHidden=\"1\" "
                  "w:uiPriority=\"" + QByteArray::number(i % 99) + "\" w:unhideWhenUsed=\"1\"/>";
    styles += "</w:latentStyles><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
              "<w:qFormat/><w:pPr><w:widowControl w:val=\"0\"/><w:jc w:val=\"both\"/></w:pPr></w:style>"
              "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/></w:style></w:styles>";
    QByteArray theme = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office\">"
                       "<a:themeElements><a:fontScheme name=\"Office\"><a:majorFont>";
    for (int i = 0; i < 60; ++i)
        theme += "<a:font script=\"Script" + QByteArray::number(i) + "\" typeface=\"Typeface " + QByteArray::number(i) + "\"/>";
    theme += "</a:majorFont></a:fontScheme></a:themeElements></a:theme>";
    const QByteArray settings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                "<w:zoom w:percent=\"100\"/><w:bordersDoNotSurroundHeader/><w:defaultTabStop w:val=\"420\"/>"
                                "<w:drawingGridVerticalSpacing w:val=\"156\"/><w:characterSpacingControl "
                                "w:val=\"compressPunctuation\"/><w:compat><w:spaceForUL/><w:balanceSingleByteDoubleByteWidth/>"
                                "<w:doNotLeaveBackslashAlone/><w:ulTrailSpace/><w:doNotExpandShiftReturn/>"
                                "<w:adjustLineHeightInTable/><w:useFELayout/><w:compatSetting w:name=\"compatibilityMode\" "
                                "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat></w:settings>";
    const QByteArray app = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                           "<Template>Normal.dotm</Template><Application>Microsoft Office Word</Application>"
                           "<AppVersion>16.0000</AppVersion></Properties>";
    const QByteArray core = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>bench</dc:creator></cp:coreProperties>";
    return {{QStringLiteral("word/styles.xml"), styles},
            {QStringLiteral("word/settings.xml"), settings},
            {QStringLiteral("word/theme/theme1.xml"), theme},
            {QStringLiteral("docProps/app.xml"), app},
            {QStringLiteral("docProps/core.xml"), core}};
}

// Writes `count` documents whose main parts `mainPart` makes with the generator.
bool makeSet(const QString &folder, const QString &name, int count, quint32 seed,
             const std::function<QByteArray(Generator &)> &mainPart, DocumentSet *set)
{
    set->name = name;
    QDir().mkpath(folder);
    Generator generator(seed);
    QMap<QString, QByteArray> parts = otherParts();
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2-%3.docx").arg(folder, name).arg(i, 4, 10, QLatin1Char('0'));
        const QByteArray main = mainPart(generator);
        parts.insert(QStringLiteral("word/document.xml"), main);
        if (!DocxFixture::write(path, parts))
            return false;
        set->documents.append({path, main.size()});
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Deflate level

// Writes the main part of a small and a large document as a one-entry archive at deflate levels 1
// to 9 and prints time and size, the figures behind ZipArchive::deflateLevel. libdeflate's levels
// 10 to 12 take 6 to 22 times as long as 9 for at most 2% less, so they are left out.
void measureDeflateLevels(const DocumentSet &small, const DocumentSet &large)
{
    std::printf("\ndeflate level of a rewritten main part (ZipArchive::build, median of repeated runs):\n");
    for (const DocumentSet *set : {&small, &large}) {
        if (set->documents.isEmpty())
            continue;
        QFile file(set->documents.first().path);
        file.open(QIODevice::ReadOnly);
        ZipArchive zip;
        zip.open(file.readAll());
        QByteArray xml;
        zip.read(zip.indexOf(QStringLiteral("word/document.xml")), &xml);
        const int repeats = xml.size() > 1000000 ? 5 : 30;
        std::printf("  %s main part, %.2f MiB:\n", qPrintable(set->name), mib(xml.size()));
        for (int level = 1; level <= 9; ++level) {
            QVector<qint64> nanos;
            QByteArray out;
            for (int r = 0; r < repeats; ++r) {
                QElapsedTimer timer;
                timer.start();
                ZipArchive::build({{QStringLiteral("word/document.xml"), xml, false}}, &out, level);
                nanos.append(timer.nsecsElapsed());
            }
            std::sort(nanos.begin(), nanos.end());
            const double ms = double(nanos.at(nanos.size() / 2)) / 1e6;
            std::printf("    level %d: %8.2f ms  %7.1f MB/s  %9d bytes (%4.1f%% of the XML)%s\n", level, ms,
                        mib(xml.size()) / (ms / 1000.0), int(out.size()), 100.0 * out.size() / xml.size(),
                        level == ZipArchive::deflateLevel ? "  <- used" : "");
        }
    }
    std::fflush(stdout);
}

// The engine as a worker drives it: a Word session through the automation seam, open, one
// replace-all per pair, save and quit.
bool engineOnce(const QString &path)
{
    auto *word = new WordAutomation;
    const std::shared_ptr<const QVector<WordFailure>> failures = word->failures();
    word->setWordVisible(false);
    word->openDocument(path);
    for (const auto &pair : benchPairs())
        word->replaceAll(pair.first, pair.second, true);
    delete word;
    return failures->isEmpty();
}

// A Word session that drops empty lines: one replace-all of "^p^p" by "^p", save and quit.
bool emptyLinesOnce(const QString &path)
{
    auto *word = new WordAutomation;
    const std::shared_ptr<const QVector<WordFailure>> failures = word->failures();
    word->setWordVisible(false);
    word->openDocument(path);
    word->replaceAll(QStringLiteral("^p^p"), QStringLiteral("^p"), true);
    delete word;
    return failures->isEmpty();
}

// The documents of `set` with an empty paragraph after every third paragraph, written to `folder`.
bool makeEmptyLinesSet(const DocumentSet &set, const QString &folder, DocumentSet *out)
{
    out->name = set.name + QStringLiteral("+empty");
    out->documents.clear();
    if (!QDir().mkpath(folder))
        return false;
    QMap<QString, QByteArray> parts = otherParts();
    for (const BenchDocument &document : set.documents) {
        QFile file(document.path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        ZipArchive zip;
        QByteArray xml;
        if (!zip.open(bytes) || !zip.read(zip.indexOf(QStringLiteral("word/document.xml")), &xml))
            return false;
        QByteArray main;
        main.reserve(xml.size() + xml.size() / 16);
        int from = 0;
        int paragraphs = 0;
        for (int at = xml.indexOf("</w:p>"); at >= 0; at = xml.indexOf("</w:p>", at + 6)) {
            if (++paragraphs % 3 != 0)
                continue;
            main.append(xml.constData() + from, at + 6 - from);
            main.append("<w:p/>");
            from = at + 6;
        }
        main.append(xml.constData() + from, xml.size() - from);
        const QString path = folder + QLatin1Char('/') + QFileInfo(document.path).fileName();
        parts.insert(QStringLiteral("word/document.xml"), main);
        if (!DocxFixture::write(path, parts))
            return false;
        out->documents.append({path, main.size()});
    }
    return true;
}

// The same files copied into `folder`, untouched by the phases that run on the originals.
bool copySet(const DocumentSet &set, const QString &folder, DocumentSet *out)
{
    *out = set;
    if (!QDir().mkpath(folder))
        return false;
    for (BenchDocument &document : out->documents) {
        const QString copy = folder + QLatin1Char('/') + QFileInfo(document.path).fileName();
        if (!QFile::copy(document.path, copy))
            return false;
        document.path = copy;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stories

// The run's session with the main text in scope alone: a counted replace-all per pair, then the
// other stories counted, as DocumentTreatment drives it with the check box off.
bool countedOutsideOnce(const QString &path)
{
    auto *word = new WordAutomation;
    const std::shared_ptr<const QVector<WordFailure>> failures = word->failures();
    word->setWordVisible(false);
    word->openDocument(path);
    QStringList keywords;
    for (const auto &pair : benchPairs()) {
        word->replaceAllCounted(pair.first, pair.second, true);
        keywords << pair.first;
    }
    QVector<StoryCounts> counts;
    word->countOutsideMainText(keywords, true, false, &counts);
    delete word;
    return failures->isEmpty();
}

// The same with every story in scope: the walk over StoryRanges and NextStoryRange per pair.
bool allStoriesOnce(const QString &path)
{
    auto *word = new WordAutomation;
    const std::shared_ptr<const QVector<WordFailure>> failures = word->failures();
    word->setWordVisible(false);
    word->openDocument(path);
    for (const auto &pair : benchPairs())
        word->replaceAllInStories(pair.first, pair.second, true, false);
    delete word;
    return failures->isEmpty();
}

// The documents of `set` with a header, a footer and 200 footnotes, each holding some of the
// pairs' keywords, written to `folder`.
bool makeStoriedSet(const DocumentSet &set, const QString &folder, DocumentSet *out)
{
    out->name = set.name + QStringLiteral("+stories");
    out->documents.clear();
    QDir().mkpath(folder);
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    auto paragraph = [](const QByteArray &text) {
        return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
    };
    QByteArray notes = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:footnotes " + ns
        + "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>";
    for (int i = 1; i <= 200; ++i)
        notes += "<w:footnote w:id=\"" + QByteArray::number(i) + "\">"
            + paragraph("See the Q3 report of Velqor Systems, note " + QByteArray::number(i) + ", before the deadline.")
            + "</w:footnote>";
    notes += "</w:footnotes>";
    QMap<QString, QByteArray> parts = otherParts();
    parts.insert(QStringLiteral("word/header1.xml"),
                 "<w:hdr " + ns + ">" + paragraph("Velqor Systems Beijing Office 合同编号 2023年度") + "</w:hdr>");
    parts.insert(QStringLiteral("word/footer1.xml"), "<w:ftr " + ns + ">" + paragraph("联系人 张经理 甲方") + "</w:ftr>");
    parts.insert(QStringLiteral("word/footnotes.xml"), notes);
    for (const BenchDocument &document : set.documents) {
        QByteArray main;
        Package package;
        if (!Package::open(document.path, &package) || !package.readPart(QStringLiteral("word/document.xml"), &main))
            return false;
        main.replace("<w:sectPr w:rsidR=\"00A1B2C3\">",
                     "<w:sectPr w:rsidR=\"00A1B2C3\"><w:headerReference w:type=\"default\" r:id=\"rId_header1\"/>"
                     "<w:footerReference w:type=\"default\" r:id=\"rId_footer1\"/>");
        const QString path = folder + QLatin1Char('/') + QFileInfo(document.path).fileName();
        parts.insert(QStringLiteral("word/document.xml"), main);
        if (!DocxFixture::write(path, parts))
            return false;
        out->documents.append({path, main.size()});
    }
    return true;
}

// What the scope costs: the main text alone as before, the other stories counted besides, and
// every story replaced, each phase on fresh copies so that each does the same work.
bool measureStories(const DocumentSet &plain, const QString &work)
{
    DocumentSet storied;
    if (!makeStoriedSet(plain, work + QStringLiteral("/storied"), &storied))
        return false;
    std::printf("story scope (fresh copies per phase; 10 pairs):\n");
    const DocumentSet *const sets[] = {&plain, &storied};
    for (const DocumentSet *set : sets) {
        DocumentSet a, b, c;
        const QString base = work + QLatin1Char('/') + set->name;
        if (!copySet(*set, base + QStringLiteral("-main"), &a) || !copySet(*set, base + QStringLiteral("-off"), &b)
            || !copySet(*set, base + QStringLiteral("-all"), &c))
            return false;
        for (const DocumentSet *copy : {&a, &b, &c})
            for (const BenchDocument &document : copy->documents)
                floorOnce(document.path);
        const PhaseResult mainOnly = runPhase(QStringLiteral("main"), a, engineOnce);
        const PhaseResult off = runPhase(QStringLiteral("off+count"), b, countedOutsideOnce);
        const PhaseResult all = runPhase(QStringLiteral("all"), c, allStoriesOnce);
        std::printf("  %-16s main text only %7.2f ms; box off, other stories counted %7.2f ms (%+.1f%%, goal "
                    "%s); box on, every story %7.2f ms (%+.1f%%)\n",
                    qPrintable(set->name), mainOnly.medianMs, off.medianMs,
                    100.0 * (off.medianMs / mainOnly.medianMs - 1), set == &plain ? "10%" : "25%", all.medianMs,
                    100.0 * (all.medianMs / mainOnly.medianMs - 1));
    }
    std::printf("\n");
    return true;
}

struct PairedResult
{
    double floorMs = 0;
    double floorCpuMs = 0;
    double engineMs = 0;
    double engineCpuMs = 0;
    // The medians of engine / floor taken document by document: each ratio compares two runs
    // made one right after the other.
    double ratio = 0;
    double cpuRatio = 0;
};

// The floor and the engine document by document, taking turns at going first, so that both see
// the machine in the same state: on a shared machine whose speed drifts over minutes, phases run
// one after the other can differ by half for reasons of their own.
PairedResult runPaired(const DocumentSet &set)
{
    QVector<double> floorMs, floorCpu, engineMs, engineCpu;
    auto timed = [](const std::function<bool(const QString &)> &work, const QString &path, QVector<double> *ms,
                    QVector<double> *cpuMs) {
        QElapsedTimer one;
        one.start();
        const double cpuStart = threadCpuMs();
        work(path);
        cpuMs->append(threadCpuMs() - cpuStart);
        ms->append(double(one.nsecsElapsed()) / 1e6);
    };
    for (int i = 0; i < set.documents.size(); ++i) {
        const QString &path = set.documents.at(i).path;
        if (i % 2 == 0) {
            timed(floorOnce, path, &floorMs, &floorCpu);
            timed(engineOnce, path, &engineMs, &engineCpu);
        } else {
            timed(engineOnce, path, &engineMs, &engineCpu);
            timed(floorOnce, path, &floorMs, &floorCpu);
        }
    }
    auto median = [](QVector<double> values) {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
    };
    QVector<double> ratios, cpuRatios;
    for (int i = 0; i < floorMs.size(); ++i) {
        ratios.append(engineMs.at(i) / floorMs.at(i));
        cpuRatios.append(engineCpu.at(i) / floorCpu.at(i));
    }
    return PairedResult{median(floorMs), median(floorCpu), median(engineMs), median(engineCpu), median(ratios),
                        median(cpuRatios)};
}

void printRatio(const char *set, const PhaseResult &engine, const PhaseResult &floor, const PairedResult &paired,
                double goal)
{
    std::printf("engine / floor, %-8s (goal within %.1fx)\n", set, goal);
    std::printf("  phase by phase:           median wall %.2fx, cpu %.2fx\n", engine.medianMs / floor.medianMs,
                engine.medianCpuMs / floor.medianCpuMs);
    std::printf("  taking turns per document: median wall %.2fx, cpu %.2fx  (floor %.2f ms, cpu %.2f; engine %.2f ms, "
                "cpu %.2f)\n",
                paired.engineMs / paired.floorMs, paired.engineCpuMs / paired.floorCpuMs, paired.floorMs,
                paired.floorCpuMs, paired.engineMs, paired.engineCpuMs);
    std::printf("  the same, ratio per document: median wall %.2fx, cpu %.2fx\n", paired.ratio, paired.cpuRatio);
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program does: freed memory stays for the next document.
    keepFreedMemoryForNextDocument();
    QCoreApplication app(argc, argv);
    int smallCount = 1000;
    int largeCount = 5;
    int largePages = 200;
    int heavyCount = 3;
    int heavyParagraphs = 100000;
    bool keep = false;
    bool storiesOnly = false;   // the story scope's figures alone
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--small") && i + 1 < args.size())
            smallCount = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--large") && i + 1 < args.size())
            largeCount = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--pages") && i + 1 < args.size())
            largePages = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--heavy") && i + 1 < args.size())
            heavyCount = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--paragraphs") && i + 1 < args.size())
            heavyParagraphs = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--keep"))
            keep = true;
        else if (args.at(i) == QLatin1String("--stories-only"))
            storiesOnly = true;
    }

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/velqor-bench-XXXXXX"));
    work.setAutoRemove(!keep);
    QElapsedTimer timer;
    timer.start();
    DocumentSet small, large, heavy;
    if (!makeSet(work.filePath(QStringLiteral("small")), QStringLiteral("2-page"), smallCount, 1,
                 [](Generator &g) { return g.mainPart(2); }, &small)
        || !makeSet(work.filePath(QStringLiteral("large")), QStringLiteral("200-page"), largeCount, 2,
                    [&](Generator &g) { return g.mainPart(largePages); }, &large)
        || !makeSet(work.filePath(QStringLiteral("heavy")), QStringLiteral("short-p"), heavyCount, 3,
                    [&](Generator &g) { return g.shortParagraphs(heavyParagraphs); }, &heavy)) {
        std::fprintf(stderr, "cannot write the documents under %s\n", qPrintable(work.path()));
        return 1;
    }
    std::printf("corpus in %s (%s): %d x 2 pages (main part %.0f KiB each on average), %d x %d pages "
                "(%.1f MiB each), %d keyword pairs split across runs; made in %.1f s\n",
                qPrintable(work.path()), keep ? "kept" : "removed at exit", int(small.documents.size()),
                small.documents.isEmpty() ? 0.0 : small.mainBytes() / 1024.0 / small.documents.size(),
                int(large.documents.size()), largePages,
                large.documents.isEmpty() ? 0.0 : mib(large.mainBytes()) / large.documents.size(),
                int(benchPairs().size()), timer.elapsed() / 1000.0);
    std::printf("paragraph-heavy: %d x %d paragraphs of one or two words, a keyword in each (%.1f MiB of main part each)\n",
                int(heavy.documents.size()), heavyParagraphs,
                heavy.documents.isEmpty() ? 0.0 : mib(heavy.mainBytes()) / heavy.documents.size());
    std::printf("rewritten parts are deflated at level %d\n\n", ZipArchive::deflateLevel);
    DocumentSet smallPaired, largePaired;
    if (!copySet(small, work.filePath(QStringLiteral("small-paired")), &smallPaired)
        || !copySet(large, work.filePath(QStringLiteral("large-paired")), &largePaired)) {
        std::fprintf(stderr, "cannot copy the documents under %s\n", qPrintable(work.path()));
        return 1;
    }

    // Each phase rewrites the files, so every phase after the first reads what the one before wrote
    // (the same text). The engine's own phase goes beside these: open, one replace-all per pair of
    // benchPairs(), save, close.
    registerWordEngine();
    if (storiesOnly)
        return measureStories(large, work.path()) ? 0 : 1;
    // One untimed pass first: the freshly written corpus is still being flushed to disk, which
    // would slow whichever phase came first.
    for (const DocumentSet *set : {&small, &large, &heavy, &smallPaired, &largePaired})
        for (const BenchDocument &document : set->documents)
            floorOnce(document.path);
    const PhaseResult smallFloor = runPhase(QStringLiteral("floor"), small, floorOnce);
    const PhaseResult largeFloor = runPhase(QStringLiteral("floor"), large, floorOnce);
    runPhase(QStringLiteral("package"), small, packageOnce);
    runPhase(QStringLiteral("package"), large, packageOnce);
    const PhaseResult smallEngine = runPhase(QStringLiteral("engine"), small, engineOnce);
    const PhaseResult largeEngine = runPhase(QStringLiteral("engine"), large, engineOnce);
    // Two views of the ratio. Phase by phase, the floor runs warm, each allocation reusing the
    // memory the document before freed; but the machine's speed may drift between phases minutes
    // apart. Taking turns on fresh copies, both see the same machine; the floor then also pays
    // for the memory the engine's document before it churned (allocator and page faults), as it
    // does inside a real run.
    printRatio("2-page", smallEngine, smallFloor, runPaired(smallPaired), 1.5);
    printRatio("200-page", largeEngine, largeFloor, runPaired(largePaired), 2.0);
    std::printf("\n");

    const PhaseResult heavyFloor = runPhase(QStringLiteral("floor"), heavy, floorOnce);
    const PhaseResult heavyEngine = runPhase(QStringLiteral("engine"), heavy, engineOnce);
    std::printf("engine / floor, %s: median wall %.2fx, cpu %.2fx\n", qPrintable(heavy.name),
                heavyEngine.medianMs / heavyFloor.medianMs, heavyEngine.medianCpuMs / heavyFloor.medianCpuMs);
    std::printf("memory of the engine phases: peak over what the process held before, against the largest main "
                "part (goal: under 4 x main + 10 MiB)\n");
    for (const auto &phase : {qMakePair(small.name, smallEngine), qMakePair(large.name, largeEngine),
                              qMakePair(heavy.name, heavyEngine)}) {
        const PhaseResult &r = phase.second;
        if (r.largestMain == 0)
            continue;
        const double added = (r.peakKiB - r.baseKiB) / 1024.0;
        const double main = mib(r.largestMain);
        std::printf("  %-8s main %5.2f MiB, peak +%6.1f MiB = %5.2f x main; goal %6.1f MiB: %s\n",
                    qPrintable(phase.first), main, added, added / main, 4 * main + 10,
                    added < 4 * main + 10 ? "met" : "MISSED");
    }
    std::printf("\n");

    // Dropping empty lines: paragraphs joined across their marks and the part read again.
    DocumentSet emptyLines;
    if (!makeEmptyLinesSet(large, work.filePath(QStringLiteral("large-empty-lines")), &emptyLines)) {
        std::fprintf(stderr, "cannot write the documents with empty lines under %s\n", qPrintable(work.path()));
        return 1;
    }
    for (const BenchDocument &document : emptyLines.documents)
        floorOnce(document.path);
    const PhaseResult emptyFloor = runPhase(QStringLiteral("floor"), emptyLines, floorOnce);
    const PhaseResult emptyEngine = runPhase(QStringLiteral("^p^p->^p"), emptyLines, emptyLinesOnce);
    std::printf("engine / floor, %s, one replace-all of ^p^p by ^p: median wall %.2fx, cpu %.2fx\n\n",
                qPrintable(emptyLines.name), emptyEngine.medianMs / emptyFloor.medianMs,
                emptyEngine.medianCpuMs / emptyFloor.medianCpuMs);

    if (!measureStories(large, work.path())) {
        std::fprintf(stderr, "cannot write the documents with stories under %s\n", qPrintable(work.path()));
        return 1;
    }

    measureDeflateLevels(small, large);
    return 0;
}
