#pragma once

#include <functional>

// Whether one of the program's offices is being started: that takes seconds (far more on a busy
// machine), during which every .doc waits, and a window would otherwise show a count that stands
// still. `listener` is called with true when a first office begins to start and with false once
// no office is starting any more, on the thread that starts it; null stops the calls.
void setOfficeStartListener(std::function<void(bool starting)> listener);

// Held while an office starts: the first one alive announces the start, the last one its end.
class OfficeStartNotice
{
public:
    OfficeStartNotice();
    ~OfficeStartNotice();
    OfficeStartNotice(const OfficeStartNotice &) = delete;
    OfficeStartNotice &operator=(const OfficeStartNotice &) = delete;
};
