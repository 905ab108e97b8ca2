#pragma once

#include "engine/base/status.h"
#include "engine/office/officepool.h"
#include "engine/office/officeprocess.h"

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// What a job is given: the desktop of a running office, which loads documents; and the bridge
// that carries the calls, kept so that it can be ended in order.
struct OfficeConnection
{
    css::uno::Reference<css::bridge::XBridge> bridge;
    css::uno::Reference<css::uno::XComponentContext> context;
    css::uno::Reference<css::frame::XDesktop2> desktop;
};


// One private LibreOffice: its process, its profile, its pipe, and the one thread that starts it
// and makes every call on it. The office serialises its calls anyway; one thread per office keeps
// the process tied to a thread that lives as long as it should (see OfficeProcess::start).
class OfficeInstance
{
public:
    // `slot` tells its profile and pipe apart from those of the pool's other instances.
    explicit OfficeInstance(int slot);
    // Kills the office and ends the thread.
    ~OfficeInstance();
    OfficeInstance(const OfficeInstance &) = delete;
    OfficeInstance &operator=(const OfficeInstance &) = delete;

    // Runs `job` on this instance's thread, starting the office first when none runs, and waits
    // at most `timeoutMs` for it. When the office dies during the job or the time runs out, the
    // office is killed and the status says what happened (`*officeLost` true): the next job gets
    // a new office. A UNO exception the job lets through becomes a failure with its message.
    // A starting office that has not answered within `startTimeoutMs` is killed (its process
    // group) and started once more; when that one does not answer either, OfficeTimedOut.
    EngineStatus run(const OfficeJob &job, int timeoutMs, int startTimeoutMs, bool *officeLost);
    // Counts the offices started so far; documents loaded under an earlier one are gone.
    int generation() const { return m_generation.load(); }
    // While a hold is taken, every job runs on the office's own main thread, which is kept inside
    // a call of ours in between jobs, so that its event loop does not run. LibreOffice without its
    // GUI files aborts in that loop when it builds the window of a comment (an event a view posts
    // when the document it shows holds comments); run there, a document with comments is loaded,
    // changed, saved and closed before the loop could take that event, and closing drops it.
    // Taken before such a document is loaded, given back before it is closed: the main thread is
    // let go after the job that closes it. Safe from any thread.
    void takeMainThread() { ++m_holds; }
    void giveBackMainThread() { --m_holds; }
    // The running office's process id, or -1.
    qint64 processId() const { return m_pid.load(); }

private:
    void loop();
    EngineStatus ensureStarted();
    EngineStatus execute(const OfficeJob &job, bool *officeLost);
    // Runs `job` here, turning what UNO throws into `*failure` (`*officeBroken` for a lost office).
    static EngineStatus callJob(const OfficeJob &job, const OfficeConnection &connection, bool *officeBroken,
                                QString *failure);
    // Puts the office's main thread into a call of ours; false when the office is gone first.
    bool holdMainThread();
    void releaseMainThread();
    // Ends the office: asked to quit over UNO first when `askFirst` (and it still answers), killed
    // otherwise or when it does not quit in time; then its bridge is disposed, which waits for the
    // bridge's own threads.
    void stopOffice(bool askFirst = false);
    void noteSockets();

    const int m_slot;
    std::atomic<int> m_holds{0};
    std::shared_ptr<struct MainThreadHoldState> m_hold;  // while the main thread is held
    QString m_profile;
    OfficeProcess m_process;
    OfficeConnection m_connection;
    std::atomic<int> m_generation{0};
    std::atomic<qint64> m_pid{-1};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    const OfficeJob *m_job = nullptr;  // the job waiting for the thread, or running
    bool m_jobStarted = false;  // the office runs and the job has begun
    bool m_jobDone = false;
    bool m_jobLost = false;
    EngineStatus m_jobStatus;
    bool m_quit = false;
    bool m_stopped = false;  // the thread has ended its office
    qint64 m_frozenPid = -1;  // a starting office killed for not answering in time, until seen
    std::thread m_thread;
};

// Where the private profiles live: a folder of ours in the user's cache (or runtime) folder,
// never the user's own LibreOffice profile.
QString officeProfileRoot();
