/*
 * Routes Qt's process-wide message handler through a plain function, which is why the collected
 * lines and the earlier handler sit in file-level variables.
 */
#include "support/debugcapture.h"

namespace {

QStringList captured;
QtMessageHandler passOn = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtInfoMsg)
        captured.append(message);
    else if (passOn)
        passOn(type, context, message);
}

} // namespace

DebugCapture::DebugCapture()
{
    // The list outlives each object, so earlier lines must go.
    captured.clear();
    previous = qInstallMessageHandler(capture);
    passOn = previous;
}

DebugCapture::~DebugCapture()
{
    qInstallMessageHandler(previous);
    passOn = nullptr;
}

QStringList DebugCapture::lines() const
{
    return captured;
}
