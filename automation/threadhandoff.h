#pragma once

// A call handed to another thread and waited for (a blocking queued call) is ordered by a
// semaphore inside Qt; ThreadSanitizer cannot see into a Qt built without it, and would take
// every value passed across for a race. These mark the hand-over and the hand-back on one
// address, so it sees the order the semaphore gives; in other builds they are nothing.
#if defined(__SANITIZE_THREAD__)
#define VELQOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELQOR_THREAD_SANITIZER 1
#endif
#endif

#ifdef VELQOR_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace ThreadHandoff {

// Everything this thread did before is visible to the thread that next calls received(`key`).
inline void handedOver(void *key)
{
#ifdef VELQOR_THREAD_SANITIZER
    __tsan_release(key);
#else
    (void)key;
#endif
}

// This thread now sees everything done before the last handedOver(`key`).
inline void received(void *key)
{
#ifdef VELQOR_THREAD_SANITIZER
    __tsan_acquire(key);
#else
    (void)key;
#endif
}

} // namespace ThreadHandoff
