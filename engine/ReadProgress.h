#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace engine {

/** The steady clock's time now, in nanoseconds. */
std::int64_t steadyNowNs();

/**
 * How a read of one folder goes, as the thread that makes it shows it and the threads that wait for
 * it see it: when its file system last answered. A read that goes on answering (a huge folder on a
 * slow share) is so told from one whose server went away, however long each takes.
 */
class ReadProgress {
public:
    ReadProgress()
        : m_lastAnswerNs(steadyNowNs())
    {
    }

    /** Notes that the file system has just answered. */
    void noteAnswer() { m_lastAnswerNs.store(steadyNowNs(), std::memory_order_relaxed); }
    /** Whether the file system has not answered for at least patience (since this was made, at first). */
    bool silentFor(std::chrono::nanoseconds patience) const
    {
        return steadyNowNs() - m_lastAnswerNs.load(std::memory_order_relaxed) >= patience.count();
    }

private:
    std::atomic<std::int64_t> m_lastAnswerNs;
};

/**
 * Makes a read's progress the calling thread's while this lives, so that each answer the thread gets
 * from the file system (noteAnswer) shows there.
 */
class ReadProgressScope {
public:
    explicit ReadProgressScope(ReadProgress& progress);
    ~ReadProgressScope();
    ReadProgressScope(const ReadProgressScope&) = delete;
    ReadProgressScope& operator=(const ReadProgressScope&) = delete;

private:
    ReadProgress* m_outer;
};

/** Notes an answer of the file system in the progress of the read the calling thread makes, if any. */
void noteAnswer();

} // namespace engine
