// The keyword list file: one "keyword<TAB>replacement" line per pair, UTF-8.
#include "run/keywordlist.h"

#include <QList>
#include <QTextCodec>

namespace {

bool holdsSeparator(const QString &text)
{
    return text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

KeywordListRead failure(int line, const QString &error)
{
    KeywordListRead read;
    read.line = line;
    read.error = error;
    return read;
}

} // namespace

QList<QByteArray> textFileLines(const QByteArray &bytes)
{
    QByteArray data = bytes;
    // Dropped before decoding, because decodeTextFileLine ignores headers and would leave the mark
    // at the start of the first keyword.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QList<QByteArray> lines = data.split('\n');
    // split() returns at least one item, so last() is valid even for empty input. "a\nb\n" splits
    // into "a", "b" and "", and becomes two lines; "a\n\n" keeps one empty line, which
    // readKeywordList rejects for having no tab.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool decodeTextFileLine(const QByteArray &raw, QString *line)
{
    const int length = raw.endsWith('\r') ? raw.size() - 1 : raw.size();
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *line = QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), length, &state);
    // invalidChars catches malformed bytes; remainingChars catches a multi-byte character cut off
    // at the end of the line.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

KeywordListRead readKeywordList(const QByteArray &bytes)
{
    const QList<QByteArray> lines = textFileLines(bytes);
    if (lines.isEmpty())
        return failure(0, QStringLiteral("关键字列表为空"));

    KeywordListRead read;
    for (int i = 0; i < lines.size(); ++i) {
        QString line;
        if (!decodeTextFileLine(lines.at(i), &line))
            return failure(i + 1, QStringLiteral("不是UTF-8文本"));
        const int tabs = line.count(QLatin1Char('\t'));
        if (tabs == 0)
            return failure(i + 1, QStringLiteral("没有制表符分隔关键字与预替换内容"));
        if (tabs > 1)
            return failure(i + 1, QStringLiteral("有多个制表符,只能有关键字与预替换内容两列"));
        // Only the keyword must be non-empty: "a\t" is a valid pair with an empty replacement.
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab == 0)
            return failure(i + 1, QStringLiteral("被替换关键字为空"));
        read.pairs.append(qMakePair(line.left(tab), line.mid(tab + 1)));
    }
    return read;
}

QByteArray writeKeywordList(const KeywordPairs &pairs, int *badPair)
{
    QByteArray bytes;
    for (int i = 0; i < pairs.size(); ++i) {
        const QPair<QString, QString> &pair = pairs.at(i);
        // A "\r" is refused too, since a replacement ending in one would lose it when read back.
        if (pair.first.isEmpty() || holdsSeparator(pair.first) || holdsSeparator(pair.second)) {
            *badPair = i + 1;
            return QByteArray();
        }
        bytes += pair.first.toUtf8() + '\t' + pair.second.toUtf8() + '\n';
    }
    *badPair = 0;
    // An empty list also gives an empty array, so *badPair, not the array, tells success from
    // failure.
    return bytes;
}
