// Legacy .doc documents through the private LibreOffice pool: the start-up of an office (the first
// document of a run), the median time of one document with the office warm (open, three
// replace-alls, save, close), and documents per minute for a run of small .doc files, one thread
// per document as the window starts them, with pool sizes 1 and 2; and a longer .doc with every
// kind of story (a header, a footer, footnotes, a text frame): the main text alone, the main text
// with the other stories counted (the check box off), and every story replaced (the box on).
//
// Usage: bench_office [--documents N (default 100)] [--dir FOLDER (default /dev/shm)] [--stories-only]

#include "engine/model/engine.h"
#include "engine/office/legacydocument.h"
#include "engine/office/officepool.h"
#include "word/storycounts.h"
#include "word/wordautomation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Runs LibreOffice's command line on `fodt`, making a .doc beside it.
bool convertToDoc(const QString &folder, const QString &fodt)
{
    QTemporaryDir profile;
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("doc:MS Word 97"),
                   QStringLiteral("--outdir"), folder, fodt});
    return soffice.waitForFinished(300000);
}

// About a page of text with the keywords in some paragraphs, made a Word 97 file by LibreOffice.
bool makeSmallDoc(const QString &folder, QString *doc)
{
    QString body;
    for (int p = 0; p < 20; ++p)
        body += QStringLiteral("<text:p>第 %1 段：甲方与乙方签订本合同，合同编号 VQ-%1，Velqor Systems 负责交付。</text:p>").arg(p);
    const QString fodt = QDir(folder).filePath(QStringLiteral("small.fodt"));
    QFile file(fodt);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
                              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
                              "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>%1"
                              "</office:text></office:body></office:document>\n")
                   .arg(body)
                   .toUtf8());
    file.close();
    *doc = QDir(folder).filePath(QStringLiteral("small.doc"));
    return convertToDoc(folder, fodt) && QFile::exists(*doc);
}

// `paragraphs` paragraphs (about 25 a page) with the keywords here and there, a footnote in every
// tenth, a text frame, and the keywords in the header and the footer.
bool makeStoriesDoc(const QString &folder, int paragraphs, QString *doc)
{
    QString body;
    for (int p = 0; p < paragraphs; ++p) {
        body += QStringLiteral("<text:p>第 %1 段：甲方与乙方签订本合同，合同编号 VQ-%1，Velqor Systems 负责交付。").arg(p);
        if (p % 10 == 0)
            body += QStringLiteral("<text:note text:id=\"n%1\" text:note-class=\"footnote\"><text:note-citation>%1"
                                   "</text:note-citation><text:note-body><text:p>注：甲方为 Velqor Systems。</text:p>"
                                   "</text:note-body></text:note>").arg(p);
        if (p == 1)
            body += QStringLiteral("<draw:frame draw:name=\"F1\" text:anchor-type=\"paragraph\" svg:width=\"6cm\" "
                                   "svg:height=\"2cm\"><draw:text-box><text:p>甲方盖章处</text:p></draw:text-box></draw:frame>");
        body += QStringLiteral("</text:p>");
    }
    const QString fodt = QDir(folder).filePath(QStringLiteral("stories.fodt"));
    QFile file(fodt);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
                              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                              "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                              "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                              "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.3\" "
                              "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
                              "<office:automatic-styles><style:page-layout style:name=\"pm1\"/></office:automatic-styles>"
                              "<office:master-styles><style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
                              "<style:header><text:p>甲方 Velqor Systems 合同</text:p></style:header>"
                              "<style:footer><text:p>联系人：甲方</text:p></style:footer></style:master-page></office:master-styles>"
                              "<office:body><office:text>%1</office:text></office:body></office:document>\n")
                   .arg(body)
                   .toUtf8());
    file.close();
    *doc = QDir(folder).filePath(QStringLiteral("stories.doc"));
    return convertToDoc(folder, fodt) && QFile::exists(*doc);
}

const QStringList storyPairs{QStringLiteral("甲方"), QStringLiteral("委托方"), QStringLiteral("合同编号"),
                             QStringLiteral("协议编号"), QStringLiteral("Velqor Systems"), QStringLiteral("Aurora Holdings")};

enum class Scope { MainText, MainTextCountingOthers, EveryStory };

// One document's session over the three pairs in `scope`, timed from its start; `*replaced` the places.
QElapsedTimer storiesSession(const QString &path, Scope scope, int *replaced)
{
    QElapsedTimer timer;
    timer.start();
    // The session saves and quits as it ends.
    WordAutomation word;
    word.setWordVisible(false);
    word.openDocument(path);
    *replaced = 0;
    QStringList finds;
    for (int i = 0; i + 1 < storyPairs.size(); i += 2) {
        finds << storyPairs.at(i);
        if (scope == Scope::EveryStory) {
            StoryCounts counts;
            *replaced += word.replaceAllInStories(storyPairs.at(i), storyPairs.at(i + 1), true, false, &counts).toInt();
        } else {
            *replaced += word.replaceAllCounted(storyPairs.at(i), storyPairs.at(i + 1), true).toInt();
        }
    }
    if (scope == Scope::MainTextCountingOthers) {
        QVector<StoryCounts> counts;
        word.countOutsideMainText(finds, true, false, &counts);
    }
    return timer;
}

void processDocument(const QString &path)
{
    WordAutomation word;
    word.setWordVisible(false);
    word.openDocument(path);
    word.replaceAll(QStringLiteral("甲方"), QStringLiteral("委托方"), true);
    word.replaceAll(QStringLiteral("合同编号"), QStringLiteral("协议编号"), true);
    word.replaceAll(QStringLiteral("Velqor Systems"), QStringLiteral("Aurora Holdings"), true);
}

QStringList copies(const QString &doc, const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("doc-%1.doc").arg(i, 4, 10, QLatin1Char('0')));
        QFile::remove(path);
        QFile::copy(doc, path);
        paths << path;
    }
    return paths;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int documents = 100;
    bool storiesOnly = false;
    QString base = QStringLiteral("/dev/shm");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--documents"))
            documents = std::max(1, args.at(i + 1).toInt());
        if (args.at(i) == QLatin1String("--dir"))
            base = args.at(i + 1);
    }
    storiesOnly = args.contains(QStringLiteral("--stories-only"));
    registerWordEngine();
    QTemporaryDir work(QDir(base).filePath(QStringLiteral("bench-office-XXXXXX")));
    QString doc;
    if (!work.isValid() || !makeSmallDoc(work.path(), &doc)) {
        std::fprintf(stderr, "cannot make the test document\n");
        return 1;
    }
    std::printf("small .doc: %lld bytes, %d cores\n", QFileInfo(doc).size(), QThread::idealThreadCount());

    if (storiesOnly)
        goto stories;
    {
    // Start-up: the first document of a run starts the office.
    const QStringList warm = copies(doc, work.filePath(QStringLiteral("warm")), 21);
    QElapsedTimer timer;
    timer.start();
    processDocument(warm.first());
    std::printf("first document (office start included): %.2f s\n", timer.nsecsElapsed() / 1e9);
    std::vector<double> times;
    for (int i = 1; i < warm.size(); ++i) {
        timer.restart();
        processDocument(warm.at(i));
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("warm document, median of %zu: %.0f ms (min %.0f, max %.0f)\n", times.size(), times[times.size() / 2],
                times.front(), times.back());

    for (int size : {1, 2}) {
        OfficePool::global().shutdown();
        OfficePool::global().setSize(size);
        const QStringList run = copies(doc, work.filePath(QStringLiteral("run-%1").arg(size)), documents);
        // Warm the offices first, as a run after the first document finds them.
        std::vector<QThread *> warmers;
        for (int i = 0; i < OfficePool::global().size(); ++i) {
            warmers.push_back(QThread::create([&, i] {
                std::shared_ptr<LegacyDocument> held;
                LegacyDocument::open(warm.at(i), &held);
                QThread::msleep(500);  // hold it so that the other thread takes the other office
            }));
            warmers.back()->start();
        }
        for (QThread *thread : warmers) {
            thread->wait();
            delete thread;
        }
        timer.restart();
        std::vector<QThread *> threads;
        for (const QString &path : run) {
            threads.push_back(QThread::create([path] { processDocument(path); }));
            threads.back()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        std::printf("pool size %d (%d offices running): %d documents in %.1f s, %.0f documents per minute\n",
                    OfficePool::global().size(), int(OfficePool::global().processIds().size()), documents, seconds,
                    documents * 60.0 / seconds);
    }
    }
stories:
    // Every story of a longer .doc, each scope in turn on a fresh copy, medians of five.
    OfficePool::global().shutdown();
    OfficePool::global().setSize(1);
    QString storiesDoc;
    if (!makeStoriesDoc(work.path(), 1000, &storiesDoc)) {
        std::fprintf(stderr, "cannot make the .doc with every story\n");
        return 1;
    }
    std::printf("\n.doc of 1000 paragraphs (about 40 pages), 100 footnotes, a frame, a header and a footer: %lld bytes\n",
                QFileInfo(storiesDoc).size());
    const struct {
        Scope scope;
        const char *name;
    } scopes[] = {{Scope::MainText, "main text alone"},
                  {Scope::MainTextCountingOthers, "main text, other stories counted (box off)"},
                  {Scope::EveryStory, "every story replaced (box on)"}};
    double mainAlone = 0;
    {
        int copy = 0;
        for (const auto &scope : scopes) {
            std::vector<double> seconds;
            int replaced = 0;
            for (int i = 0; i < 5; ++i) {
                const QString path = work.filePath(QStringLiteral("stories-%1.doc").arg(copy++));
                QFile::remove(path);
                QFile::copy(storiesDoc, path);
                const QElapsedTimer timer = storiesSession(path, scope.scope, &replaced);
                seconds.push_back(timer.nsecsElapsed() / 1e9);
            }
            std::sort(seconds.begin(), seconds.end());
            const double median = seconds[seconds.size() / 2];
            if (scope.scope == Scope::MainText)
                mainAlone = median;
            std::printf("  %-44s %.2f s (%.2fx), %d places replaced\n", scope.name, median, median / mainAlone, replaced);
        }
    }
    OfficePool::global().shutdown();
    return 0;
}
