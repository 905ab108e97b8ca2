// --undo-last: the newest kept run not yet undone, read back from its folder and undone, as the
// report's button does.
#include "batch/undolast.h"

#include "run/runbackup.h"

#include <QDir>
#include <QSet>

#include <cstdio>

namespace {

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// Whether an earlier undo already put back every document the run changed (the window's
// history shows such a run as 已撤销).
bool fullyUndone(const RunBackup &run)
{
    const QStringList undone = run.undoneDocuments();
    const QSet<QString> putBack(undone.begin(), undone.end());
    for (const QString &document : run.changedDocuments()) {
        if (!putBack.contains(document))
            return false;
    }
    return true;
}

} // namespace

BatchExit undoLastRun(const QString &root)
{
    const QStringList runs = RunBackup::keptRuns(root);
    const QString where = QDir::toNativeSeparators(root);
    // A second call goes on with the next newest run instead of undoing the same one again.
    std::shared_ptr<RunBackup> run;
    for (const QString &folder : runs) {
        QString error;
        std::shared_ptr<RunBackup> candidate = RunBackup::open(folder, &error);
        if (!candidate) {
            // Not known to be undone, and an older run must not be undone past it.
            print(stderr, QStringLiteral("velqorword-batch：无法读取备份“%1”：%2\n")
                              .arg(QDir::toNativeSeparators(folder), error));
            return BatchExit::SomeFailed;
        }
        if (!fullyUndone(*candidate)) {
            run = std::move(candidate);
            break;
        }
    }
    if (!run) {
        print(stdout, runs.isEmpty() ? QStringLiteral("没有可撤销的替换（%1 中没有保留的备份）。\n").arg(where)
                                     : QStringLiteral("没有可撤销的替换（%1 中保留的 %2 次替换都已撤销）。\n")
                                           .arg(where)
                                           .arg(runs.size()));
        return BatchExit::Done;
    }
    // Documents an earlier undo of this run put back are no news and no failure now.
    const QStringList before = run->undoneDocuments();
    const QSet<QString> undoneBefore(before.begin(), before.end());
    const RunBackup::UndoOutcome outcome = run->undo();
    int leftAlone = 0;
    for (const QString &entry : outcome.leftAlone) {
        const QString document = entry.section(QLatin1Char('\t'), 0, 0);
        if (undoneBefore.contains(document))
            continue;
        ++leftAlone;
        print(stderr, QStringLiteral("未撤销：%1：%2\n")
                          .arg(QDir::toNativeSeparators(document), entry.section(QLatin1Char('\t'), 1)));
    }
    QString text = QStringLiteral("已撤销 %1 个文档，恢复为替换前的内容。").arg(outcome.restored.size());
    if (leftAlone > 0)
        text += QStringLiteral("%1 个文档未撤销，保持现状。").arg(leftAlone);
    print(stdout, QStringLiteral("%1（备份：%2）\n").arg(text, QDir::toNativeSeparators(run->folder())));
    return leftAlone == 0 ? BatchExit::Done : BatchExit::SomeFailed;
}
