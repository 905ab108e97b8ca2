// The report exported as CSV.
#include "app/reportexport.h"

#include "app/reportwords.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

// Turns the outcomes into CSV and writes it to disk: reportCsv() gathers the fields of each line,
// csvLine() joins them and csvField() quotes those that need it, so callers pass raw text and
// quoting happens once. A field with a comma, a quote, a line break or white space at either end
// is quoted and its inner quotes doubled: a"b becomes "a""b". An empty field stays bare.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')) && text.trimmed() == text)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList &fields)
{
    QStringList out;
    for (const QString &field : fields)
        out << csvField(field);
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

} // namespace

QByteArray reportCsv(const QVector<DocumentOutcome> &outcomes)
{
    QString text = csvLine({QStringLiteral("文档"), QStringLiteral("路径"), QStringLiteral("被替换关键字"),
                            QStringLiteral("替换为"), QStringLiteral("结果"), QStringLiteral("替换次数"),
                            QStringLiteral("文档结果")});
    for (const DocumentOutcome &o : outcomes) {
        const QString name = QFileInfo(o.path).fileName();
        const QString path = QDir::toNativeSeparators(o.path);
        const QString documentResult = documentResultText(o);
        // The four empty fields keep the document's result in the seventh column, under its
        // header.
        if (o.keywords.isEmpty() || o.state != DocumentOutcome::Done) {
            text += csvLine({name, path, QString(), QString(), QString(), QString(), documentResult});
            continue;
        }
        for (const KeywordResult &k : o.keywords) {
            // Found, failed and unknown outcomes leave the count empty, so that a number nobody
            // knows is not read as 0.
            const QString count = k.outcome == KeywordResult::Counted    ? QString::number(k.count)
                                  : k.outcome == KeywordResult::NotFound ? QStringLiteral("0")
                                                                         : QString();
            text += csvLine({name, path, k.keyword, k.replacement, keywordResultText(k), count, documentResult});
        }
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool exportReportCsv(const QVector<DocumentOutcome> &outcomes, const QString &path, QString *error)
{
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failed
    // export leaves an existing file at `path` as it was.
    QSaveFile file(path);
    const QByteArray bytes = reportCsv(outcomes);
    // The order matters: a failed open or a short write ends the test before commit() is reached.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("无法写入“%1”").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}
