#include "engine/office/officeprocess.h"

#include <QFile>

#include <mutex>
#include <set>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Every live process group of ours, for the exit handler. Guarded, because instances start and
// end on threads of their own.
std::mutex groupsMutex;
std::set<pid_t> &liveGroups()
{
    static std::set<pid_t> *groups = new std::set<pid_t>;
    return *groups;
}

void forgetGroup(pid_t pid)
{
    std::lock_guard<std::mutex> lock(groupsMutex);
    liveGroups().erase(pid);
}

QString describeStatus(int status)
{
    if (WIFEXITED(status))
        return QStringLiteral("退出码 %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return QStringLiteral("信号 %1").arg(WTERMSIG(status));
    return QStringLiteral("状态 %1").arg(status);
}

} // namespace

OfficeProcess::~OfficeProcess()
{
    kill();
}

bool OfficeProcess::start(const QString &program, const QStringList &arguments, QString *why)
{
    kill();
    m_endReason.clear();
    m_exitCode = -1;
    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    std::lock_guard<std::mutex> lock(groupsMutex);
    const pid_t pid = ::fork();
    if (pid < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        // Its own group, so that killing the group takes whatever it started too; and killed with
        // us, should we end without cleaning up (a crash, a kill -9).
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    // Set here as well, so that the group exists before we might kill it.
    ::setpgid(pid, pid);
    m_pid = pid;
    liveGroups().insert(pid);
    return true;
}

bool OfficeProcess::isRunning()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == 0)
        return true;
    if (done == m_pid) {
        m_endReason = describeStatus(status);
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    else
        m_endReason = QStringLiteral("已结束");
    ::kill(-m_pid, SIGKILL);  // anything it left behind in its group
    forgetGroup(m_pid);
    m_pid = -1;
    return false;
}

void OfficeProcess::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (m_endReason.isEmpty())
        m_endReason = done == m_pid ? describeStatus(status) : QStringLiteral("已结束");
    forgetGroup(m_pid);
    m_pid = -1;
}

void killAllOfficeProcesses()
{
    std::lock_guard<std::mutex> lock(groupsMutex);
    for (pid_t group : liveGroups())
        ::kill(-group, SIGKILL);
}
