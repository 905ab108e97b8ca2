#pragma once

#include "app/widget.h"
#include "support/modalanswerer.h"
#include "support/userinput.h"
#include "support/widgetprobe.h"

#include <QSettings>
#include <QTest>

// What every window test sets up per test function: a new Widget, shown and active, its form,
// and an answerer for the boxes and dialogs it opens. Header only, like WidgetProbe: the test
// executables link the app library, the support library does not.
class WindowFixture
{
protected:
    // A new window and answerer; false when the window could not be shown and activated. The
    // window starts from empty settings unless `keepSettings` (what the last one left).
    bool openWindow(bool keepSettings = false)
    {
        if (!keepSettings)
            QSettings().clear();
        window = new Widget;
        ui = WidgetProbe(*window).ui();
        const bool shown = showActive(window);
        answerer = new ModalAnswerer;
        return shown;
    }

    // Fails the test function when a box came that nobody expected or a queued file-dialog answer
    // was never used; the window and answerer are deleted either way.
    void closeWindow()
    {
        const int unexpected = answerer ? answerer->unexpected : 0;
        const int pending = answerer ? answerer->pendingFileDialogActions() : 0;
        delete answerer;
        delete window;
        // What the window kept at its end is no business of the next test.
        QSettings().clear();
        answerer = nullptr;
        window = nullptr;
        ui = nullptr;
        QCOMPARE(unexpected, 0);
        QCOMPARE(pending, 0);
    }

    Widget *window = nullptr;
    Ui::Widget *ui = nullptr;
    ModalAnswerer *answerer = nullptr;
};
