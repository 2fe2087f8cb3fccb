#pragma once

#include "Tuning.h"

#include <mutex>

namespace engine {

/**
 * A mutex that tries for a short while before it sleeps. Held only for a few hash-map and queue
 * steps at a time, a lock is mostly free again within a microsecond, when going to sleep and being
 * woken would cost the waiter and the one who lets go a system call each.
 */
class SpinningMutex {
public:
    void lock()
    {
        for (int attempt = 0; attempt < tuning::lockSpinAttempts; ++attempt) {
            if (m_mutex.try_lock()) {
                return;
            }
            pause();
        }
        m_mutex.lock();
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    // Tells the processor this is a wait loop, so that it spends less on it.
    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::mutex m_mutex;
};

} // namespace engine
