#include "engine/office/officeinstance.h"

#include "engine/office/officestart.h"
#include "engine/office/unostring.h"

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <cppuhelper/bootstrap.hxx>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>

#include <csignal>
#include <unistd.h>

using namespace css;

namespace {

// The exit code with which a new office asks its launcher to start it again.
constexpr int restartRequested = 81;

// The client side of UNO, made once per process and never torn down: tearing it down at exit
// races the bridges' own threads, and the process ends anyway.
uno::Reference<uno::XComponentContext> localContext(QString *why)
{
    static std::once_flag once;
    static uno::Reference<uno::XComponentContext> *context = nullptr;
    static QString *failure = new QString;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsEmpty("URE_BOOTSTRAP"))
            qputenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" VELQOR_OFFICE_PROGRAM_DIR "/fundamentalrc");
        try {
            context = new uno::Reference<uno::XComponentContext>(cppu::defaultBootstrap_InitialComponentContext());
        } catch (const cppu::BootstrapException &e) {
            *failure = toQString(e.getMessage());
        } catch (const uno::Exception &e) {
            *failure = toQString(e.Message);
        }
    });
    if (!context || !context->is()) {
        *why = *failure;
        return {};
    }
    return *context;
}

// The settings every private profile starts with. Lock files off: a stale ".~lock" file beside a
// document makes a hidden load fail without a word. No macros ever run.
const char profileSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentOOoLockFile" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentSystemFileLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/AutoSave"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/RecoveryInfo"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

// How long an office asked to quit over UNO may take before it is killed.
constexpr auto quitTimeout = std::chrono::seconds(10);

// Inside a profile: the office's temporary folder (its "lu*.tmp" folders), and the list of the
// sockets it made outside, so that a later run can remove what a killed run left.
const char temporaryFolder[] = "tmp";
const char socketList[] = "sockets";

// Profiles left behind by a run of ours that did not end cleanly (its process is gone), with the
// sockets their offices left in the shared temporary folder.
void removeStaleProfiles(const QString &root)
{
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QString pid = entry.section(QLatin1Char('-'), 0, 0);
        bool isNumber = false;
        pid.toLongLong(&isNumber);
        if (!isNumber || QFile::exists(QStringLiteral("/proc/") + pid))
            continue;
        const QDir profile(QDir(root).filePath(entry));
        QFile list(profile.filePath(QLatin1String(socketList)));
        if (list.open(QIODevice::ReadOnly)) {
            std::vector<std::string> sockets;
            for (const QByteArray &line : list.readAll().split('\n')) {
                if (!line.isEmpty())
                    sockets.push_back(line.toStdString());
            }
            removeSockets(sockets);
        }
        QDir(profile.path()).removeRecursively();
    }
}

} // namespace

QString officeProfileRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("velqorword/office-profiles"));
}

OfficeInstance::OfficeInstance(int slot) : m_slot(slot)
{
    m_profile = QDir(officeProfileRoot()).filePath(QStringLiteral("%1-%2").arg(::getpid()).arg(slot));
    m_thread = std::thread([this] { loop(); });
}

OfficeInstance::~OfficeInstance()
{
    {
        // The office is asked to quit first, so that it removes what it made; one that does not
        // answer in time is killed, which ends the call waiting on it as well.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_quit = true;
        m_wake.notify_all();
        if (!m_wake.wait_for(lock, quitTimeout + std::chrono::seconds(5), [this] { return m_stopped; })) {
            const qint64 pid = m_pid.load();
            if (pid > 0)
                ::kill(-pid_t(pid), SIGKILL);
        }
    }
    m_thread.join();
    QDir(m_profile).removeRecursively();
}

EngineStatus OfficeInstance::run(const OfficeJob &job, int timeoutMs, int startTimeoutMs, bool *officeLost)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_job = &job;
    m_jobStarted = false;
    m_jobDone = false;
    m_frozenPid = -1;
    m_wake.notify_all();
    // Starting the office has a bound of its own; the job's time counts from when it runs. An
    // office that stops answering while it starts holds the call connecting to it for ever: only
    // killing it ends that call. The thread then sees m_frozenPid and starts it once more.
    const auto started = [this] { return m_jobStarted || m_jobDone; };
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(startTimeoutMs), started)) {
        const qint64 pid = m_pid.load();
        if (pid <= 0)
            continue;
        m_frozenPid = pid;
        noteListeningSockets(pid_t(pid), QStringLiteral("OSL_PIPE_"));  // removed once it is reaped
        ::kill(-pid_t(pid), SIGKILL);
    }
    bool timedOut = false;
    if (!m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_jobDone; })) {
        timedOut = true;
        const qint64 pid = m_pid.load();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        // With its office gone, the call in progress fails at once.
        m_wake.wait(lock, [this] { return m_jobDone; });
    }
    m_job = nullptr;
    *officeLost = m_jobLost || timedOut;
    if (timedOut)
        return EngineStatus::error(EngineStatus::OfficeTimedOut,
                                   QStringLiteral("LibreOffice 处理超时（超过 %1 秒），已结束这个 LibreOffice 进程")
                                       .arg(timeoutMs / 1000.0, 0, 'g', 3));
    return m_jobStatus;
}

void OfficeInstance::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || (m_job && !m_jobDone); });
        if (m_quit)
            break;
        const OfficeJob *job = m_job;
        lock.unlock();
        bool lost = false;
        const EngineStatus status = execute(*job, &lost);
        lock.lock();
        m_jobStatus = status;
        m_jobLost = lost;
        m_jobDone = true;
        m_wake.notify_all();
    }
    lock.unlock();
    stopOffice(true);
    lock.lock();
    m_stopped = true;
    m_wake.notify_all();
}

EngineStatus OfficeInstance::execute(const OfficeJob &job, bool *officeLost)
{
    EngineStatus status = ensureStarted();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobStarted = true;
    }
    m_wake.notify_all();
    if (!status) {
        *officeLost = true;
        return status;
    }
    QString failure;
    bool officeBroken = false;
    try {
        status = job(m_connection);
    } catch (const lang::DisposedException &e) {
        officeBroken = true;
        failure = toQString(e.Message);
    } catch (const uno::RuntimeException &e) {
        officeBroken = true;
        failure = toQString(e.Message);
    } catch (const uno::Exception &e) {
        failure = toQString(e.Message);
    }
    if (officeBroken || !m_process.isRunning()) {
        // The connection cannot be trusted after this: the next job gets a new office.
        *officeLost = true;
        const bool crashed = !m_process.isRunning();
        const QString ended = m_process.endReason();
        stopOffice();
        if (crashed)
            return EngineStatus::error(EngineStatus::OfficeCrashed,
                                       QStringLiteral("LibreOffice 在处理文档时意外退出（%1）").arg(ended));
        return EngineStatus::error(EngineStatus::OfficeFailed, QStringLiteral("与 LibreOffice 的连接中断")).because(failure);
    }
    if (!failure.isEmpty())
        return EngineStatus::error(EngineStatus::OfficeFailed, QStringLiteral("LibreOffice 报告了错误")).because(failure);
    return status;
}

EngineStatus OfficeInstance::ensureStarted()
{
    if (m_connection.desktop.is() && m_process.isRunning())
        return EngineStatus::ok();
    const OfficeStartNotice starting;
    stopOffice();
    // `what` in our words; `libraryWords` what UNO or the system said, kept apart.
    auto failed = [](const QString &what, const QString &libraryWords = QString()) {
        return EngineStatus::error(EngineStatus::OfficeFailed, QStringLiteral("无法启动 LibreOffice：%1").arg(what))
            .because(libraryWords);
    };
    QString why;
    const uno::Reference<uno::XComponentContext> local = localContext(&why);
    if (!local.is())
        return failed(QStringLiteral("UNO 运行环境初始化失败"), why);

    static std::once_flag cleaned;
    std::call_once(cleaned, [] { removeStaleProfiles(officeProfileRoot()); });
    const QString userDir = QDir(m_profile).filePath(QStringLiteral("user"));
    if (!QDir().mkpath(userDir))
        return failed(QStringLiteral("无法创建配置文件夹“%1”").arg(userDir));
    QFile::remove(QDir(m_profile).filePath(QStringLiteral(".lock")));
    // Its own temporary folder, emptied at every start: what an office killed earlier left there
    // goes, and nothing of it lands in the shared one.
    const QString temporary = QDir(m_profile).filePath(QLatin1String(temporaryFolder));
    QDir(temporary).removeRecursively();
    if (!QDir().mkpath(temporary))
        return failed(QStringLiteral("无法创建临时文件夹“%1”").arg(temporary));
    const QStringList environment = {QStringLiteral("TMPDIR=") + temporary};
    QFile settings(QDir(userDir).filePath(QStringLiteral("registrymodifications.xcu")));
    if (!settings.exists()) {
        if (!settings.open(QIODevice::WriteOnly) || settings.write(profileSettings) < 0)
            return failed(QStringLiteral("无法写入配置文件“%1”").arg(settings.fileName()), settings.errorString());
        settings.close();
    }

    const int generation = m_generation.load() + 1;
    const QString pipe = QStringLiteral("velqorword-%1-%2-%3").arg(::getpid()).arg(m_slot).arg(generation);
    const QString accept = QStringLiteral("pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe);
    const QStringList arguments = {
        QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
        QStringLiteral("--nologo"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
        QStringLiteral("--accept=") + accept,
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile).toString(QUrl::FullyEncoded)};
    const QString program = QStringLiteral(VELQOR_OFFICE_PROGRAM_DIR "/soffice.bin");
    if (!m_process.start(program, arguments, environment, &why))
        return failed(QStringLiteral("无法运行“%1”").arg(program), why);
    m_pid = m_process.pid();
    m_generation = generation;

    QString what;
    bool restartedFrozen = false;
    try {
        const uno::Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
        const rtl::OUString url = toOUString(QStringLiteral("uno:") + accept);
        int restarts = 0;
        for (;;) {
            qint64 frozen = -1;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_quit)
                    break;
                frozen = m_frozenPid;
                m_frozenPid = -1;
            }
            if (frozen > 0) {
                // Killed by run() for not answering in time (the wait there is the deadline).
                m_process.kill();
                if (restartedFrozen) {
                    m_connection = OfficeConnection();
                    m_pid = -1;
                    return EngineStatus::error(EngineStatus::OfficeTimedOut,
                                               QStringLiteral("LibreOffice（进程 %1）启动后没有应答，已结束它；"
                                                              "重新启动的一个也没有应答")
                                                   .arg(frozen));
                }
                restartedFrozen = true;
                if (!m_process.start(program, arguments, environment, &why))
                    break;
                m_pid = m_process.pid();
                continue;
            }
            if (!m_process.isRunning()) {
                // 81: a new profile was set up and the office asks to be started again, as its
                // own launcher would do.
                if (m_process.exitCode() == restartRequested && ++restarts <= 2) {
                    if (!m_process.start(program, arguments, environment, &why))
                        break;
                    m_pid = m_process.pid();
                    continue;
                }
                what = QStringLiteral("进程启动后立即退出（%1）").arg(m_process.endReason());
                break;
            }
            try {
                m_connection.context.set(resolver->resolve(url), uno::UNO_QUERY_THROW);
                m_connection.desktop = frame::Desktop::create(m_connection.context);
                noteSockets();
                return EngineStatus::ok();
            } catch (const connection::NoConnectException &) {
            } catch (const uno::Exception &e) {
                // A connection cut off because the office was killed for not answering is seen
                // at the top of the loop; anything else ends the start.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_frozenPid <= 0) {
                    what = QStringLiteral("连接 LibreOffice 时出错");
                    why = toQString(e.Message);
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } catch (const uno::Exception &e) {
        what = QStringLiteral("连接 LibreOffice 时出错");
        why = toQString(e.Message);
    }
    stopOffice();
    if (what.isEmpty())
        what = why.isEmpty() ? QStringLiteral("已取消") : QStringLiteral("无法再次运行“%1”").arg(program);
    return failed(what, why);
}

void OfficeInstance::noteSockets()
{
    // Its pipes live in the shared temporary folder (LibreOffice puts them there whatever TMPDIR
    // says): noted, so that they go with the office however it ends.
    const QStringList sockets = m_process.noteListeningSockets(QStringLiteral("OSL_PIPE_"));
    QFile list(QDir(m_profile).filePath(QLatin1String(socketList)));
    if (list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        list.write(QFile::encodeName(sockets.join(QLatin1Char('\n'))));
}

void OfficeInstance::stopOffice(bool askFirst)
{
    // Nothing is left to save in our own office; asked, it removes its own files on the way out.
    // A broken or hung one is killed (the destructor kills one that does not answer the request).
    if (askFirst && m_connection.desktop.is() && m_process.isRunning()) {
        try {
            m_connection.desktop->terminate();
        } catch (const uno::Exception &) {
            // The bridge goes down with the office, often before the answer arrives.
        }
        const auto deadline = std::chrono::steady_clock::now() + quitTimeout;
        while (m_process.isRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_connection = OfficeConnection();
    m_process.kill();
    m_pid = -1;
}
