// Turning a worker's failure messages into the report's one plain sentence.
#include "app/reasontext.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool hasChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// Reasons some libraries give in English, in the words of this program.
QString translated(const QString &english)
{
    static const struct {
        const char *english;
        const char *chinese;
    } known[] = {
        {"not a zip archive", "文件不是有效的 Word 文档（内容不是压缩包）"},
        {"zip archive inconsistent", "文件已损坏（压缩包结构不一致）"},
        {"premature end of file", "文件已损坏（内容不完整）"},
        {"crc error", "文件已损坏（校验不符）"},
        {"compression method not supported", "文件使用了不支持的压缩方式"},
        {"encryption method not supported", "文件已加密，无法处理"},
        {"no such file", "找不到文件"},
        {"permission denied", "没有访问这个文件的权限"},
        {"read-only", "文件是只读的"},
        {"no space left", "磁盘空间不足"},
        {"read error", "读取文件时出错"},
        {"write error", "写入文件时出错"},
    };
    const QString lower = english.toLower();
    for (const auto &entry : known) {
        if (lower.contains(QLatin1String(entry.english)))
            return QString::fromUtf8(entry.chinese);
    }
    return QStringLiteral("文件无法处理，可能已损坏");
}

// Drops parenthesised remarks that are not Chinese (a library's own words) and names of the
// document itself, which the report shows beside the reason.
QString cleaned(QString reason, const QStringList &names)
{
    for (const QString &name : names) {
        if (!name.isEmpty())
            reason.replace(QStringLiteral("“%1”").arg(name), QString());
    }
    static const QRegularExpression remark(QStringLiteral("[（(]([^（）()]*)[）)]"));
    QRegularExpressionMatchIterator it = remark.globalMatch(reason);
    QString out;
    int copied = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString inner = m.captured(1);
        if (hasChinese(inner) || !inner.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))))
            continue;
        out += reason.mid(copied, m.capturedStart() - copied);
        copied = m.capturedEnd();
    }
    out += reason.mid(copied);
    static const QRegularExpression program(QStringLiteral("\\s*Word\\.Application\\s*"));
    out.replace(program, QStringLiteral("文档处理引擎"));
    out.replace(QStringLiteral("Word 程序"), QStringLiteral("文档处理"));
    return out.trimmed();
}

} // namespace

QString plainReason(const QStringList &failures, const QString &documentPath)
{
    const QFileInfo info(documentPath);
    const QStringList names{QDir::toNativeSeparators(info.absoluteFilePath()), info.absoluteFilePath(),
                            documentPath, QDir::toNativeSeparators(documentPath), info.fileName()};
    QStringList parts;
    QStringList seenReasons;
    for (const QString &failure : failures) {
        // "step失败：reason": the same reason met by several steps is said once, after the first.
        const int split = failure.indexOf(QStringLiteral("失败："));
        QString step = split < 0 ? QString() : failure.left(split);
        QString reason = split < 0 ? failure : failure.mid(split + 3);
        // Starting, showing and quitting the engine are our own bookkeeping: the user knows
        // them as handling the document.
        if (step.contains(QLatin1String("Word")))
            step = QStringLiteral("处理文档");
        reason = cleaned(reason, names);
        // The step says already what failed: "打开文档失败：无法打开：…" would say it twice.
        static const QRegularExpression head(QStringLiteral("^无法[^：，。“”]{1,10}："));
        if (!step.isEmpty())
            reason.remove(head);
        if (!hasChinese(reason))
            reason = translated(reason);
        if (seenReasons.contains(reason))
            continue;
        seenReasons << reason;
        step = cleaned(step, names);
        parts << (step.isEmpty() ? reason : QStringLiteral("%1失败：%2").arg(step, reason));
    }
    return parts.join(QStringLiteral("；"));
}
