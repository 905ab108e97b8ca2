#pragma once

#include "app/widget.h"
#include "run/replacementrun.h"

#include <memory>

// The tests' access to the window's private members (Widget declares this class its friend).
// Header only: the test executables link the app library, the support library does not.
class WidgetProbe
{
public:
    explicit WidgetProbe(Widget &window) : window(window) {}

    Ui::Widget *ui() const { return window.ui; }
    const QStringList &fileList1() const { return window.fileList1; }
    const QStringList &fileList2() const { return window.fileList2; }
    // The current (or last) run's documents, less those a stop dropped; 0 before the first run.
    int repTotal() const { return window.run ? window.run->documentCount() : 0; }
    int repFinished() const { return window.run ? window.run->finishedCount() : 0; }
    bool handleTabChange() const { return window.handleTabChange; }
    // Whether a run is under way.
    bool running() const { return window.run && window.run->isRunning(); }
    ReplacementRun *run() const { return window.run.get(); }
    void setRun(std::unique_ptr<ReplacementRun> run) const { window.run = std::move(run); }
    const QVector<DocumentOutcome> &runOutcomes() const
    {
        static const QVector<DocumentOutcome> none;
        return window.run ? window.run->outcomes() : none;
    }
    void ergodic(const QString &path, QStringList *saveList) const { window.ergodic(path, saveList); }

private:
    Widget &window;
};
