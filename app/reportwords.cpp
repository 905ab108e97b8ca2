// The report's words for documents and pairs, and its tooltips for long text.
#include "app/reportwords.h"

#include "report/failurewords.h"
#include "report/storyscopewords.h"

namespace {

QString outcomeText(const KeywordResult &k)
{
    switch (k.outcome) {
    case KeywordResult::Counted:
        return QStringLiteral("替换 %1 处").arg(k.count);
    case KeywordResult::Found:
        return QStringLiteral("找到并替换");
    case KeywordResult::NotFound:
        return QStringLiteral("未找到");
    case KeywordResult::Failed:
        return QStringLiteral("替换失败");
    case KeywordResult::Unknown:
        break;
    }
    return QStringLiteral("结果未知");
}

QString resultText(const DocumentOutcome &o)
{
    if (o.state == DocumentOutcome::NotProcessed)
        return QStringLiteral("未处理（替换已停止）");
    if (o.failed())
        return QStringLiteral("失败：%1").arg(failuresWords(o.failures));
    if (o.noMatch())
        return QStringLiteral("未找到任何关键字，文档未修改");
    int total = 0;
    bool counted = true;
    for (const KeywordResult &k : o.keywords) {
        if (k.outcome == KeywordResult::Counted)
            total += k.count;
        else if (k.outcome != KeywordResult::NotFound)
            counted = false;
    }
    if (!o.anyMatch())
        return QStringLiteral("已处理，替换结果未知");
    return counted ? QStringLiteral("已替换 %1 处").arg(total) : QStringLiteral("已替换");
}

} // namespace

// Both say, after what was done in the scope, where the replacements were and what was left in
// the stories outside it.
QString keywordResultText(const KeywordResult &k)
{
    return outcomeText(k) + whereText(k)
           + (k.elsewhere > 0 ? QStringLiteral("；") + elsewhereText(k.elsewhere) : QString());
}

QString documentResultText(const DocumentOutcome &o)
{
    const int elsewhere = elsewhereCount(o);
    return resultText(o) + (elsewhere > 0 ? QStringLiteral("；") + elsewhereText(elsewhere) : QString());
}

QString pairText(const QString &keyword, const QString &replacement)
{
    return QStringLiteral("“%1” → “%2”").arg(keyword, replacement);
}

QString fullTextTip(const QString &text, int lineLength, int maxLines)
{
    // Explicit breaks: a tooltip does not wrap a line without spaces by itself, and a keyword of
    // thousands of characters would run off the screen.
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty())
            lines << QString();
        for (int at = 0; at < paragraph.size(); at += lineLength)
            lines << paragraph.mid(at, lineLength);
    }
    if (lines.size() > maxLines) {
        lines = lines.mid(0, maxLines);
        lines << QStringLiteral("……（共 %1 个字符）").arg(text.size());
    }
    // Rich text, escaped, so that a keyword such as "<b>" is shown as typed.
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(lines.join(QStringLiteral("<br/>")));
}
