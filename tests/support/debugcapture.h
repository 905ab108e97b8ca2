#pragma once

#include <QStringList>
#include <QtGlobal>

// While alive, collects every qDebug() line instead of printing it; other messages pass on.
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
