#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <string>
#include <vector>

// Notes the named sockets process `pid` (one started by an OfficeProcess and still alive) listens
// on whose names start with `prefix` (an office makes its pipes in the shared temporary folder,
// outside anything of ours): once the process has ended, however it ended, they are removed.
// Returns their paths. Safe from any thread.
QStringList noteListeningSockets(pid_t pid, const QString &prefix);

// One soffice process of ours: started in a process group of its own, killed with its whole group.
// Not thread-safe; the instance that owns it serialises every use.
class OfficeProcess
{
public:
    OfficeProcess() = default;
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess &) = delete;
    OfficeProcess &operator=(const OfficeProcess &) = delete;

    // Starts `program` with `arguments` and this process's environment, where `environment`'s
    // "NAME=value" entries replace or add to it; false with the system's reason when it cannot be
    // started. The child is killed when the thread that started it ends (the program exits or
    // crashes), so that thread must live as long as the process is wanted.
    bool start(const QString &program, const QStringList &arguments, const QStringList &environment, QString *why);
    // noteListeningSockets() for this process.
    QStringList noteListeningSockets(const QString &prefix) { return ::noteListeningSockets(m_pid, prefix); }
    // Whether the process still runs; reaps it when it has ended.
    bool isRunning();
    // Kills the process group and reaps the process; nothing when none runs.
    void kill();
    pid_t pid() const { return m_pid; }
    // How the process ended ("退出码 81", "信号 6"); empty while it runs.
    QString endReason() const { return m_endReason; }
    // The exit code once the process has exited normally, else -1.
    int exitCode() const { return m_exitCode; }

private:
    pid_t m_pid = -1;
    QString m_endReason;
    int m_exitCode = -1;
};

// Kills every process group started by an OfficeProcess that is still alive and removes the
// sockets noted for them; safe to call at exit and from any thread.
void killAllOfficeProcesses();

// Removes the named sockets among `paths` (nothing else): what an office killed outright leaves.
void removeSockets(const std::vector<std::string> &paths);
