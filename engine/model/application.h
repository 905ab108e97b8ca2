#pragma once

#include "engine/model/engineobject.h"

#include <QVariant>

// Word's Application object: the root of a session.
class Application : public EngineObject
{
    Q_OBJECT
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(QObject *Documents READ documents)
    Q_PROPERTY(QObject *ActiveDocument READ activeDocument)
    Q_PROPERTY(QObject *Selection READ selection)
public:
    Application();

    bool visible() const;
    void setVisible(bool visible);
    QObject *documents();
    QObject *activeDocument();
    // An insertion point at the start of the active document's main text.
    QObject *selection();

    // SaveChanges true (or wdSaveChanges, or left out) saves every changed document; false
    // (wdDoNotSaveChanges) discards the changes. Afterwards the session answers nothing more.
    Q_INVOKABLE void Quit(const QVariant &saveChanges = QVariant(), const QVariant &originalFormat = QVariant(),
                          const QVariant &routeDocument = QVariant());

    // Word's PrintOut, its parameters in Word's order; an argument that is left out or empty
    // text counts as left out. Prints the document at FileName (13), else the active document, an
    // open one as it is now, saved or not: the pages of Pages (9) (with Range left out or
    // wdPrintRangeOfPages), From-To with wdPrintFromTo, page 1 with wdPrintCurrentPage (where
    // the selection is), else all; Copies (8) copies, collated unless Collate (12) is false; on
    // the default printer, or with PrintToFile (11) true into OutputFileName (4) as PDF.
    // Background (1) and ActivePrinterMacGX (14) change nothing: printing is done when the call
    // returns. What we cannot do as asked raises and prints nothing: Append, printing the
    // selection, an Item other than the document, odd or even pages only, manual duplex, zoom.
    Q_INVOKABLE void PrintOut(const QVariant &background = QVariant(), const QVariant &append = QVariant(),
                              const QVariant &range = QVariant(), const QVariant &outputFileName = QVariant(),
                              const QVariant &from = QVariant(), const QVariant &to = QVariant(),
                              const QVariant &item = QVariant(), const QVariant &copies = QVariant(),
                              const QVariant &pages = QVariant(), const QVariant &pageType = QVariant(),
                              const QVariant &printToFile = QVariant(), const QVariant &collate = QVariant(),
                              const QVariant &fileName = QVariant(), const QVariant &activePrinterMacGX = QVariant(),
                              const QVariant &manualDuplexPrint = QVariant(),
                              const QVariant &printZoomColumn = QVariant(), const QVariant &printZoomRow = QVariant(),
                              const QVariant &printZoomPaperWidth = QVariant(),
                              const QVariant &printZoomPaperHeight = QVariant());

private:
    // False (with the failure raised) once the application has quit or when no document is open.
    bool checkActive();
};
