#pragma once

#include "engine/base/status.h"

#include <QList>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct OfficeConnection;
class OfficeInstance;
class OfficePool;

// A job for an office: gets the office's desktop, runs on the office's own thread.
using OfficeJob = std::function<EngineStatus(const OfficeConnection &)>;

// The right to use one office of the pool, alone, until the lease is dropped. The documents a
// thread has open share its lease, so one thread never waits for itself.
class OfficeLease
{
public:
    ~OfficeLease();
    OfficeLease(const OfficeLease &) = delete;
    OfficeLease &operator=(const OfficeLease &) = delete;

    // Runs `job` in the leased office within the pool's time limits (starting it first when none
    // runs). When the office dies or the time runs out it is killed, the status says so, and every document loaded in it is gone:
    // `*officeLost` is true then.
    EngineStatus run(const OfficeJob &job, bool *officeLost);
    // Changes whenever the office behind the lease is (re)started.
    int generation() const;
    // OfficeInstance::takeMainThread() and giveBackMainThread() on the leased office.
    void takeMainThread();
    void giveBackMainThread();

private:
    friend class OfficePool;
    OfficeLease(OfficePool *pool, OfficeInstance *instance, int slot);

    OfficePool *m_pool;
    OfficeInstance *m_instance;
    int m_slot;
};

// The program's private LibreOffice instances: started on the first legacy document, kept while
// the program runs, killed with it (also when it crashes). Size 1 unless set: one office
// serialises all its calls, so more than one helps only where there are cores to spare.
class OfficePool
{
public:
    static OfficePool &global();

    // The number of offices (1 up to the number of cores; out of range is clamped). Taking
    // effect at once when it grows, after shutdown() when it shrinks.
    void setSize(int size);
    int size() const;
    // How long one call on an office may take before the office is killed (milliseconds).
    void setJobTimeout(int milliseconds);
    int jobTimeout() const;
    // How long a starting office may take to answer (milliseconds): one that does not is killed
    // and started once more; when that one does not answer either, the job fails (OfficeTimedOut).
    void setStartTimeout(int milliseconds);
    int startTimeout() const;

    // A free office for the calling thread (the one it already holds, if any), waiting as long as
    // all are in use.
    std::shared_ptr<OfficeLease> acquire();
    // Waits until no lease is held, then kills every office; the next acquire() starts afresh.
    void shutdown();
    // The process ids of the offices running now.
    QList<qint64> processIds() const;

private:
    friend class OfficeLease;
    OfficePool();
    void release(int slot);

    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<OfficeInstance>> m_instances;
    std::vector<bool> m_busy;
    std::map<std::thread::id, std::weak_ptr<OfficeLease>> m_holders;
    int m_size = 1;
    int m_timeout = 60000;
    int m_startTimeout = 90000;  // about 4 s on a quiet machine, far more on a loaded one
};
