#pragma once

#include "FolderReader.h"
#include "ReadAheadThreads.h"
#include "ReadProgress.h"
#include "SpinningMutex.h"
#include "Tuning.h"
#include "WalkFolder.h"
#include "WalkOrder.h"
#include "WalkOrderQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

/** Which reads a worker reads: all, or only while they wait for their file system, or only while each takes
 * long. */
enum class WorkerKind { Steady, ForSlowReads, ForLongReads };

struct TakenFolder;

/** A folder read ahead: its listing, or why it could not be read. */
struct ReadAheadResult {
    SharedListing listing;
    ReadError error;
    /** The folder as it was taken, which holds the path the result is filed under. */
    std::shared_ptr<const TakenFolder> folder;
    /** The folder with the subfolders queued below it, for the walk to find them by their names. */
    SharedWalkFolder entered;
};
// Keyed by the folders' paths, which their results' folders hold; a result given back keeps its
// folder until a worker reuses its node.
using ReadyResults = std::unordered_map<const FolderPath*, ReadAheadResult>;

/**
 * A folder a worker has taken to read, shared by that worker and the walk: the walk may find the read
 * stuck, or take back a folder whose read has not begun because it waits behind one that is.
 */
struct TakenFolder {
    /** Who reads the folder: no one yet, the worker that took it, or the walk, which took it back. */
    enum class Reader { NoOneYet, Worker, Walk };

    TakenFolder(WalkOrderQueue::Place at, FolderPath::Shared taken, std::chrono::nanoseconds patience)
        : progress(patience)
        , place(at)
        , folder(std::move(taken))
    {
    }

    /** Gives the read to claimant unless someone has it already; whether claimant has it now. */
    bool claimFor(Reader claimant)
    {
        Reader noOne = Reader::NoOneYet;
        return reader.compare_exchange_strong(noOne, claimant) || noOne == claimant;
    }
    bool readByWorker() const { return reader.load() == Reader::Worker; }

    std::atomic<Reader> reader{Reader::NoOneYet};
    ReadProgress progress;
    /** Where the folder stood in the queue of its walk, which its subfolders take. */
    const WalkOrderQueue::Place place;
    const FolderPath::Shared folder;
    /** Whether a worker was started to stand in for the one stuck in this read; under the state's mutex. */
    bool stoodIn = false;
};
// Keyed by the folders' paths, each kept alive by its entry's folder.
using BeingRead = std::unordered_map<const FolderPath*, std::shared_ptr<TakenFolder>>;

/**
 * What the walk's thread and the read-ahead workers share; every field is guarded by mutex. The
 * workers hold it as well as their pool does, so that one stuck in a read that never returns (a
 * hung network mount) can be left behind when the pool goes, without its return touching freed
 * memory. ReadAhead.h tells how a folder goes from one field to the next.
 */
struct ReadAheadState {
    ReadAheadState(FolderReader& folderReader, unsigned steadyWorkerCount, WaitCount waitCount)
        : reader(folderReader)
        , steadyWorkers(steadyWorkerCount)
        , waits(waitCount)
    {
    }

    /** Folders ahead of the walk: being read, ready, or in the walk's stash. */
    std::size_t aheadCount() const { return ready.size() + beingRead.size() + stashed; }
    /**
     * Whether the first queued folder may be read ahead now. A folder ahead holds its path as its name
     * below its parent's, so a deep one costs no more than another.
     */
    bool roomAhead() const { return aheadCount() < tuning::mostAhead; }
    /** Queues the folders found, and wakes as many sleeping workers as they need. */
    void schedule(WalkOrderQueue::Found& found);
    /** Wakes as many sleeping workers as the folders queued need, now that the walk has made room ahead. */
    void wakeForRoom();
    /** Takes in whether a worker's read had to wait for its file system, and how long it took. */
    void noteRead(bool waited, std::int64_t tookNs);
    /** Wakes sleeping steady workers for folders newly queued or newly within reach. */
    void wakeSteadyWorkersFor(std::size_t folders);
    /** Whether a worker of kind has work while reads are as they are now. */
    bool worksNow(WorkerKind kind) const
    {
        return kind == WorkerKind::Steady || (kind == WorkerKind::ForSlowReads ? readsAreSlow : readsAreLong);
    }
    /** Whether a worker reads the folder at path and its file system has not answered for the patience. */
    bool unanswered(const std::string& path) const;
    /**
     * The taken folder folder is, or one of an earlier walk at the same path (whose read may never
     * return); null when neither is being read.
     */
    TakenFolder* beingReadAt(const FolderPath& folder) const;
    /** Takes taken off the folders being read, if it is still there; whether it was an earlier walk's. */
    bool letGo(const std::shared_ptr<TakenFolder>& taken);

    FolderReader& reader;
    /** How many workers read whether or not reads wait for their file system. */
    const unsigned steadyWorkers;
    const WaitCount waits;

    SpinningMutex mutex;
    std::condition_variable_any workAvailable;
    std::condition_variable_any slowReadWorkAvailable;
    std::condition_variable_any longReadWorkAvailable;
    std::condition_variable_any resultReady;
    std::condition_variable_any workerEnded;

    /** The walk under way (0: none), and which folders it enters. */
    std::uint64_t walk = 0;
    std::shared_ptr<const WalkRule> rule;
    /** How long a read may go without an answer before its folder counts as one that does not answer. */
    std::chrono::nanoseconds patience = tuning::patience;

    WalkOrderQueue queued;
    /** This walk's folders taken by workers and not yet published. */
    BeingRead beingRead;
    /**
     * Earlier walks' folders still being read, a few but for reads that do not return: told apart
     * from this walk's by their paths, which few of them share.
     */
    std::vector<std::shared_ptr<TakenFolder>> earlierReads;
    ReadyResults ready;
    /** How many ready folders the walk holds in its stash, as the workers last learnt. */
    std::size_t stashed = 0;
    /** The folder the walk waits for, if any: a worker takes work for it even past the limit. */
    const FolderPath* awaited = nullptr;
    /**
     * What the walk is done with, handed over in bulk: the workers reuse the result nodes and free
     * the listings, since memory is freed most cheaply by the thread that allocated it.
     */
    std::vector<ReadyResults::node_type> spentNodes;
    std::vector<SharedListing> spentListings;

    /** Whether a walk has ended since the workers last let go of what the reader keeps for walks. */
    bool letGoOfKept = false;
    bool stopping = false;
    std::size_t runningWorkers = 0;
    std::size_t idleWorkers = 0;
    /**
     * Steady workers awake and not in a read: each of them looks at the queue before it sleeps again,
     * so a folder the walk waits for needs no worker woken while there is one.
     */
    std::size_t workersComingForWork = 0;
    std::size_t idleSlowReadWorkers = 0;
    std::size_t idleLongReadWorkers = 0;
    /** Workers for long reads still to be started, the first time reads are long. */
    unsigned longReadWorkersToStart = 0;
    /** Workers started to stand in for workers stuck in a read. */
    unsigned standIns = 0;
    /** Of the last few sampled reads, how many waited for their file system, in sixteenths. */
    unsigned waitShare = 0;
    bool readsAreSlow = false;
    /** How long the last few sampled reads took, weighed as waitShare is. */
    std::int64_t readNs = 0;
    bool readsAreLong = false;
};

/** The subfolders of folder, as listed, that rule lets a walk enter, in the listing's order. */
std::vector<FolderPath::Shared> subfoldersToRead(const FolderPath::Shared& folder,
                                                 const FolderListing& listing, const WalkRule& rule);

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
