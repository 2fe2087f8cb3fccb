#pragma once

#include "FolderReader.h"
#include "ReadAheadThreads.h"
#include "SpinningMutex.h"
#include "WalkOrder.h"
#include "WalkOrderQueue.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

/** A folder read ahead: its listing, or why it could not be read. */
struct ReadAheadResult {
    SharedListing listing;
    ReadError error;
};
using ReadyResults = std::unordered_map<std::string, ReadAheadResult>;

/**
 * What the walk's thread and the read-ahead workers share; every field is guarded by mutex. The
 * workers hold it as well as their pool does, so that one stuck in a read that never returns (a
 * hung network mount) can be left behind when the pool goes, without its return touching freed
 * memory. ReadAhead.h tells how a folder goes from one field to the next.
 */
struct ReadAheadState {
    ReadAheadState(FolderReader& folderReader, unsigned steadyWorkerCount, DiskReadCount diskReadCount)
        : reader(folderReader)
        , steadyWorkers(steadyWorkerCount)
        , diskReads(diskReadCount)
    {
    }

    /** Folders ahead of the walk: being read, ready, or in the walk's stash. */
    std::size_t aheadCount() const { return ready.size() + beingRead.size() + stashed; }
    /** Queues the folders found, and wakes as many sleeping workers as they need. */
    void schedule(WalkOrderQueue& found);
    /** Takes in whether a worker's read had to wait for the disk. */
    void noteRead(bool wentToDisk);

    FolderReader& reader;
    /** How many workers read whether or not reads go to the disk. */
    const unsigned steadyWorkers;
    const DiskReadCount diskReads;

    SpinningMutex mutex;
    std::condition_variable_any workAvailable;
    std::condition_variable_any slowReadWorkAvailable;
    std::condition_variable_any resultReady;
    std::condition_variable_any workerEnded;

    /** The walk under way (0: none), and which folders it enters. */
    std::uint64_t walk = 0;
    std::shared_ptr<const WalkRule> rule;

    WalkOrderQueue queued;
    std::unordered_set<std::string> beingRead;
    ReadyResults ready;
    /** How many ready folders the walk holds in its stash, as the workers last learnt. */
    std::size_t stashed = 0;
    /** The folder the walk waits for, if any: a worker takes work for it even past the limit. */
    std::string awaited;
    /**
     * What the walk is done with, handed over in bulk: the workers reuse the result nodes and free
     * the listings, since memory is freed most cheaply by the thread that allocated it.
     */
    std::vector<ReadyResults::node_type> spentNodes;
    std::vector<SharedListing> spentListings;

    bool stopping = false;
    std::size_t runningWorkers = 0;
    std::size_t idleWorkers = 0;
    std::size_t idleSlowReadWorkers = 0;
    /** Of the last few sampled reads, how many went to the disk, in sixteenths. */
    unsigned diskReadShare = 0;
    bool readsAreSlow = false;
};

/** The full paths of the subfolders of folder, as listed, that rule lets a walk enter, in the listing's
 * order. */
std::vector<std::string> subfoldersToRead(const std::string& folder, const FolderListing& listing,
                                          const WalkRule& rule);

/** Moves every item of from to the end of to, in one step when to is empty. */
template <typename Item> void moveAllTo(std::vector<Item>& from, std::vector<Item>& to)
{
    if (to.empty()) {
        to.swap(from);
    } else {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        from.clear();
    }
}

} // namespace engine
