#pragma once

#include "EngineThread.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>

namespace engine {

/**
 * What work() gives, worked out on a thread of its own and waited for at most limit: nothing when it
 * took longer (a file system that does not answer), no thread could be had or the work ran out of
 * memory. The work may outlive the wait, so it must own all it uses.
 */
template <typename Result, typename Work>
std::optional<Result> resultWithin(std::chrono::milliseconds limit, Work work)
{
    // Shared by the thread that works and the one that waits, which may go first.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
        bool ended = false;
    };
    auto shared = std::make_shared<Shared>();
    try {
        EngineThread("within-limit", [shared, work = std::move(work)] {
            std::optional<Result> result;
            // An exception that left the thread would end the program.
            try {
                result = work();
            } catch (const std::bad_alloc&) {
            }
            const std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->ended = true;
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, limit, [&] { return shared->ended; })) {
        return std::nullopt;
    }
    return std::move(shared->result);
}

} // namespace engine
