// --undo-last: the newest kept run read back from its folder and undone, as the report's button does.
#include "batch/undolast.h"

#include "run/runbackup.h"

#include <QDir>

#include <cstdio>

namespace {

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

BatchExit undoLastRun(const QString &root)
{
    const QStringList runs = RunBackup::keptRuns(root);
    if (runs.isEmpty()) {
        print(stderr, QStringLiteral("velqorword-batch：没有可撤销的替换（%1 中没有保留的备份）\n")
                          .arg(QDir::toNativeSeparators(root)));
        return BatchExit::SomeFailed;
    }
    QString error;
    const std::shared_ptr<RunBackup> run = RunBackup::open(runs.first(), &error);
    if (!run) {
        print(stderr, QStringLiteral("velqorword-batch：无法读取备份“%1”：%2\n")
                          .arg(QDir::toNativeSeparators(runs.first()), error));
        return BatchExit::SomeFailed;
    }
    const RunBackup::UndoOutcome outcome = run->undo();
    for (const QString &entry : outcome.leftAlone) {
        print(stderr, QStringLiteral("未撤销：%1：%2\n")
                          .arg(QDir::toNativeSeparators(entry.section(QLatin1Char('\t'), 0, 0)),
                               entry.section(QLatin1Char('\t'), 1)));
    }
    QString text = QStringLiteral("已撤销 %1 个文档，恢复为替换前的内容。").arg(outcome.restored.size());
    if (!outcome.leftAlone.isEmpty())
        text += QStringLiteral("%1 个文档未撤销，保持现状。").arg(outcome.leftAlone.size());
    print(stdout, QStringLiteral("%1（备份：%2）\n").arg(text, QDir::toNativeSeparators(run->folder())));
    return outcome.leftAlone.isEmpty() ? BatchExit::Done : BatchExit::SomeFailed;
}
