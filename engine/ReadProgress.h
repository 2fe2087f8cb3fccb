#pragma once

#include "Tuning.h"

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
    /** A read whose waiter gives up on it after patience without an answer. */
    explicit ReadProgress(std::chrono::nanoseconds patience = tuning::patience)
        : m_lastAnswerNs(steadyNowNs())
        , m_patience(patience)
    {
    }

    /** Notes that the file system has just answered. */
    void noteAnswer() { m_lastAnswerNs.store(steadyNowNs(), std::memory_order_relaxed); }
    /** Whether the file system has not answered for at least patience (since this was made, at first). */
    bool silentFor(std::chrono::nanoseconds patience) const
    {
        return steadyNowNs() - m_lastAnswerNs.load(std::memory_order_relaxed) >= patience.count();
    }
    /** How long the one who waits for this read waits without an answer: what its own waits may take. */
    std::chrono::nanoseconds patience() const { return m_patience; }

private:
    std::atomic<std::int64_t> m_lastAnswerNs;
    const std::chrono::nanoseconds m_patience;
};

/**
 * Makes a read's progress the calling thread's while this lives, so that each answer the thread gets
 * from the file system (noteAnswer) shows there; made with Outer::AlsoNoted, in the progress of the
 * scope it is made within as well, and so on out while the scopes were made so.
 */
class ReadProgressScope {
public:
    enum class Outer { Left, AlsoNoted };

    explicit ReadProgressScope(ReadProgress& progress, Outer outer = Outer::Left);
    ~ReadProgressScope();
    ReadProgressScope(const ReadProgressScope&) = delete;
    ReadProgressScope& operator=(const ReadProgressScope&) = delete;

private:
    friend void noteAnswer();
    friend ReadProgress* currentReadProgress();

    ReadProgress& m_progress;
    const Outer m_outerNoted;
    ReadProgressScope* m_outer;
};

/** Notes an answer of the file system in the progress of the read the calling thread makes, if any. */
void noteAnswer();

/** The progress of the read the calling thread makes, or null when it makes none. */
ReadProgress* currentReadProgress();

} // namespace engine
