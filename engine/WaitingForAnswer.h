#pragma once

#include "Tuning.h"
#include "WhileWaiting.h"

#include <cerrno>
#include <chrono>
#include <string>

namespace engine {

/**
 * Waits on changed, with lock held, until done(), looking up every tuning::waitSlice: it gives up
 * with ETIMEDOUT once silent() (the file system has not answered for the patience), and between
 * slices lets whileWaiting, if any, keep the window answering, giving up with ECANCELED when it ends
 * the wait; waitOver follows such a wait. Returns 0 once done. The folder waited for is path.
 */
template <typename Lock, typename Condition, typename Done, typename Silent>
int waitForAnswer(Lock& lock, Condition& changed, const std::string& path, WhileWaiting* whileWaiting,
                  const Done& done, const Silent& silent)
{
    const auto began = std::chrono::steady_clock::now();
    bool watched = false;
    int outcome = 0;
    while (!changed.wait_for(lock, tuning::waitSlice, done)) {
        if (silent()) {
            outcome = ETIMEDOUT;
            break;
        }
        if (whileWaiting == nullptr) {
            continue;
        }
        lock.unlock();
        const bool keep = whileWaiting->keepWaiting(
            path,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began));
        watched = true;
        lock.lock();
        if (!keep && !done()) {
            outcome = ECANCELED;
            break;
        }
    }
    if (watched) {
        lock.unlock();
        whileWaiting->waitOver();
        lock.lock();
    }
    return outcome;
}

} // namespace engine
