// The mode-2 table the batch command reads: documents across, keywords down.
#include "batch/keywordmatrix.h"

#include "run/keywordlist.h"

#include <QList>

namespace {

// Builds a fresh result, so the documents and pairs gathered before a bad line are dropped with
// it.
KeywordMatrixRead failure(int line, const QString &error)
{
    KeywordMatrixRead read;
    read.line = line;
    read.error = error;
    return read;
}

} // namespace

KeywordMatrixRead readKeywordMatrix(const QByteArray &bytes)
{
    const QList<QByteArray> lines = textFileLines(bytes);
    if (lines.isEmpty())
        return failure(0, QStringLiteral("表格为空"));

    KeywordMatrixRead read;
    int columns = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QString line;
        if (!decodeTextFileLine(lines.at(i), &line))
            return failure(i + 1, QStringLiteral("不是UTF-8文本"));
        // split() keeps empty cells, so an empty replacement holds its place and a trailing tab
        // counts as one more cell.
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (i == 0) {
            if (cells.first() != QStringLiteral("关键字"))
                return failure(1, QStringLiteral("第一格应为“关键字”"));
            if (cells.size() < 2)
                return failure(1, QStringLiteral("没有列出文档"));
            for (int c = 1; c < cells.size(); ++c) {
                // The index is 0-based and the message 1-based: c = 1, the first document, is
                // reported as column 2.
                if (cells.at(c).isEmpty())
                    return failure(1, QStringLiteral("第%1列的文档路径为空").arg(c + 1));
            }
            read.documents = cells.mid(1);
            // One empty list per document must exist before the keyword rows index into them.
            read.pairs.resize(read.documents.size());
            columns = cells.size();
            continue;
        }
        // This check has to come before the loop below, which would read past the end of a short
        // row. Under a header of 3 cells, a row of 2 stops here.
        if (cells.size() != columns)
            return failure(i + 1, QStringLiteral("有%1列，应为%2列（关键字及每个文档一列）").arg(cells.size()).arg(columns));
        if (cells.first().isEmpty())
            return failure(i + 1, QStringLiteral("被替换关键字为空"));
        // Cell 0 is the keyword, so document d takes cell d + 1: with two documents, the row k, x,
        // y adds (k, x) to the first and (k, y) to the second.
        for (int d = 0; d < read.documents.size(); ++d)
            read.pairs[d].append(qMakePair(cells.first(), cells.at(d + 1)));
    }
    if (lines.size() < 2)
        return failure(0, QStringLiteral("表格中没有关键字"));
    return read;
}
