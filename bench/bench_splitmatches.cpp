// Replace-all inside one paragraph that holds many matches, each split across two runs of
// different formatting, next to a paragraph of the same size whose matches each lie in one run.
// The edit of a paragraph must cost time in proportion to its size plus its matches: the time
// per match stays flat as the count doubles, and the split paragraph stays within a small factor
// of the unsplit one. Usage: bench_splitmatches [largest count, default 64000]
#include "engine/text/maintext.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray document(int matches, bool split)
{
    QByteArray body;
    body.reserve(matches * 110 + 1024);
    body += "<w:p>";
    for (int i = 0; i < matches; ++i) {
        // Split: the run holding "word" is left with nothing and goes. Unsplit: as many runs and
        // bytes, the keyword whole in the first.
        if (split)
            body += "<w:r><w:rPr><w:b/></w:rPr><w:t>key</w:t></w:r><w:r><w:t>word</w:t></w:r>";
        else
            body += "<w:r><w:rPr><w:b/></w:rPr><w:t>keyword</w:t></w:r><w:r><w:t>-</w:t></w:r>";
        body += "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";
    }
    body += "</w:p>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + body + "<w:sectPr/></w:body></w:document>";
}

// The median of five replace-alls of "keyword" over the part, in milliseconds.
double replaceMs(const QByteArray &xml, int expected)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        MainText main;
        if (!MainText::parse(xml, &main))
            return -1;
        QElapsedTimer t;
        t.start();
        bool found = false;
        main.execute(QStringLiteral("keyword"), QStringLiteral("KEYWORD"), FindOptions{true, false}, ReplaceMode::All,
                     &found);
        times.push_back(t.nsecsElapsed() / 1e6);
        if (!found || main.plainText().count(QStringLiteral("KEYWORD")) != expected)
            return -1;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int largest = 64000;
    if (app.arguments().size() > 1)
        largest = std::max(1000, app.arguments().at(1).toInt());
    std::printf("one paragraph, replace-all of a keyword it holds N times (median of 5)\n");
    std::printf("%8s %10s %14s %10s %14s %10s %8s\n", "N", "part KiB", "split ms", "us/match", "unsplit ms",
                "us/match", "ratio");
    for (int n = largest / 8; n <= largest; n *= 2) {
        const QByteArray split = document(n, true);
        const QByteArray unsplit = document(n, false);
        const double s = replaceMs(split, n);
        const double u = replaceMs(unsplit, n);
        if (s < 0 || u < 0) {
            std::printf("%8d  the replace-all did not replace every occurrence\n", n);
            return 1;
        }
        std::printf("%8d %10.0f %14.1f %10.2f %14.1f %10.2f %7.2fx\n", n, split.size() / 1024.0, s, s * 1000 / n, u,
                    u * 1000 / n, s / u);
    }
    return 0;
}
