#pragma once

#include "app/widget.h"

// The tests' access to the window's private members (Widget declares this class its friend).
// Header only: the test executables link the app library, the support library does not.
class WidgetProbe
{
public:
    explicit WidgetProbe(Widget &window) : window(window) {}

    Ui::Widget *ui() const { return window.ui; }
    const QStringList &fileList1() const { return window.fileList1; }
    const QStringList &fileList2() const { return window.fileList2; }
    int repTotal() const { return window.repTotal; }
    int repFinished() const { return window.repFinished; }
    bool handleTabChange() const { return window.handleTabChange; }
    QList<Rep *> &repList() const { return window.repList; }
    const QVector<DocumentOutcome> &runOutcomes() const { return window.runOutcomes; }
    void ergodic(const QString &path, QStringList *saveList) const { window.ergodic(path, saveList); }

private:
    Widget &window;
};
