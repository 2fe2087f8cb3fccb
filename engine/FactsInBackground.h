#pragma once

#include "EngineThread.h"
#include "FileFacts.h"

#include <chrono>
#include <memory>
#include <vector>

namespace engine {

/**
 * The asking of the facts of a list's files not kept yet, as a sort by size or date asks them, with
 * the thread that wants them free to wait as it likes: the asking is finished on a thread of its own.
 * The files' texts must stay as they are, and kept untouched, until it is destroyed.
 */
class FactsInBackground {
public:
    /**
     * Starts asking the files not kept yet in kept (made as many as the files when they are not).
     * Throws std::bad_alloc when short of room; with no thread to be had, it ends at once as NoThread.
     */
    FactsInBackground(const std::vector<FoundFile>& files, KeptFacts& kept);
    /** Stops the asking, keeping what was answered, and waits for its own thread, not for the asks. */
    ~FactsInBackground();
    FactsInBackground(const FactsInBackground&) = delete;
    FactsInBackground& operator=(const FactsInBackground&) = delete;

    /** Waits up to slice for the asking to end; whether it has. */
    bool waitFor(std::chrono::milliseconds slice);
    /** Whether the files' file systems have not answered for patience while some are still asked. */
    bool silentFor(std::chrono::milliseconds patience) const;
    /** Ends the asking with the facts had so far, the files not yet answered staying not asked. */
    void goOnWithoutTheSilent();
    /** How the asking ended, once waitFor told it has. */
    FactsAsking::End end() const;

private:
    struct Done;

    void finish(FactsAsking::End end);

    FactsAsking m_asking;
    std::shared_ptr<Done> m_done;
    EngineThread m_finisher;
};

} // namespace engine
