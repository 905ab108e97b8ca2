/*
 * Turns the per-story counts in document outcomes into report phrases. The counting functions add
 * up occurrences left outside the search scope, and their result feeds the text functions, which
 * return an empty string for zero or less. Both summaries build on the same phrase and differ only
 * in their hint.
 */
#include "report/storyscopewords.h"

#include <QStringList>

int elsewhereCount(const DocumentOutcome &outcome)
{
    // An unfinished or failed document adds nothing, so the run's total covers finished ones
    // alone.
    if (outcome.state != DocumentOutcome::Done || outcome.failed())
        return 0;
    int n = 0;
    for (const KeywordResult &k : outcome.keywords)
        n += k.elsewhere;
    return n;
}

int elsewhereCount(const QVector<DocumentOutcome> &outcomes)
{
    int n = 0;
    for (const DocumentOutcome &o : outcomes)
        n += elsewhereCount(o);
    return n;
}

QString elsewhereText(int count)
{
    return count > 0 ? QStringLiteral("另有 %1 处在页眉页脚等处，未替换").arg(count) : QString();
}

QString elsewhereSummary(int count)
{
    if (count <= 0)
        return QString();
    return elsewhereText(count) + QStringLiteral("（勾选“同时替换页眉页脚、脚注尾注、批注和文本框”即可一并替换）。");
}

QString elsewhereSummaryForCommand(int count)
{
    if (count <= 0)
        return QString();
    return elsewhereText(count) + QStringLiteral("（加上 --all-stories 即可一并替换）。");
}

QString whereText(const KeywordResult &keyword)
{
    // Indexed by story kind, so the order must follow the StoryCounts kinds.
    static const char *const kinds[StoryCounts::KindCount] = {"正文", "页眉页脚", "脚注尾注", "批注", "文本框"};
    QStringList parts;
    int outsideMain = 0;
    for (int kind = 0; kind < StoryCounts::KindCount; ++kind) {
        const int n = keyword.where.replaced[kind];
        if (n <= 0)
            continue;
        if (kind != StoryCounts::MainText)
            outsideMain += n;
        parts << QStringLiteral("%1 %2 处").arg(QString::fromUtf8(kinds[kind])).arg(n);
    }
    // Main-text places are listed only beside others: 3 there and none elsewhere gives an empty
    // string.
    if (outsideMain == 0)
        return QString();
    return QStringLiteral("（") + parts.join(QStringLiteral("，")) + QStringLiteral("）");
}
