#pragma once

#include "FolderReader.h"
#include "PathHash.h"
#include "Tuning.h"
#include "WhileWaiting.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

/**
 * The calls of one thread (the window's) on folders, each made on a thread of the engine's own and
 * waited for only while its file system answers: a call that has heard nothing for the patience
 * fails with ETIMEDOUT, and one whose waiting is ended by WhileWaiting fails with ECANCELED. A call
 * that never returns holds only its own thread and is left to end when it will; while it is pending,
 * a later call on the same folder waits for it rather than make it again, and fails at once once it
 * has been silent for the patience, as does a call on any folder within it. The reader must outlive
 * every call, those left behind included.
 */
class FolderCalls : public FolderReader {
public:
    explicit FolderCalls(FolderReader& reader, std::chrono::milliseconds patience = tuning::patience);
    /** Lets the threads go, waiting a moment for them; those still in a call then end when it returns. */
    ~FolderCalls() override;
    FolderCalls(const FolderCalls&) = delete;
    FolderCalls& operator=(const FolderCalls&) = delete;

    /** As the reader reads, or null with errnum ETIMEDOUT or ECANCELED when the wait ended first. */
    SharedListing read(const std::string& path, ReadError& error) override;
    /** As the reader stamps, or nothing when the wait ended first. */
    std::optional<FolderStamp> stamp(const std::string& path) override;
    /** As the reader tells, or false when the wait ended first. */
    bool linksLeadAsListed(const std::string& path, const SharedListing& listing) override;

    /**
     * Runs task, a call on the file system holding the file or folder at path, as reads are run, and
     * gives what it returns (0 or an errno), or ETIMEDOUT or ECANCELED when the wait ended first; the
     * task may then end later, so it must own all it uses. Where leftRunning is given, it tells whether
     * a change of path may still be made after this returns: by this task, left running when the wait
     * ended, or by an earlier one on path still running, for which this one was not made.
     */
    int run(const std::string& path, std::function<int()> task, bool* leftRunning = nullptr);

    /** Sets what the waiting thread does while it waits (null: nothing but wait). */
    void setWhileWaiting(WhileWaiting* whileWaiting) { m_whileWaiting = whileWaiting; }
    WhileWaiting* whileWaiting() const { return m_whileWaiting; }
    std::chrono::milliseconds patience() const { return m_patience; }
    void setPatience(std::chrono::milliseconds patience) { m_patience = patience; }

private:
    struct Call;
    struct Pool;
    enum class Kind { Read, Stamp, Task };

    // The call of kind on path, done or left pending (null when not made); the waiting outcome as 0,
    // ETIMEDOUT or ECANCELED, and whether a task on path may still run after it (see run).
    std::shared_ptr<Call> make(Kind kind, const std::string& path, int& outcome, bool& leftRunning,
                               std::function<int()> task = {});
    int waitFor(const std::shared_ptr<Call>& call, bool& leftRunning);
    static void serve(const std::shared_ptr<Pool>& pool);

    std::shared_ptr<Pool> m_pool;
    std::chrono::milliseconds m_patience;
    WhileWaiting* m_whileWaiting = nullptr;
    // Calls whose waiting ended before they did, by path, until they are done.
    std::unordered_map<std::string, std::shared_ptr<Call>, PathHash, PathEqual> m_pending;
};

} // namespace engine
