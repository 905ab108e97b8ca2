// The batch command's JSON report.
#include "batch/batchreport.h"

#include "report/failurecode.h"
#include "report/failurewords.h"
#include "report/runsummary.h"
#include "report/storyscopewords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A NotFound keyword gives 0 whatever its count field holds. With no default label, a compiler can
// warn here when an outcome is added.
QJsonValue countOf(const KeywordResult &k)
{
    switch (k.outcome) {
    case KeywordResult::Counted: return k.count;
    case KeywordResult::NotFound: return 0;
    case KeywordResult::Found:
    case KeywordResult::Unknown:
    case KeywordResult::Failed: break;
    }
    // How many is not known: null rather than a number a script would take for the truth.
    return QJsonValue::Null;
}

// The status comes from documentStatus(), so it agrees with the tallies batchReportJson() makes.
// The reason and code start as null and the keyword list as empty; the branches below fill either
// the first two or the last.
QJsonObject documentObject(const DocumentOutcome &o)
{
    const QString status = documentStatus(o);
    QJsonObject object;
    object.insert(QStringLiteral("path"), o.path);
    object.insert(QStringLiteral("status"), status);
    QJsonValue reason = QJsonValue::Null;
    QJsonValue code = QJsonValue::Null;
    QJsonArray keywords;
    if (o.state == DocumentOutcome::NotProcessed) {
        reason = QStringLiteral("未处理（替换已停止）");
        code = QStringLiteral("NotProcessed");
    } else if (o.failed()) {
        // The reason words cover the whole failure list, while the code is that of its first entry
        // alone. Taking first() relies on failed() being true only when the list has an entry.
        reason = failuresWords(o.failures);
        code = failureCode(o.failures.first());
    } else {
        for (const KeywordResult &k : o.keywords) {
            QJsonObject keyword;
            keyword.insert(QStringLiteral("keyword"), k.keyword);
            keyword.insert(QStringLiteral("replacement"), k.replacement);
            keyword.insert(QStringLiteral("count"), countOf(k));
            keyword.insert(QStringLiteral("elsewhere"), k.elsewhere);
            keywords.append(keyword);
        }
    }
    // These keys are inserted on every path, so a reader finds null or an empty array rather than
    // a missing key.
    object.insert(QStringLiteral("reason"), reason);
    object.insert(QStringLiteral("code"), code);
    object.insert(QStringLiteral("keywords"), keywords);
    return object;
}

} // namespace

QString documentStatus(const DocumentOutcome &outcome)
{
    // The state is tested first, so a document the run did not finish reads as not-processed even
    // if failures were recorded for it.
    if (outcome.state != DocumentOutcome::Done)
        return QStringLiteral("not-processed");
    if (outcome.failed())
        return QStringLiteral("failed");
    return outcome.anyMatch() ? QStringLiteral("changed") : QStringLiteral("unchanged");
}

QByteArray batchReportJson(const QVector<DocumentOutcome> &outcomes, bool dryRun, const QString &backupFolder)
{
    QJsonArray documents;
    int changed = 0, unchanged = 0, failed = 0, notProcessed = 0;
    for (const DocumentOutcome &o : outcomes) {
        documents.append(documentObject(o));
        // Each document lands in exactly one counter, so the four add up to the number of
        // outcomes. The last branch takes whatever the first three do not, so a new status string
        // would be counted as not processed until it gets a branch.
        const QString status = documentStatus(o);
        if (status == QLatin1String("changed"))
            ++changed;
        else if (status == QLatin1String("unchanged"))
            ++unchanged;
        else if (status == QLatin1String("failed"))
            ++failed;
        else
            ++notProcessed;
    }
    QJsonObject summary;
    summary.insert(QStringLiteral("documents"), outcomes.size());
    // Failed documents count as processed: 10 outcomes with 3 not processed give 7, even if 2 of
    // those 7 failed.
    summary.insert(QStringLiteral("processed"), outcomes.size() - notProcessed);
    summary.insert(QStringLiteral("changed"), changed);
    summary.insert(QStringLiteral("unchanged"), unchanged);
    summary.insert(QStringLiteral("failed"), failed);
    summary.insert(QStringLiteral("notProcessed"), notProcessed);
    const int total = totalReplacements(outcomes);
    // A negative total stands for an unknown number and becomes null, while 0 stays a number. Both
    // arms are wrapped in QJsonValue because the conditional needs one common type.
    summary.insert(QStringLiteral("replacements"), total >= 0 ? QJsonValue(total) : QJsonValue(QJsonValue::Null));
    summary.insert(QStringLiteral("dryRun"), dryRun);
    summary.insert(QStringLiteral("backup"), backupFolder.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(backupFolder));
    summary.insert(QStringLiteral("text"), runSummary(outcomes) + elsewhereSummaryForCommand(elsewhereCount(outcomes)));

    QJsonObject root;
    root.insert(QStringLiteral("documents"), documents);
    root.insert(QStringLiteral("summary"), summary);
    // QJsonObject keeps its keys sorted, so the order of the inserts above does not show in the
    // text.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
