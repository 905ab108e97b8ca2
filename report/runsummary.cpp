// The summary line of a run, shared by the window's report and the batch command.
#include "report/runsummary.h"

// Documents that failed or are not done are passed over before their keywords are looked at, so an
// unknown figure there does not spoil the total.
int totalReplacements(const QVector<DocumentOutcome> &outcomes)
{
    int total = 0;
    for (const DocumentOutcome &o : outcomes) {
        if (o.state != DocumentOutcome::Done || o.failed())
            continue;
        for (const KeywordResult &k : o.keywords) {
            // One such keyword makes the whole total unknown, because the sum of the others would
            // pass for a complete figure.
            if (k.outcome == KeywordResult::Found || k.outcome == KeywordResult::Unknown)
                return -1;
            if (k.outcome == KeywordResult::Counted)
                total += k.count;
        }
    }
    return total;
}

// Every state but NotProcessed counts as processed, so a document still waiting can raise that
// number without entering another column. A failed document counts only as failed, even if some
// keywords matched.
QString runSummary(const QVector<DocumentOutcome> &outcomes)
{
    int processed = 0, changed = 0, noMatch = 0, failed = 0, notProcessed = 0;
    for (const DocumentOutcome &o : outcomes) {
        if (o.state == DocumentOutcome::NotProcessed) {
            ++notProcessed;
            continue;
        }
        ++processed;
        if (o.failed())
            ++failed;
        else if (o.noMatch())
            ++noMatch;
        else if (o.anyMatch())
            ++changed;
    }
    QString text = QStringLiteral("共处理 %1 个文档：已修改 %2 个，未找到关键字 %3 个，失败 %4 个")
                       .arg(processed).arg(changed).arg(noMatch).arg(failed);
    if (notProcessed > 0)
        text += QStringLiteral("，未处理 %1 个（已停止）").arg(notProcessed);
    const int total = totalReplacements(outcomes);
    // Zero is a known total and is printed; only -1 means unknown.
    if (total >= 0)
        text += QStringLiteral("；共替换 %1 处。").arg(total);
    else
        text += QStringLiteral("；替换次数未知（只知道各关键字是否找到）。");
    return text;
}
