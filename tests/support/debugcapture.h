#pragma once

#include <QStringList>
#include <QtGlobal>

// While alive, collects every qInfo() line (the trace the window and the worker print of the
// folders, files and pairs they were given) instead of printing it; other messages pass on.
// One at a time.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    QStringList lines() const;

private:
    QtMessageHandler previous;
};
