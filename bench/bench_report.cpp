// The result report with 1,000 documents and 200 pairs: how long it takes to open, to filter, to
// search, and to export, and how much memory the dialog takes. Prints its figures.
#include "app/reportdialog.h"
#include "app/reportexport.h"
#include "support/headless.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTextStream>

#include <cstdio>

namespace {

// Resident memory now, in KiB, or -1 when it can't be read. Unlike a high-water mark it can fall
// again, so the difference of two readings is the net growth between them.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    prepareHeadlessWidgets();
    QApplication app(argc, argv);
    const int documents = argc > 1 ? atoi(argv[1]) : 1000;
    const int pairs = argc > 2 ? atoi(argv[2]) : 200;

    QVector<DocumentOutcome> outcomes;
    for (int d = 0; d < documents; ++d) {
        DocumentOutcome o;
        o.path = QStringLiteral("/data/合同/第%1号合同.docx").arg(d);
        o.state = DocumentOutcome::Done;
        for (int p = 0; p < pairs; ++p) {
            KeywordResult k;
            k.keyword = QStringLiteral("关键字%1").arg(p);
            k.replacement = QStringLiteral("替换内容%1").arg(p);
            // Spreads the hits over about a seventh of the rows and keeps pair 13 unfound in every
            // document. Document 1 with pair 6 gives 7 % 7 == 0, so it is Counted with 1 + 1 % 3 =
            // 2 places; document 1 with pair 13 gives 14 % 7 == 0 but stays NotFound.
            k.outcome = (d + p) % 7 == 0 && p != 13 ? KeywordResult::Counted : KeywordResult::NotFound;
            k.count = k.outcome == KeywordResult::Counted ? 1 + (d % 3) : 0;
            o.keywords.append(k);
        }
        outcomes.append(o);
    }

    // Read after the outcomes are built, so their own memory is not charged to the dialog.
    const long before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    ReportDialog dialog(outcomes, nullptr, QString(), nullptr);
    dialog.show();
    // Showing a window leaves its painting to the event loop; processing the events here brings
    // that work into the measured time.
    QApplication::processEvents();
    // restart() returns the elapsed time and begins the next interval at once, so one timer serves
    // all the steps.
    const qint64 open = timer.restart();
    const long after = residentKiB();

    dialog.findChild<QComboBox *>(QStringLiteral("comboBox_filter"))->setCurrentIndex(ReportDialog::ChangedDocuments);
    QApplication::processEvents();
    const qint64 filter = timer.restart();
    // The filter is still set, so the search is timed on top of it.
    dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_search"))->setText(QStringLiteral("99"));
    QApplication::processEvents();
    const qint64 search = timer.restart();
    // Built from `outcomes` directly, so the dialog's filter and search don't shorten the export.
    const QByteArray csv = reportCsv(outcomes);
    const qint64 exportTime = timer.restart();

    std::printf("report of %d documents x %d pairs (%d rows)\n", documents, pairs, documents * (pairs + 1));
    std::printf("  open and show: %lld ms, memory +%ld MiB\n", static_cast<long long>(open), (after - before) / 1024);
    std::printf("  filter 'changed': %lld ms; search: %lld ms\n", static_cast<long long>(filter),
                static_cast<long long>(search));
    std::printf("  CSV: %lld ms, %.1f MiB\n", static_cast<long long>(exportTime), csv.size() / (1024.0 * 1024.0));
    std::printf("  per-pair view: %d rows\n", dialog.findChild<QTableView *>(QStringLiteral("tableView_pairs"))->model()->rowCount());
    return 0;
}
