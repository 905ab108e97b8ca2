// velqorword-batch: the command line read, the run driven to its end, its outcome told.
#include "batch/batchcommand.h"

#include "batch/batchoptions.h"
#include "batch/batchplan.h"
#include "batch/batchreport.h"
#include "batch/progressline.h"
#include "batch/stopsignals.h"
#include "batch/undolast.h"
#include "report/failurewords.h"
#include "report/runsummary.h"
#include "report/storyscopewords.h"
#include "run/fileerror.h"
#include "run/replacementrun.h"
#include "run/runbackup.h"
#include "run/runrecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

namespace {

// Writes `text` as UTF-8, whatever the locale. No newline is added, so each caller ends its own
// text.
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    // Flushed at once, so that text sent to standard output and to standard error appears in the
    // order it was printed when both end on one terminal.
    std::fflush(stream);
}

// Prints and returns the status together, so a caller can refuse in one `return badUsage(...)`.
// Used only for refusals made before the run starts.
BatchExit badUsage(const QString &error)
{
    print(stderr, QStringLiteral("velqorword-batch：%1\n").arg(error));
    return BatchExit::BadUsage;
}

// Where --report goes: standard output, or a file opened before the run, so that a report that
// cannot be written stops the command before any document is touched.
class ReportTarget
{
public:
    // An empty name or "-" leaves `file` closed, and write() takes a closed file to mean standard
    // output.
    bool open(const QString &name, QString *error)
    {
        if (name.isEmpty() || name == QLatin1String("-"))
            return true;
        file.setFileName(name);
        // Cleared first, so that the phrase below is not built from an errno left by an earlier
        // call.
        errno = 0;
        // QSaveFile writes to a temporary file beside the target; a report already there keeps its
        // content until commit().
        if (file.open(QIODevice::WriteOnly))
            return true;
        const QString why = fileErrorPhrase(file.error(), errno);
        *error = QStringLiteral("无法写入报告文件“%1”%2")
                     .arg(QDir::toNativeSeparators(name), why.isEmpty() ? QString() : QStringLiteral("：") + why);
        return false;
    }
    bool write(const QByteArray &json)
    {
        if (!file.isOpen()) {
            std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
            return std::fflush(stdout) == 0;
        }
        // commit() runs only when every byte was accepted, and puts the new report in place of the
        // old. After a short write it is skipped, and the old report stays.
        return file.write(json) == json.size() && file.commit();
    }

private:
    // Destroyed without a commit it drops its temporary file, so a refusal between open() and the
    // run leaves an earlier report as it was.
    QSaveFile file;
};

// The document a worker is most likely on: the first in the list without an outcome.
QString currentDocument(const QVector<DocumentOutcome> &outcomes)
{
    for (const DocumentOutcome &o : outcomes) {
        if (o.state == DocumentOutcome::Waiting)
            return o.path;
    }
    // Every document has its outcome: there is no name left to show beside the count.
    return QString();
}

// Everything that can refuse the run comes first (the plan, the report file, the output folder),
// each ending in BadUsage with no document touched. The run is then started and waited for in a
// local event loop, and its outcomes feed the record, the summary, the JSON and the exit status,
// in that order.
BatchExit runDocuments(const BatchOptions &options)
{
    QFile standardInput;
    standardInput.open(stdin, QIODevice::ReadOnly);
    const BatchPlan plan = planBatch(options, &standardInput);
    if (!plan.ok())
        return badUsage(plan.error);
    ReportTarget report;
    QString error;
    if (!report.open(options.reportFile, &error))
        return badUsage(error);
    if (!options.outputDir.isEmpty() && !QDir().mkpath(options.outputDir))
        return badUsage(QStringLiteral("无法创建输出文件夹“%1”").arg(QDir::toNativeSeparators(options.outputDir)));
    // With the JSON on standard output, the words go beside the progress.
    FILE *summaryStream = options.reportFile == QLatin1String("-") ? stderr : stdout;

    ReplacementRun run(plan.tasks, RunBackup::defaultRoot());
    // With 0, meaning --jobs was not given, the run keeps its own limit.
    if (options.jobs > 0)
        run.setWorkerLimit(options.jobs);
    ProgressLine progress(stderr, options.quiet);
    // One flag per task, read by the position of its outcome, so tellFailures() can be called
    // again and again and still name each failure once.
    QVector<bool> told(plan.tasks.size(), false);
    // One line per failed document, as soon as its outcome is in.
    auto tellFailures = [&] {
        const QVector<DocumentOutcome> &outcomes = run.outcomes();
        for (int i = 0; i < outcomes.size(); ++i) {
            if (told.at(i) || !outcomes.at(i).failed())
                continue;
            told[i] = true;
            progress.say(QStringLiteral("失败：%1：%2")
                             .arg(QDir::toNativeSeparators(outcomes.at(i).path), failuresWords(outcomes.at(i).failures)));
        }
    };
    bool interrupted = false;
    bool ended = false;
    QEventLoop loop;
    StopSignals stopSignals;
    // Stopping only asks: the loop goes on until finished() arrives, so documents under way still
    // get their outcomes. A second signal calls stop() again but does not repeat the message.
    QObject::connect(&stopSignals, &StopSignals::stopAsked, &run, [&](int) {
        if (!interrupted)
            progress.say(QStringLiteral("正在停止：进行中的文档处理完后结束，其余文档不再处理。"));
        interrupted = true;
        run.stop();
    });
    QObject::connect(&run, &ReplacementRun::progressed, &run, [&](int finished, int total) {
        // Failures are said before the line is redrawn, so the progress shown last is the current
        // one.
        tellFailures();
        progress.show(finished, total, currentDocument(run.outcomes()));
    });
    QObject::connect(&run, &ReplacementRun::finished, &run, [&] {
        // Remembered as well as quitting the loop, because quit() does nothing to a loop that is
        // not yet running.
        ended = true;
        loop.quit();
    });
    RunRecord record;
    // Taken before start(), so the record carries the time the run began and not when it ended.
    record.time = QDateTime::currentDateTime();
    record.mode = options.matrixFile.isEmpty() ? RunRecord::SamePairs : RunRecord::PerDocument;
    if (!plan.tasks.isEmpty())
        record.pairs = plan.tasks.first().pairs;
    progress.show(0, plan.tasks.size(), currentDocument(run.outcomes()));
    run.start();
    // If finished() was already emitted inside start(), entering the loop now would wait for a
    // quit() that has come and gone.
    if (!ended)
        loop.exec();
    // Catches failures that came in after the last progressed() signal; those already told are
    // skipped.
    tellFailures();
    progress.clear();

    const QVector<DocumentOutcome> &outcomes = run.outcomes();
    const std::shared_ptr<RunBackup> backup = run.backup();
    // Empty when there is no backup or it holds no changes. That one value then decides whether a
    // record is written and whether the closing words name a folder, and it goes into the JSON as
    // it is.
    const QString backupFolder = backup && backup->hasChanges() ? backup->folder() : QString();
    // The window's history lists the run with its report, as it lists its own runs.
    if (!backupFolder.isEmpty()) {
        record.outcomes = outcomes;
        QString recordError;
        // A record that cannot be written gives a warning only; the exit status does not change.
        if (!record.write(backupFolder, &recordError))
            qWarning().noquote() << recordError;  // the undo works all the same
    }
    QString closing = runSummary(outcomes) + elsewhereSummaryForCommand(elsewhereCount(outcomes)) + QLatin1Char('\n');
    if (!backupFolder.isEmpty())
        closing += QStringLiteral("修改前的原文档已备份在：%1\n").arg(QDir::toNativeSeparators(backupFolder));
    print(summaryStream, closing);
    bool reported = true;
    if (!options.reportFile.isEmpty()) {
        // Written after an interrupted or partly failed run too, since the exit status is chosen
        // only afterwards.
        reported = report.write(batchReportJson(outcomes, options.dryRun, backupFolder));
        if (!reported)
            print(stderr, QStringLiteral("velqorword-batch：无法写入报告文件“%1”\n").arg(options.reportFile));
    }

    // Interruption outranks failure: a run stopped after two documents failed returns 3, not 1.
    if (interrupted)
        return BatchExit::Interrupted;
    for (const DocumentOutcome &o : outcomes) {
        if (o.failed())
            return BatchExit::SomeFailed;
    }
    // With every document processed, a report that could not be written still gives 1, so a script
    // does not take a missing report for success.
    return reported ? BatchExit::Done : BatchExit::SomeFailed;
}

} // namespace

// A faulty command line ends here before any action is looked at. Help, version and undo return
// from the switch; only Run leaves it and goes on to runDocuments().
BatchExit runBatchCommand(const QStringList &arguments)
{
    const BatchOptionsRead read = readBatchOptions(arguments);
    if (!read.ok())
        return badUsage(read.error + QStringLiteral("\n请用 --help 查看用法。"));
    switch (read.options.action) {
    case BatchOptions::Action::Help:
        print(stdout, batchHelpText());
        return BatchExit::Done;
    case BatchOptions::Action::Version:
        print(stdout, QStringLiteral("velqorword-batch %1\n").arg(QCoreApplication::applicationVersion()));
        return BatchExit::Done;
    case BatchOptions::Action::UndoLast:
        // The same root that runDocuments() gives its run, so the backups made there are the ones
        // searched here.
        return undoLastRun(RunBackup::defaultRoot());
    case BatchOptions::Action::Run:
        break;
    }
    return runDocuments(read.options);
}
