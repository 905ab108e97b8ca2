#include "engine/office/officeprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>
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

// The sockets each live group's office listens on, removed once it has ended.
std::map<pid_t, std::vector<std::string>> &notedSockets()
{
    static std::map<pid_t, std::vector<std::string>> *sockets = new std::map<pid_t, std::vector<std::string>>;
    return *sockets;
}

void forgetGroup(pid_t pid)
{
    std::vector<std::string> sockets;
    {
        std::lock_guard<std::mutex> lock(groupsMutex);
        liveGroups().erase(pid);
        const auto noted = notedSockets().find(pid);
        if (noted != notedSockets().end()) {
            sockets.swap(noted->second);
            notedSockets().erase(noted);
        }
    }
    removeSockets(sockets);
}

// The socket inodes among the open files of process `pid`.
QSet<quint64> socketInodes(pid_t pid)
{
    QSet<quint64> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        const QString name = QFileInfo(target).fileName();
        if (name.startsWith(QLatin1String("socket:[")) && name.endsWith(QLatin1Char(']')))
            inodes.insert(name.mid(8, name.size() - 9).toULongLong());
    }
    return inodes;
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

bool OfficeProcess::start(const QString &program, const QStringList &arguments, const QStringList &environment,
                          QString *why)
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
    std::vector<QByteArray> variables;
    QSet<QByteArray> replaced;
    for (const QString &entry : environment) {
        variables.push_back(entry.toLocal8Bit());
        replaced.insert(variables.back().left(variables.back().indexOf('=') + 1));
    }
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (!replaced.contains(variable.left(variable.indexOf('=') + 1)))
            variables.push_back(variable);
    }
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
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
        ::execve(argv[0], argv.data(), envp.data());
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

QStringList noteListeningSockets(pid_t pid, const QString &prefix)
{
    QStringList paths;
    if (pid <= 0)
        return paths;
    const QSet<quint64> inodes = socketInodes(pid);
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return paths;
    // "Num RefCount Protocol Flags Type St Inode Path": a listening socket bound to a file has its path.
    table.readLine();
    std::vector<std::string> noted;
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || !inodes.contains(fields.at(6).toULongLong()) || !fields.at(7).startsWith('/'))
            continue;
        const QString path = QFile::decodeName(fields.at(7));
        if (!QFileInfo(path).fileName().startsWith(prefix) || paths.contains(path))
            continue;
        paths << path;
        noted.push_back(fields.at(7).toStdString());
    }
    std::lock_guard<std::mutex> lock(groupsMutex);
    if (liveGroups().count(pid))
        notedSockets()[pid] = noted;
    return paths;
}

void killAllOfficeProcesses()
{
    std::lock_guard<std::mutex> lock(groupsMutex);
    for (pid_t group : liveGroups())
        ::kill(-group, SIGKILL);
    for (const auto &noted : notedSockets())
        removeSockets(noted.second);
}

void removeSockets(const std::vector<std::string> &paths)
{
    // Plain calls only: this also runs at exit. A socket only, so that nothing else of that name
    // is ever removed.
    for (const std::string &path : paths) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            ::unlink(path.c_str());
    }
}
