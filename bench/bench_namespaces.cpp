// A paragraph whose start tag declares N namespace prefixes, each its own namespace, as a damaged
// or hostile document may hold: reading it must take time in proportion to N (the time per
// declaration stays flat as N doubles). Each new binding used to be compared with every binding
// in scope, which made 100,000 declarations take about a minute.
// Columns: the XML scanner alone over the main part; the main text (read, replace-all, written
// back); a whole Word session on the .docx (open, replace-all, save).
// Usage: bench_namespaces [largest count, default 100000]
#include "engine/model/engine.h"
#include "engine/text/maintext.h"
#include "engine/xml/xmlscanner.h"
#include "word/wordautomation.h"

#include "support/docxfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray mainPart(int declarations)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                     "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p";
    xml.reserve(declarations * 24 + 1024);
    for (int i = 0; i < declarations; ++i)
        xml += " xmlns:p" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + '"';
    xml += "><w:r><w:t>the</w:t></w:r></w:p></w:body></w:document>";
    return xml;
}

bool scan(const QByteArray &xml)
{
    xml::Scanner scanner(xml.constData(), xml.size());
    xml::Scanner::Token token;
    do
        token = scanner.next();
    while (token != xml::Scanner::Error && token != xml::Scanner::EndOfInput);
    return token == xml::Scanner::EndOfInput;
}

bool mainText(const QByteArray &xml)
{
    MainText main;
    bool found = false;
    return MainText::parse(xml, &main)
        && main.execute(QStringLiteral("the"), QStringLiteral("a"), FindOptions{}, ReplaceMode::All, &found) && found
        && main.toXml().size() < xml.size();
}

bool session(const QString &path)
{
    auto *word = new WordAutomation;
    const std::shared_ptr<const QVector<WordFailure>> failures = word->failures();
    word->setWordVisible(false);
    word->openDocument(path);
    word->replaceAll(QStringLiteral("the"), QStringLiteral("a"), true);
    delete word;
    return failures->isEmpty();
}

// The median of three runs of `work` in milliseconds, or -1 when one fails.
double medianMs(const std::function<bool()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        if (!work())
            return -1;
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

} // namespace

int main(int argc, char *argv[])
{
    keepFreedMemoryForNextDocument();
    QCoreApplication app(argc, argv);
    registerWordEngine();
    int largest = 100000;
    if (app.arguments().size() > 1)
        largest = std::max(1000, app.arguments().at(1).toInt());
    QTemporaryDir dir;
    std::printf("one paragraph declaring N namespace prefixes, milliseconds (median of 3) and ns per declaration\n");
    std::printf("%8s %9s %10s %8s %10s %8s %10s %8s\n", "N", "part KiB", "scan", "ns", "main text", "ns", "session",
                "ns");
    for (int n = largest / 8; n <= largest; n *= 2) {
        const QByteArray xml = mainPart(n);
        const QString path = dir.filePath(QStringLiteral("ns%1.docx").arg(n));
        const double s = medianMs([&] { return scan(xml); });
        const double m = medianMs([&] { return mainText(xml); });
        // A fresh copy for each session: each one saves its replacement.
        const double w = medianMs([&] {
            return DocxFixture::write(path, {{QStringLiteral("word/document.xml"), xml}}) && session(path);
        });
        if (s < 0 || m < 0 || w < 0) {
            std::printf("%8d  the part was refused or the replacement failed\n", n);
            return 1;
        }
        std::printf("%8d %9.0f %10.1f %8.0f %10.1f %8.0f %10.1f %8.0f\n", n, xml.size() / 1024.0, s, s * 1e6 / n, m,
                    m * 1e6 / n, w, w * 1e6 / n);
        std::fflush(stdout);
    }
    return 0;
}
