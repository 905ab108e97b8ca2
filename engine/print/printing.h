#pragma once

#include "engine/base/status.h"

#include <QPair>
#include <QString>
#include <QVector>

// Word's PrintOut as the engine carries it out: LibreOffice lays the document out as PDF, and
// the print system (CUPS's lp) prints it on the default printer, or the PDF is the print file.
// Every check comes before anything is sent: a job that cannot be done as asked prints nothing.
struct PrintJob
{
    QString documentFile;   // the document to print, in a format LibreOffice reads
    QString title;          // its name, for the printer's queue and for messages
    QString pages;          // Word's page list ("1, 3, 5-7"); empty for every page
    int copies = 1;
    bool collate = true;
    QString outputFile;     // print into this file, as PDF, instead of on the printer

    // Prints; a failure (in Chinese) says why nothing was printed: no print system or default
    // printer, no LibreOffice, a page list Word would not take or pages the document does not
    // have, a document LibreOffice cannot lay out, a printer or file that refused the job.
    EngineStatus run() const;

    // Word's page list as ranges of page numbers from 1; false with the reason for one it would
    // not take (section-relative numbers like "p1s2" included, which we cannot resolve).
    static bool parsePages(const QString &pages, QVector<QPair<int, int>> *ranges, QString *why);
};
