/*
 * Counts the offices being started and tells the listener only when that count leaves zero and
 * when it comes back to it. One mutex guards count and listener, and is released before the
 * listener runs.
 */
#include "engine/office/officestart.h"

#include <mutex>

namespace {

std::mutex noticeLock;
std::function<void(bool)> startListener;
int starting = 0;

// Called outside the lock: a listener may take its own locks, or ask for another office.
void tell(bool isStarting)
{
    // A copy, so that setOfficeStartListener() may replace the stored one during the call.
    std::function<void(bool)> listener;
    {
        std::lock_guard<std::mutex> locker(noticeLock);
        listener = startListener;
    }
    if (listener)
        listener(isStarting);
}

} // namespace

void setOfficeStartListener(std::function<void(bool starting)> listener)
{
    std::lock_guard<std::mutex> locker(noticeLock);
    startListener = std::move(listener);
}

OfficeStartNotice::OfficeStartNotice()
{
    bool first = false;
    {
        std::lock_guard<std::mutex> locker(noticeLock);
        first = starting++ == 0;
    }
    if (first)
        tell(true);
}

OfficeStartNotice::~OfficeStartNotice()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> locker(noticeLock);
        last = --starting == 0;
    }
    if (last)
        tell(false);
}
