#include "engine/office/officepool.h"

#include "engine/office/officeinstance.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where this process keeps its offices' profiles, made before exit: Qt's own statics may be gone by
// the time the exit handler runs, so it uses plain POSIX calls only.
std::string *profileRoot = nullptr;

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    ::remove(path);
    return 0;
}

// At exit, normal or by exit(): no office of ours outlives the program, and its profiles go with
// it. (A crash is covered by the office's own parent-death signal.) The UNO objects are left
// alone: the process is ending.
void killOfficesAtExit()
{
    killAllOfficeProcesses();
    if (!profileRoot)
        return;
    DIR *folder = ::opendir(profileRoot->c_str());
    if (!folder)
        return;
    const std::string ours = std::to_string(::getpid()) + '-';
    while (const dirent *entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, ours.c_str(), ours.size()) == 0)
            ::nftw((*profileRoot + '/' + entry->d_name).c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    ::closedir(folder);
}

int coreCount()
{
    return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace

OfficeLease::OfficeLease(OfficePool *pool, OfficeInstance *instance, int slot)
    : m_pool(pool), m_instance(instance), m_slot(slot)
{
}

OfficeLease::~OfficeLease()
{
    m_pool->release(m_slot);
}

EngineStatus OfficeLease::run(const OfficeJob &job, bool *officeLost)
{
    return m_instance->run(job, m_pool->jobTimeout(), m_pool->startTimeout(), officeLost);
}

int OfficeLease::generation() const
{
    return m_instance->generation();
}

void OfficeLease::takeMainThread()
{
    m_instance->takeMainThread();
}

void OfficeLease::giveBackMainThread()
{
    m_instance->giveBackMainThread();
}

OfficePool::OfficePool()
{
    profileRoot = new std::string(QFile::encodeName(officeProfileRoot()).toStdString());
    std::atexit(killOfficesAtExit);
}

OfficePool &OfficePool::global()
{
    // Never destroyed: its offices are killed by the exit handler, and UNO is not torn down.
    static OfficePool *pool = new OfficePool;
    return *pool;
}

void OfficePool::setSize(int size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_size = std::clamp(size, 1, coreCount());
    m_freed.notify_all();
}

int OfficePool::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_size;
}

void OfficePool::setJobTimeout(int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeout = std::max(1, milliseconds);
}

int OfficePool::jobTimeout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeout;
}

void OfficePool::setStartTimeout(int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_startTimeout = std::max(1, milliseconds);
}

int OfficePool::startTimeout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_startTimeout;
}

std::shared_ptr<OfficeLease> OfficePool::acquire()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::thread::id thread = std::this_thread::get_id();
    const auto held = m_holders.find(thread);
    if (held != m_holders.end()) {
        if (std::shared_ptr<OfficeLease> lease = held->second.lock())
            return lease;
    }
    for (;;) {
        // An office already running first; a new one only when all of those are busy.
        int slot = -1;
        for (int i = 0; i < int(m_instances.size()) && i < m_size && slot < 0; ++i) {
            if (!m_busy[size_t(i)])
                slot = i;
        }
        if (slot < 0 && int(m_instances.size()) < m_size) {
            slot = int(m_instances.size());
            m_instances.push_back(std::make_unique<OfficeInstance>(slot));
            m_busy.push_back(false);
        }
        if (slot >= 0) {
            m_busy[size_t(slot)] = true;
            std::shared_ptr<OfficeLease> lease(new OfficeLease(this, m_instances[size_t(slot)].get(), slot));
            m_holders[thread] = lease;
            return lease;
        }
        m_freed.wait(lock);
    }
}

void OfficePool::release(int slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy[size_t(slot)] = false;
    for (auto it = m_holders.begin(); it != m_holders.end();) {
        if (it->second.expired())
            it = m_holders.erase(it);
        else
            ++it;
    }
    m_freed.notify_all();
}

void OfficePool::shutdown()
{
    std::vector<std::unique_ptr<OfficeInstance>> ending;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_freed.wait(lock, [this] { return std::none_of(m_busy.begin(), m_busy.end(), [](bool busy) { return busy; }); });
        ending.swap(m_instances);
        m_busy.clear();
    }
    ending.clear();
}

QList<qint64> OfficePool::processIds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<qint64> ids;
    for (const std::unique_ptr<OfficeInstance> &instance : m_instances) {
        if (instance->processId() > 0)
            ids << instance->processId();
    }
    return ids;
}
