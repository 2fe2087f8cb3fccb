#pragma once

#include "FolderReader.h"
#include "PathHash.h"
#include "ReadAheadThreads.h"
#include "ReadProgress.h"
#include "SpinningMutex.h"
#include "Tuning.h"
#include "WalkOrder.h"
#include "WalkOrderQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
};
// Keyed by views of the paths the results' folders hold, so that a deep path is not copied again to
// file its result; a result given back keeps its folder until a worker reuses its node.
using ReadyResults = std::unordered_map<std::string_view, ReadAheadResult, PathHash, PathEqual>;

/**
 * A folder a worker has taken to read, shared by that worker and the walk: the walk may find the read
 * stuck, or take back a folder whose read has not begun because it waits behind one that is.
 */
struct TakenFolder {
    /** Who reads the folder: no one yet, the worker that took it, or the walk, which took it back. */
    enum class Reader { NoOneYet, Worker, Walk };

    TakenFolder(WalkOrderQueue::Place at, std::string folderPath, std::chrono::nanoseconds patience)
        : progress(patience)
        , place(std::move(at))
        , path(std::move(folderPath))
    {
    }

    /** Gives the read to by unless someone has it already; whether by has it now. */
    bool claimFor(Reader by)
    {
        Reader noOne = Reader::NoOneYet;
        return reader.compare_exchange_strong(noOne, by) || noOne == by;
    }
    bool readByWorker() const { return reader.load() == Reader::Worker; }

    std::atomic<Reader> reader{Reader::NoOneYet};
    ReadProgress progress;
    const WalkOrderQueue::Place place;
    /** The folder's path, which its entry among those being read views rather than copies. */
    const std::string path;
    /** Whether a worker was started to stand in for the one stuck in this read; under the state's mutex. */
    bool stoodIn = false;
};
// Keyed by views of the folders' own paths, each kept alive by its entry's folder.
using BeingRead = std::unordered_map<std::string_view, std::shared_ptr<TakenFolder>, PathHash, PathEqual>;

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
     * Whether the first queued folder, which must be there, may be read ahead now. The paths ahead are
     * weighed by its path rather than added up: down a deep chain, where paths grow long, the folders
     * ahead are above it and their paths shorter.
     */
    bool roomAhead() const
    {
        const std::size_t ahead = aheadCount();
        return ahead < tuning::mostAhead &&
               (ahead + 1) * queued.firstPathLength() <= tuning::mostAheadPathBytes;
    }
    /** Queues the folders found, and wakes as many sleeping workers as they need. */
    void schedule(WalkOrderQueue& found);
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
    /** Folders taken by workers and not yet published, this walk's or, when a read is stuck, an earlier
     * one's. */
    BeingRead beingRead;
    ReadyResults ready;
    /** How many ready folders the walk holds in its stash, as the workers last learnt. */
    std::size_t stashed = 0;
    /**
     * The folder the walk waits for, if any: a worker takes work for it even past the limit. A view of
     * the walk's own path, which stays as it is while the walk waits.
     */
    std::string_view awaited;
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
