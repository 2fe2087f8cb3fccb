#pragma once

#include "FolderReader.h"
#include "KeptListings.h"
#include "SpinningMutex.h"
#include "WalkOrderQueue.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

/**
 * Reads through another reader, and spares it work in two ways. It keeps the listings of the
 * folder read last and of its ancestors (KeptListings), and hands them out again while their
 * folders are unchanged, or while the walk that read them goes on, so that the folder and file
 * lists read a folder once per visit. And while told to read ahead, worker threads read the
 * folders that a depth-first walk will enter next, in the order it will enter them
 * (WalkOrderQueue), at most mostAhead ahead of it; a folder the workers have not reached is read
 * by the caller itself. One thread, the walk's, calls read, stamp, readAhead, awaitRead and
 * recycle; the workers only call the inner reader, and free what the walk gives back. Destroying
 * the reader does not wait long for a worker stuck in a read: it is left to end on its own.
 */
class ReadAheadReader : public FolderReader {
public:
    /** The most folders being read ahead, or read ahead and not yet taken, at any time. */
    static constexpr std::size_t mostAhead = 4096;

    /** How many blocks the calling thread has had read from a disk so far. */
    using DiskReadCount = long (*)();
    /** The kernel's count for the calling thread: a read from the page cache adds nothing to it. */
    static long blocksReadFromDisk();

    /**
     * Reads through inner (which must be thread-safe) with workers threads, and with
     * workersForSlowReads more while many reads go to the disk (as diskReads tells), so that more
     * of them are in flight; never reads ahead into neverEnter (the mount points of pseudo file
     * systems).
     */
    ReadAheadReader(FolderReader& inner, unsigned workers, std::vector<std::string> neverEnter,
                    unsigned workersForSlowReads = 0, DiskReadCount diskReads = blocksReadFromDisk);
    /** Stops the workers; one still reading after a moment is left behind, detached. */
    ~ReadAheadReader() override;
    ReadAheadReader(const ReadAheadReader&) = delete;
    ReadAheadReader& operator=(const ReadAheadReader&) = delete;

    SharedListing read(const std::string& path, ReadError& error) override;
    std::optional<FolderStamp> stamp(const std::string& path) override;
    void readAhead(const std::string& folder, bool includeHidden) override;
    bool awaitRead(const std::string& path, std::chrono::milliseconds most) override;
    /** During a walk, the workers free what the walk gives back, as it was mostly theirs. */
    void recycle(SharedListing listing) override;

private:
    struct Result {
        SharedListing listing;
        ReadError error;
    };
    using ReadyResults = std::unordered_map<std::string, Result>;

    // Everything the workers touch. They hold it as well as this reader does, so that a worker
    // stuck in a read that never returns (a hung network mount) can be left behind when the
    // reader goes, without its return ever touching freed memory.
    struct Shared {
        Shared(FolderReader& reader, std::vector<std::string> neverEnterPaths, DiskReadCount diskReadCount)
            : inner(reader)
            , neverEnter(std::move(neverEnterPaths))
            , diskReads(diskReadCount)
        {
        }

        std::size_t aheadCount() const { return ready.size() + reading.size() + stashed; }
        std::vector<std::string> subfoldersToRead(const std::string& folder, const FolderListing& listing,
                                                  bool withHidden) const;
        // Queues the folders found, and wakes as many sleeping workers as they need.
        void schedule(WalkOrderQueue& found);
        // Takes in whether a read had to wait for the disk.
        void noteRead(bool wentToDisk);

        FolderReader& inner;
        const std::vector<std::string> neverEnter;
        const DiskReadCount diskReads;

        SpinningMutex mutex;
        std::condition_variable_any workAvailable;
        std::condition_variable_any resultReady;
        std::condition_variable_any workerEnded;
        WalkOrderQueue toRead;
        // What the walk's thread is done with, handed over in bulk: the workers reuse the result
        // nodes and free the listings, since memory is freed most cheaply by the thread that
        // allocated it.
        std::vector<ReadyResults::node_type> spentNodes;
        std::vector<SharedListing> spentListings;
        std::unordered_set<std::string> reading;
        ReadyResults ready;
        // How many read-ahead results the caller holds in its stash, as the workers last learnt.
        std::size_t stashed = 0;
        // The folder the caller waits for, if any.
        std::string awaited;
        std::uint64_t generation = 0;
        bool includeHidden = false;
        bool stopping = false;
        std::size_t idleWorkers = 0;
        std::size_t runningWorkers = 0;
        // The workers for slow reads wait apart, and work only while many reads go to the disk.
        std::condition_variable_any slowReadWorkAvailable;
        std::size_t idleSlowReadWorkers = 0;
        unsigned diskReadShare = 0;
        bool readsAreSlow = false;
    };

    bool takeReadAhead(const std::string& path, Result& result, std::optional<WalkOrderQueue::Place>& place);
    bool takeFromStash(const std::string& path, Result& result);
    void handOverSpent();
    static void work(const std::shared_ptr<Shared>& shared, bool onlyForSlowReads);

    FolderReader& m_inner;
    std::shared_ptr<Shared> m_shared;

    // A walk takes a folder as it found it.
    KeptListings m_kept;

    // Read-ahead results the caller has moved out of the shared ones in one go, so that it takes
    // the shared lock once for many folders.
    ReadyResults m_stash;
    // Where awaitRead last found a folder in the stash, for the read of it that comes next; forgotten
    // whenever the stash changes.
    std::optional<ReadyResults::iterator> m_foundInStash;
    std::vector<ReadyResults::node_type> m_spentNodes;
    std::vector<SharedListing> m_spentListings;
    bool m_active = false;
    // The workers that read ahead whether or not reads go to the disk.
    const unsigned m_workerCount;
    std::vector<std::thread> m_workers;
};

/** How many threads to read ahead with, for the processors this process may run on. */
unsigned readAheadWorkers();

/**
 * How many more threads read ahead while reads wait for the disk: on a cold cache, more reads in
 * flight finish sooner, on any number of cores. Twelve took a cold search of a million files 12%
 * less time than four, on fifteen processors and on two; while the cache is warm they only sleep.
 */
constexpr unsigned readAheadWorkersForSlowReads = 12;

} // namespace engine
