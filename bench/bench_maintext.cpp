// Speed and memory of the main text alone: parse, ten replace-alls, toXml, against inflating and
// deflating the same part. Usage: bench_maintext [file.docx ...] (default: the corpus's largest
// document, then every corpus document as a small-document sample).
#include "engine/text/maintext.h"

#include "support/corpus.h"
#include "support/zipentries.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>


#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Returns the number after `field` in the process's status, where the kernel writes lines such as
// "VmRSS:     1234 kB". `field` must include the colon, because what follows it is trimmed and cut
// at the first space, giving 1234. An unreadable file or an absent field gives 0.
long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Ten pairs from the text: its most frequent words of four letters or more, each replaced by a
// longer text, so every pair changes many paragraphs.
std::vector<QPair<QString, QString>> pairsFor(const QString &text)
{
    QHash<QString, int> counts;
    const QRegularExpression word(QStringLiteral("\\p{L}{4,}"));
    // The match is greedy, so a whole run of letters counts as one word. \p{L} also covers Chinese
    // characters, so an unbroken run of four or more of them is one word too. Counting is
    // case-sensitive.
    auto it = word.globalMatch(text);
    while (it.hasNext())
        ++counts[it.next().captured()];
    std::vector<QPair<int, QString>> ranked;
    for (auto c = counts.cbegin(); c != counts.cend(); ++c)
        ranked.push_back({c.value(), c.key()});
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<QPair<QString, QString>> pairs;
    for (size_t i = 0; i < ranked.size() && pairs.size() < 10; ++i)
        pairs.push_back({ranked[i].second, QStringLiteral("替换%1").arg(i)});
    // A text with fewer than ten different words is filled up with searches meant to find nothing,
    // so each run still makes ten passes. With seven words the fillers are zzzz7, zzzz8 and zzzz9.
    while (pairs.size() < 10)
        pairs.push_back({QStringLiteral("zzzz%1").arg(pairs.size()), QStringLiteral("x")});
    return pairs;
}

struct Run
{
    double parseMs = 0;
    double replaceMs = 0;
    double writeMs = 0;
    int hits = 0;
};

// Times one full pass over `xml` with a MainText of its own, so repeated calls start from the same
// unreplaced text. The pairs run in order on that one object, so a later pair searches what the
// earlier ones left.
Run once(const QByteArray &xml, const std::vector<QPair<QString, QString>> &pairs, QByteArray *out = nullptr)
{
    Run r;
    QElapsedTimer t;
    t.start();
    MainText main;
    MainText::parse(xml, &main);
    r.parseMs = t.nsecsElapsed() / 1e6;
    t.restart();
    for (const auto &pair : pairs) {
        bool found = false;
        main.execute(pair.first, pair.second, FindOptions{true, false}, ReplaceMode::All, &found);
        // Adds 1 for a pair that was found and 0 otherwise, so `hits` counts pairs, not places
        // replaced.
        r.hits += found;
    }
    r.replaceMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const QByteArray written = main.toXml();
    // Read before the result is handed out, so that the assignment to `out` stays outside the
    // write time.
    r.writeMs = t.nsecsElapsed() / 1e6;
    if (out)
        *out = written;
    return r;
}

// Takes its own copy to sort, so the caller's order is kept. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void large(const QString &path)
{
    QByteArray xml;
    QByteArray compressed;
    if (!readMainPart(path, &xml, &compressed)) {
        std::printf("cannot read %s\n", qPrintable(path));
        return;
    }
    const double mb = xml.size() / 1e6;
    std::printf("%s: main part %.2f MB\n", qPrintable(QFileInfo(path).fileName()), mb);

    // Memory first, while the high-water mark still belongs to this measurement.
    MainText probe;
    MainText::parse(xml, &probe);
    const auto pairs = pairsFor(probe.plainText());
    // Drops the probe's parsed text before the baseline is read. Otherwise its memory would count
    // as part of the baseline and hide some of what the measured pass needs.
    probe = MainText();
    const long before = statusKiB("VmRSS:");
    {
        QByteArray written;
        once(xml, pairs, &written);
    }
    // VmHWM is the highest resident size the process has reached, so it still shows the peak after
    // the pass has freed its memory. Subtracting `before`, taken with `xml` already loaded, leaves
    // what came on top.
    const long peak = statusKiB("VmHWM:");
    std::printf("  peak memory above the loaded part: %.1f MiB (part %.1f MiB; goal < 4x part + 10 MiB incl. the part)\n",
                (peak - before) / 1024.0, xml.size() / 1048576.0);

    std::vector<double> parse, replace, write;
    int hits = 0;
    for (int i = 0; i < 7; ++i) {
        const Run r = once(xml, pairs);
        parse.push_back(r.parseMs);
        replace.push_back(r.replaceMs);
        write.push_back(r.writeMs);
        // Overwritten, not summed: each run repeats the same pairs on the same input.
        hits = r.hits;
    }
    const double p = median(parse);
    const double r = median(replace);
    const double w = median(write);
    // `mb` is in millions of bytes and the times in milliseconds, hence the factor 1000: 5 MB in
    // 50 ms is 100 MB/s. The replace rate divides by the time of all ten pairs together. The total
    // is the sum of three medians, not the median of whole runs.
    std::printf("  parse %.1f ms (%.0f MB/s); 10 pairs (%d found) %.1f ms (%.0f MB/s); toXml %.1f ms; total %.1f ms\n", p,
                mb / p * 1000, hits, r, mb / r * 1000, w, p + r + w);

    QElapsedTimer t;
    std::vector<double> inflate, deflate1, deflate6;
    for (int i = 0; i < 3; ++i) {
        t.start();
        QByteArray again;
        readMainPart(path, &again);
        inflate.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        qCompress(xml, 1);
        deflate1.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        qCompress(xml, 6);
        deflate6.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("  for scale: read+inflate %.1f ms, deflate level 1 %.1f ms, level 6 %.1f ms\n", median(inflate),
                median(deflate1), median(deflate6));
}

void small(const QStringList &paths)
{
    std::vector<double> totals;
    double bytes = 0;
    double ms = 0;
    for (const QString &path : paths) {
        QByteArray xml;
        // The limit applies to the main part's XML as read into `xml`, not to the size of the
        // .docx file.
        if (!readMainPart(path, &xml) || xml.size() > 1000000)
            continue;
        MainText probe;
        if (!MainText::parse(xml, &probe))
            continue;
        const auto pairs = pairsFor(probe.plainText());
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            const Run r = once(xml, pairs);
            runs.push_back(r.parseMs + r.replaceMs + r.writeMs);
        }
        totals.push_back(median(runs));
        bytes += xml.size();
        ms += median(runs);
    }
    // The two figures weigh documents differently: the median counts each document once, while the
    // overall rate divides all bytes by the summed per-document medians, so larger documents
    // dominate it.
    std::printf("%zu documents under 1 MB: median %.3f ms per document (parse + 10 pairs + toXml), %.0f MB/s overall\n",
                totals.size(), median(totals), bytes / 1e6 / ms * 1000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString corpus = corpusDir();
    if (args.isEmpty()) {
        if (corpus.isEmpty()) {
            std::printf("usage: bench_maintext file.docx ...\n");
            return 1;
        }
        large(corpus + QStringLiteral("/poi-bug65649.docx"));
        large(corpus + QStringLiteral("/unstr-handbook-872p.docx"));
        QStringList all;
        // The listing may include the large documents measured above; small() drops those by its
        // size limit.
        for (const QString &name : QDir(corpus).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name))
            all << corpus + QLatin1Char('/') + name;
        small(all);
        return 0;
    }
    for (const QString &path : args)
        large(path);
    return 0;
}
