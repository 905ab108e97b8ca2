#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM turned into a signal on the event loop: the handler only writes a byte to
// a pipe (nothing else is safe inside a handler), and a notifier on the pipe's other end emits
// stopAsked() from the loop. One at a time per process; the previous handlers come back when it
// is destroyed.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // Whether the handlers are in place (false when the pipe could not be made).
    bool installed() const { return notifier != nullptr; }

signals:
    // SIGINT or SIGTERM came; `number` says which.
    void stopAsked(int number);

private:
    void readPipe();

    QSocketNotifier *notifier = nullptr;
};
