/*
 * Finishes a FactsAsking on a thread of its own and hands its end to the thread that waits. The
 * finisher blocks in the asking and then records the end in Done, under its mutex; waitFor and end
 * read it there. Stopping and the questions about silence go straight to the asking.
 */
#include "FactsInBackground.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

namespace engine {

struct FactsInBackground::Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    // Reads as Answered before the asking has ended too, so it tells something only once finished
    // is true.
    FactsAsking::End end = FactsAsking::End::Answered;
};

FactsInBackground::FactsInBackground(const std::vector<FoundFile>& files, KeptFacts& kept)
    : m_asking(files, kept)
    , m_done(std::make_shared<Done>())
{
    try {
        m_finisher = EngineThread("facts-wait", [this] {
            // An exception that left the thread would end the program.
            try {
                finish(m_asking.finish());
            } catch (const std::bad_alloc&) {
                finish(FactsAsking::End::OutOfMemory);
            }
        });
    } catch (const std::system_error&) {
        // The asking is never started here; finished is already set, so the first waitFor returns
        // true at once.
        finish(FactsAsking::End::NoThread);
        return;
    }
    m_asking.start();
}

FactsInBackground::~FactsInBackground()
{
    // Comes before the join, which lasts until the finisher's call of m_asking.finish() has
    // returned.
    m_asking.stop();
    m_finisher.join();
}

bool FactsInBackground::waitFor(std::chrono::milliseconds slice)
{
    std::unique_lock lock(m_done->mutex);
    // The condition is checked before sleeping, so an end noted earlier is not missed.
    return m_done->changed.wait_for(lock, slice, [&] { return m_done->finished; });
}

bool FactsInBackground::silentFor(std::chrono::milliseconds patience) const
{
    return m_asking.silentFor(patience);
}

void FactsInBackground::goOnWithoutTheSilent()
{
    m_asking.goOnWithoutTheSilent();
}

FactsAsking::End FactsInBackground::end() const
{
    const std::lock_guard lock(m_done->mutex);
    return m_done->end;
}

void FactsInBackground::finish(FactsAsking::End end)
{
    const std::lock_guard lock(m_done->mutex);
    // Set under the same lock as finished, so whoever sees finished reads the end that goes with
    // it.
    m_done->end = end;
    m_done->finished = true;
    m_done->changed.notify_all();
}

} // namespace engine
