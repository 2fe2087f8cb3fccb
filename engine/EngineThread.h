#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <pthread.h>

namespace engine {

/**
 * A thread of the engine's, on a stack of engineThreadStack bytes: a std::thread gets the main
 * thread's stack limit (8 MiB by default) as address space, and the read-ahead's eighteen threads
 * with the others then take a tenth of a small machine's limit before anything is read. Each has a
 * ThreadScratch of its own while it runs. Joined when it goes, as a std::jthread is, unless detached.
 */
class EngineThread {
public:
    EngineThread() = default;
    /**
     * Runs work on a new thread called name (at most 15 bytes, as ps and debuggers show it); throws
     * std::system_error when no thread is to be had.
     */
    EngineThread(const char* name, std::function<void()> work);
    /** Waits for the thread to end, unless it was detached or joined. */
    ~EngineThread();
    EngineThread(EngineThread&& other) noexcept;
    EngineThread& operator=(EngineThread&& other) noexcept;
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    /** Waits for the thread to end; nothing when there is none. */
    void join();
    /** Lets the thread run on and end by itself; nothing when there is none. */
    void detach();

private:
    std::optional<pthread_t> m_thread;
};

/**
 * The stack of each of the engine's threads: they keep their buffers on the heap, so a search runs
 * with a small fraction of this; the sanitizers' stacks are several times larger.
 */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::size_t engineThreadStack = std::size_t{2} * 1024 * 1024;
#else
inline constexpr std::size_t engineThreadStack = std::size_t{256} * 1024;
#endif

/**
 * Lets the next count thread starts through and makes each start after them fail as when the system
 * has no thread to give (nothing: every start goes through again), so that a test can see what the
 * user is told without threads. Every start goes through unless this is called.
 */
void limitThreadStarts(std::optional<std::size_t> count);

/**
 * Keeps the memory allocator to a few arenas, as many as the processors this process may run on
 * and at most eight, and fewer under a limit on address space (a quarter of it at most): each arena
 * reserves 64 MiB of address space, and the allocator would make one for each of up to eight times
 * as many threads as processors. Called once at start-up, before any thread starts.
 */
void limitAllocatorArenas();

} // namespace engine
