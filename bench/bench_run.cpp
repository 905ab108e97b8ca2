// A batch run over about a thousand small generated documents, five ways over the same files:
// - "engine": the engine alone, each document one Word session opened, replaced, saved and quit
//   on one thread, as many threads as the run has workers, no run object: the floor;
// - "engine+": the same, each session also doing the engine work the run's treatment asks for
//   (the list checked before the first pair, the replacements counted, the other stories
//   counted), so that what the run object itself adds shows like for like;
// - "run": the run object (run/replacementrun.h) as the window drives it, on its reused workers,
//   with its backups and outcomes;
// - "rep": the way runs went before the run object, one thread (a Rep) per document, started
//   from the event loop as each report came back, with the same backups and outcomes;
// - "window": the whole way through the main window (folder picked in its dialog, pairs in its
//   table, the start button), which also times the longest stall of the GUI event loop.
// Prints, per round and as medians: total time, documents per second, CPU time, and each way's
// ratio to the engine alone. A last section runs the window over many documents with a server
// that does nothing, so that only the window's and the run's own handling is left to measure.
//
// With --parts N it only takes a run's work per document apart instead: on one thread, step by
// step from the engine alone to the run object, N rounds (see runParts()).
//
// Usage: bench_run [--documents N] [--rounds N] [--bare N,N,...] [--parts N] [--dir FOLDER (default /dev/shm)]

#include "app/widget.h"
#include "engine/model/engine.h"
#include "run/rep.h"
#include "run/replacementrun.h"
#include "run/runbackup.h"
#include "word/wordautomation.h"

#include "support/docxfixture.h"
#include "support/modalanswerer.h"
#include "support/recordingserver.h"
#include "support/widgetprobe.h"
#include "ui_widget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Pairs = QVector<QPair<QString, QString>>;

const Pairs &benchPairs()
{
    static const Pairs pairs = {
        {QStringLiteral("甲方"), QStringLiteral("委托方")},
        {QStringLiteral("合同编号"), QStringLiteral("协议编号")},
        {QStringLiteral("Velqor Systems"), QStringLiteral("Aurora Holdings")},
    };
    return pairs;
}

// About a page: twenty paragraphs, the keywords of benchPairs() in some of them.
QByteArray smallDocument(int number)
{
    QByteArray body;
    for (int p = 0; p < 20; ++p) {
        QString text = QStringLiteral("第%1号文件第%2段：本段落为一般性条款说明，供测试使用。").arg(number).arg(p);
        if (p % 4 == 0)
            text += QStringLiteral("甲方应按合同编号 HT-%1 履行义务。").arg(number);
        if (p % 7 == 3)
            text += QStringLiteral(" Velqor Systems will deliver the goods on time.");
        body += DocxFixture::paragraph(text);
    }
    return DocxFixture::document(body);
}

// Documents on disk with their first bytes kept, so that every round starts from the same files.
struct Corpus
{
    QString dir;
    QStringList paths;
    QVector<QByteArray> pristine;

    bool make(const QString &folder, int count)
    {
        dir = folder;
        for (int i = 0; i < count; ++i) {
            const QString path = QDir(dir).filePath(QStringLiteral("文档%1.docx").arg(i, 5, 10, QLatin1Char('0')));
            if (!DocxFixture::write(path, {{QStringLiteral("word/document.xml"), smallDocument(i)}}))
                return false;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            paths << path;
            pristine << file.readAll();
        }
        return true;
    }
    bool reset() const
    {
        for (int i = 0; i < paths.size(); ++i) {
            QFile file(paths.at(i));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pristine.at(i)) != pristine.at(i).size())
                return false;
        }
        return true;
    }
    // Documents whose bytes differ from what they started with.
    int changed() const
    {
        int count = 0;
        for (int i = 0; i < paths.size(); ++i) {
            QFile file(paths.at(i));
            if (file.open(QIODevice::ReadOnly) && file.readAll() != pristine.at(i))
                ++count;
        }
        return count;
    }
};

// CPU time of the whole process so far, all threads: other load on the machine blurs wall time,
// this much less.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread alone.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

constexpr int tickMs = 2;

struct WindowFigures
{
    double seconds = 0;
    double longestGapMs = 0;  // longest time between two turns of the GUI event loop, to within tickMs
    double startMs = 0;       // time spent in the start button's slot
    double cpuSeconds = 0;    // CPU time of all threads from the press to the completion
    int turns = 0;
    int boxes = 0;
    bool finished = false;
};

// One run through the window: the folder chosen in its dialog, the pairs typed into its table
// (as items, which runs the table's own slot), then a press of the start button from inside the
// event loop, so that the slot itself counts as a stall.
WindowFigures runWindow(const QString &folder, const Pairs &pairs)
{
    WindowFigures figures;
    Widget window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return figures;
    WidgetProbe probe(window);
    Ui::Widget *ui = probe.ui();
    ModalAnswerer answerer;
    answerer.queueFileDialog(FileDialogActions::chooseFolder(folder));
    ui->pushButton_list1_Adds->click();
    for (int row = 0; row < pairs.size(); ++row) {
        ui->tableWidget_key->item(row, 0)->setText(pairs.at(row).first);
        ui->tableWidget_key->item(row, 1)->setText(pairs.at(row).second);
    }
    const QString finishedText = QStringLiteral("开始替换【替换完成!】");

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longest = 0;
    bool pressed = false;
    double cpuAtPress = 0;
    // A timer that fires every few milliseconds while the loop turns freely: the longest time
    // between two of its firings bounds the longest stall. A 0 ms timer would measure finer but
    // keep the GUI thread spinning on a core the workers need.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(tickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
        ++figures.turns;
        if (pressed && !probe.running() && ui->pushButton_replace->text() == finishedText) {
            figures.seconds = now / 1e9;
            figures.cpuSeconds = processCpuSeconds() - cpuAtPress;
            figures.finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        cpuAtPress = processCpuSeconds();
        clock.start();
        ui->pushButton_replace->click();
        figures.startMs = clock.nsecsElapsed() / 1e6;
        pressed = true;
    });
    // A run that never ends shows as unfinished instead of hanging the benchmark.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    clock.start();
    tick.start();
    loop.exec();
    tick.stop();
    figures.longestGapMs = longest / 1e6;
    figures.boxes = answerer.boxes().size();
    return figures;
}

// The run's work per document taken apart, one way after another on one thread, each adding one
// step of what a run's treatment does to the engine alone: so that what each step costs shows
// without the scheduling of several threads on a shared machine.
enum class PartsWay {
    Engine,        // as the engine alone: open, a replace-all per pair, save and quit
    Counted,       // the replace-alls asked for their counts, as the treatment asks
    PairCheck,     // and the whole list put to the document before its first pair
    Elsewhere,     // and the keywords counted in the other stories
    Treatment,     // the treatment itself (DocumentTreatment), without a backup
    Backup,        // the treatment with its backup: the copy, the comparison, the digest
    RunOneWorker   // the run object on one worker, its outcomes taken in on this thread
};

const char *partsWayName(PartsWay way)
{
    switch (way) {
    case PartsWay::Engine: return "engine";
    case PartsWay::Counted: return "+counted";
    case PartsWay::PairCheck: return "+check";
    case PartsWay::Elsewhere: return "+elsewhere";
    case PartsWay::Treatment: return "treatment";
    case PartsWay::Backup: return "+backup";
    case PartsWay::RunOneWorker: return "run, 1 worker";
    }
    return "";
}

struct PartsFigures
{
    double seconds = 0;
    double cpuSeconds = 0;  // the treating thread's own; for the run object the whole process's
    double guiCpuSeconds = 0;  // the run object: the share of the thread that drives it
    int failures = 0;
};

void treatSteps(const QString &path, const Pairs &pairs, PartsWay way, std::atomic<int> *failed)
{
    std::shared_ptr<const QVector<WordFailure>> log;
    {
        WordAutomation word;
        log = word.failures();
        word.setWordVisible(false);
        word.openDocument(path);
        if (way >= PartsWay::PairCheck) {
            for (const auto &pair : pairs)
                word.acceptsReplacement(pair.first, pair.second, true, false);
        }
        QStringList keywords;
        for (const auto &pair : pairs) {
            if (way == PartsWay::Engine)
                word.replaceAll(pair.first, pair.second, true);
            else
                word.replaceAllCounted(pair.first, pair.second, true, false);
            keywords << pair.first;
        }
        if (way >= PartsWay::Elsewhere) {
            QVector<StoryCounts> counts;
            word.countOutsideMainText(keywords, true, false, &counts);
        }
    }
    if (!log->isEmpty())
        ++*failed;
}

// The engine alone: `threads` threads take the documents in turn, each document one session as
// a worker runs it (invisible, open, one replace-all per pair, save and quit on destruction).
// With `way` PartsWay::Elsewhere each session also does the engine work a run's treatment asks
// for besides: the replace-alls counted, the list checked first, the other stories counted.
double runEngineAlone(const QStringList &paths, const Pairs &pairs, int threads, int *failures,
                      PartsWay way = PartsWay::Engine)
{
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&] {
            for (int i = next++; i < paths.size(); i = next++)
                treatSteps(paths.at(i), pairs, way, &failed);
        }));
        workers.back()->start();
    }
    for (auto &worker : workers)
        worker->wait();
    *failures = failed;
    return clock.nsecsElapsed() / 1e9;
}

int failedDocuments(const QVector<DocumentOutcome> &outcomes)
{
    return int(std::count_if(outcomes.begin(), outcomes.end(), [](const DocumentOutcome &o) { return o.failed(); }));
}

// The run object as the window drives it: made and started from the event loop, its outcomes
// coming back through it, its end a signal.
double runRunObject(const QStringList &paths, const Pairs &pairs, const QString &backupRoot, int *failures)
{
    QVector<DocumentTask> tasks;
    for (const QString &path : paths)
        tasks.append(DocumentTask{path, pairs});
    QElapsedTimer clock;
    clock.start();
    ReplacementRun run(tasks, backupRoot);
    QEventLoop loop;
    QObject::connect(&run, &ReplacementRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &run, [&run] { run.start(); });
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    *failures = failedDocuments(run.outcomes());
    return seconds;
}

// Before the run object: a new thread (a Rep) for every document, at most `threads` at once, the
// next started from the event loop as each one reports, the backups and outcomes kept as the
// window kept them then.
double runThreadPerDocument(const QStringList &paths, const Pairs &pairs, const QString &backupRoot, int threads,
                            int *failures)
{
    QElapsedTimer clock;
    clock.start();
    QString error;
    const std::shared_ptr<RunBackup> backup = RunBackup::create(backupRoot, &error);
    QVector<DocumentOutcome> outcomes(paths.size());
    QEventLoop loop;
    QObject context;
    int next = 0;
    int running = 0;
    int finished = 0;
    QHash<Rep *, int> indexOf;
    std::function<void()> startMore = [&] {
        while (running < threads && next < paths.size()) {
            auto *rep = new Rep(paths.at(next), pairs, nullptr);
            if (backup)
                rep->setBackupFile(backup->backupFileFor(next, paths.at(next)));
            indexOf.insert(rep, next);
            QObject::connect(rep, &Rep::done, &context, [&](Rep *done) {
                done->wait();
                const int index = indexOf.take(done);
                DocumentOutcome &outcome = outcomes[index];
                outcome.state = DocumentOutcome::Done;
                outcome.failures = done->failures();
                outcome.keywords = done->keywordResults();
                outcome.backupKept = done->backupKept();
                if (done->backupKept() && backup)
                    backup->recordChanged(index, done->documentPath(), done->backupFile(), done->writtenDigest());
                delete done;
                --running;
                startMore();
                if (++finished == paths.size())
                    loop.quit();
            }, Qt::QueuedConnection);
            rep->start();
            ++running;
            ++next;
        }
    };
    QTimer::singleShot(0, &context, startMore);
    loop.exec();
    if (backup)
        backup->finish();
    *failures = failedDocuments(outcomes);
    return clock.nsecsElapsed() / 1e9;
}

PartsFigures runParts(const QStringList &paths, const Pairs &pairs, PartsWay way, const QString &backupFolder)
{
    PartsFigures figures;
    QElapsedTimer clock;
    if (way == PartsWay::RunOneWorker) {
        const double cpuStart = processCpuSeconds();
        const double guiStart = threadCpuSeconds();
        clock.start();
        QVector<DocumentTask> tasks;
        for (const QString &path : paths)
            tasks.append(DocumentTask{path, pairs});
        ReplacementRun run(tasks, backupFolder);
        run.setWorkerLimit(1);
        QEventLoop loop;
        QObject::connect(&run, &ReplacementRun::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(0, &run, [&run] { run.start(); });
        loop.exec();
        figures.seconds = clock.nsecsElapsed() / 1e9;
        figures.cpuSeconds = processCpuSeconds() - cpuStart;
        figures.guiCpuSeconds = threadCpuSeconds() - guiStart;
        figures.failures = failedDocuments(run.outcomes());
        return figures;
    }
    std::atomic<int> failed{0};
    QDir().mkpath(backupFolder);
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const double cpuStart = threadCpuSeconds();
        clock.start();
        for (int i = 0; i < paths.size(); ++i) {
            if (way < PartsWay::Treatment) {
                treatSteps(paths.at(i), pairs, way, &failed);
                continue;
            }
            DocumentTreatment treatment(DocumentTask{paths.at(i), pairs});
            if (way == PartsWay::Backup)
                treatment.setBackupFile(QDir(backupFolder).filePath(QString::number(i)));
            treatment.run();
            if (!treatment.failures().isEmpty())
                ++failed;
        }
        figures.seconds = clock.nsecsElapsed() / 1e9;
        figures.cpuSeconds = threadCpuSeconds() - cpuStart;
    }));
    worker->start();
    worker->wait();
    QDir(backupFolder).removeRecursively();
    figures.failures = failed;
    return figures;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    keepFreedMemoryForNextDocument();   // as the program does
    QApplication app(argc, argv);
    int count = 1000;
    int rounds = 5;
    int partsRounds = 0;
    QList<int> bareCounts{1000, 4000};
    QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--documents") && i + 1 < args.size())
            count = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--parts") && i + 1 < args.size())
            partsRounds = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--dir") && i + 1 < args.size())
            base = args.at(++i);
        else if (args.at(i) == QLatin1String("--bare") && i + 1 < args.size()) {
            bareCounts.clear();
            for (const QString &n : args.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts))
                bareCounts << n.toInt();
        }
    }
    // Nothing but the run's own messages should cost time: the workers' trace lines go nowhere.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    // In memory by default: a disk shared with other work makes the times of both paths mostly
    // the disk's, and the window's own share is what this measures.
    QTemporaryDir work(base + QStringLiteral("/velqor-bench-run-XXXXXX"));
    Corpus corpus;
    QElapsedTimer made;
    made.start();
    if (!work.isValid() || !corpus.make(work.filePath(QStringLiteral("docs")), count)) {
        std::fprintf(stderr, "cannot write the documents under %s\n", qPrintable(work.path()));
        return 1;
    }
    const int threads = std::max(2, QThread::idealThreadCount());
    std::printf("%d generated documents of 20 paragraphs (%.1f KiB each on average) in %s, %d pairs; made in %.1f s\n",
                count, corpus.pristine.isEmpty() ? 0.0 : corpus.pristine.first().size() / 1024.0,
                qPrintable(work.path()), int(benchPairs().size()), made.elapsed() / 1000.0);
    std::printf("the run has at most %d workers at once; the engine alone runs on %d threads\n\n", threads, threads);

    registerWordEngine();
    // The window keeps its backups under the user's data folder: pointed into the work folder, its
    // copies go where the run object's do, and the user's own folder is left alone.
    qputenv("XDG_DATA_HOME", work.filePath(QStringLiteral("data")).toLocal8Bit());
    const QString backupRoot = RunBackup::defaultRoot();
    if (partsRounds > 0) {
        // Each round takes every way once, in turn, so that a drift of the machine's speed
        // spreads over all of them; the figures are medians over the rounds.
        const PartsWay ways[] = {PartsWay::Engine, PartsWay::Counted, PartsWay::PairCheck, PartsWay::Elsewhere,
                                 PartsWay::Treatment, PartsWay::Backup, PartsWay::RunOneWorker};
        const int wayCount = int(sizeof ways / sizeof ways[0]);
        std::vector<std::vector<double>> wall(wayCount), cpu(wayCount);
        std::vector<double> guiCpu;
        std::printf("the run's work per document, step by step, on one thread (%d rounds)\n", partsRounds);
        for (int round = 1; round <= partsRounds; ++round) {
            for (int w = 0; w < wayCount; ++w) {
                if (!corpus.reset())
                    return 1;
                const QString backups = work.filePath(QStringLiteral("parts-backups"));
                const PartsFigures figures = runParts(corpus.paths, benchPairs(), ways[w],
                                                      ways[w] == PartsWay::RunOneWorker ? backupRoot : backups);
                if (figures.failures) {
                    std::fprintf(stderr, "%s failed on %d documents\n", partsWayName(ways[w]), figures.failures);
                    return 1;
                }
                wall[w].push_back(figures.seconds);
                if (ways[w] == PartsWay::RunOneWorker)
                    guiCpu.push_back(figures.guiCpuSeconds);
                cpu[w].push_back(figures.cpuSeconds);
            }
        }
        std::printf("%-14s %12s %12s %12s %12s %12s\n", "way", "wall us/doc", "cpu us/doc", "+cpu us", "wall/engine",
                    "cpu/engine");
        const double engineWall = median(wall[0]);
        const double engineCpu = median(cpu[0]);
        for (int w = 0; w < wayCount; ++w) {
            const double seconds = median(wall[w]);
            const double cpuSeconds = median(cpu[w]);
            const double before = w == 0 ? cpuSeconds : median(cpu[w - 1]);
            std::printf("%-14s %12.0f %12.0f %12.0f %12.2f %12.2f\n", partsWayName(ways[w]), seconds / count * 1e6,
                        cpuSeconds / count * 1e6, (cpuSeconds - before) / count * 1e6, seconds / engineWall,
                        cpuSeconds / engineCpu);
        }
        std::printf("of the run object's CPU time, the thread that drives it (taking in the outcomes): %.0f us/doc\n",
                    median(guiCpu) / count * 1e6);
        return 0;
    }

    // Seconds and CPU seconds per way, one entry per round.
    std::vector<double> engineSeconds, runSeconds, repSeconds, windowSeconds;
    std::vector<double> runRatios, repRatios, windowRatios, runCpuRatios, repCpuRatios, gaps;
    // "engine+": the engine alone doing the engine work a run's treatment asks for as well.
    std::vector<double> sameSeconds, sameRatios, sameCpuRatios, runSameRatios, runSameCpuRatios;
    std::printf("%-6s %-8s %10s %10s %10s %10s %14s %12s %10s\n", "round", "path", "seconds", "docs/s", "cpu s",
                "/ engine", "longest gap ms", "start ms", "changed");
    const auto row = [&](int round, const char *path, double seconds, double cpu, double engine) {
        std::printf("%-6d %-8s %10.2f %10.0f %10.2f %10.2f %14s %12s %10d\n", round, path, seconds, count / seconds, cpu,
                    seconds / engine, "-", "-", corpus.changed());
    };
    for (int round = 1; round <= rounds; ++round) {
        int failures = 0;
        if (!corpus.reset())
            return 1;
        double cpuStart = processCpuSeconds();
        const double engine = runEngineAlone(corpus.paths, benchPairs(), threads, &failures);
        const double engineCpu = processCpuSeconds() - cpuStart;
        if (failures) {
            std::fprintf(stderr, "the engine failed on %d documents\n", failures);
            return 1;
        }
        row(round, "engine", engine, engineCpu, engine);

        if (!corpus.reset())
            return 1;
        cpuStart = processCpuSeconds();
        const double same = runEngineAlone(corpus.paths, benchPairs(), threads, &failures, PartsWay::Elsewhere);
        const double sameCpu = processCpuSeconds() - cpuStart;
        if (failures) {
            std::fprintf(stderr, "the engine with the run's engine work failed on %d documents\n", failures);
            return 1;
        }
        row(round, "engine+", same, sameCpu, engine);

        if (!corpus.reset())
            return 1;
        cpuStart = processCpuSeconds();
        const double run = runRunObject(corpus.paths, benchPairs(), backupRoot, &failures);
        const double runCpu = processCpuSeconds() - cpuStart;
        if (failures) {
            std::fprintf(stderr, "the run failed on %d documents\n", failures);
            return 1;
        }
        row(round, "run", run, runCpu, engine);
        runSameRatios.push_back(run / same);
        runSameCpuRatios.push_back(runCpu / sameCpu);
        sameRatios.push_back(same / engine);
        sameCpuRatios.push_back(sameCpu / engineCpu);
        sameSeconds.push_back(same);

        if (!corpus.reset())
            return 1;
        cpuStart = processCpuSeconds();
        const double rep = runThreadPerDocument(corpus.paths, benchPairs(), backupRoot, threads, &failures);
        const double repCpu = processCpuSeconds() - cpuStart;
        if (failures) {
            std::fprintf(stderr, "a thread per document failed on %d documents\n", failures);
            return 1;
        }
        row(round, "rep", rep, repCpu, engine);

        if (!corpus.reset())
            return 1;
        const WindowFigures window = runWindow(corpus.dir, benchPairs());
        if (!window.finished || window.boxes) {
            std::fprintf(stderr, "the window's run did not finish cleanly (finished %d, warnings %d)\n",
                         int(window.finished), window.boxes);
            return 1;
        }
        std::printf("%-6d %-8s %10.2f %10.0f %10.2f %10.2f %14.1f %12.1f %10d\n", round, "window", window.seconds,
                    count / window.seconds, window.cpuSeconds, window.seconds / engine, window.longestGapMs,
                    window.startMs, corpus.changed());

        engineSeconds.push_back(engine);
        runSeconds.push_back(run);
        repSeconds.push_back(rep);
        windowSeconds.push_back(window.seconds);
        runRatios.push_back(run / engine);
        repRatios.push_back(rep / engine);
        windowRatios.push_back(window.seconds / engine);
        runCpuRatios.push_back(runCpu / engineCpu);
        repCpuRatios.push_back(repCpu / engineCpu);
        gaps.push_back(window.longestGapMs);
    }
    if (rounds > 0) {
        std::printf("\nmedian over %d rounds: engine alone %.2f s (%.0f docs/s)\n", rounds, median(engineSeconds),
                    count / median(engineSeconds));
        std::printf("  run object, reused workers:   %.2f s, ratio to the engine %.2f (CPU time %.2f)\n",
                    median(runSeconds), median(runRatios), median(runCpuRatios));
        std::printf("  engine alone with the run's engine work (the list checked, the other stories counted): "
                    "%.2f s, ratio to the engine %.2f (CPU time %.2f)\n",
                    median(sameSeconds), median(sameRatios), median(sameCpuRatios));
        // The goal is what the run adds around the engine's work (workers, backups, outcomes): the
        // check and the count each document now asks of its session are the engine's own work.
        std::printf("  run object against that, like for like: ratio %.2f (goal <= 1.30; CPU time %.2f)\n",
                    median(runSameRatios), median(runSameCpuRatios));
        std::printf("  before, a thread per document: %.2f s, ratio to the engine %.2f (CPU time %.2f)\n",
                    median(repSeconds), median(repRatios), median(repCpuRatios));
        std::printf("  through the window:            %.2f s, ratio to the engine %.2f; longest GUI gap %.1f ms "
                    "(goal <= 100; worst round %.1f ms)\n",
                    median(windowSeconds), median(windowRatios), median(gaps), *std::max_element(gaps.begin(), gaps.end()));
    }

    // The window's own cost: a server that answers every call at once leaves only the starts,
    // the reports and the button to the run.
    std::printf("\nwindow path with a server that does nothing:\n%-10s %10s %12s %14s %12s\n", "documents", "seconds",
                "reports/s", "longest gap ms", "start ms");
    for (int bare : qAsConst(bareCounts)) {
        const QString folder = work.filePath(QStringLiteral("bare%1").arg(bare));
        QDir().mkpath(folder);
        for (int i = 0; i < bare; ++i) {
            QFile file(QDir(folder).filePath(QStringLiteral("%1.docx").arg(i, 6, 10, QLatin1Char('0'))));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
        }
        RecordingServer server;
        const WindowFigures figures = runWindow(folder, benchPairs());
        if (!figures.finished) {
            std::fprintf(stderr, "the run over %d documents did not finish\n", bare);
            return 1;
        }
        std::printf("%-10d %10.2f %12.0f %14.1f %12.1f\n", bare, figures.seconds, bare / figures.seconds,
                    figures.longestGapMs, figures.startMs);
    }
    return 0;
}
