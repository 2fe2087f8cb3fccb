#include "ReadAheadWorkers.h"

#include "KeptDescriptors.h"
#include "Processors.h"
#include "Tuning.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <system_error>
#include <utility>

namespace engine {

namespace {

// What one worker took from the queue in one trip through the lock, and what it made of it.
struct Trip {
    std::vector<std::shared_ptr<TakenFolder>> taken;
    std::uint64_t walk = 0;
    std::shared_ptr<const WalkRule> rule;
    // The subfolders of the folders read, and the folders read.
    WalkOrderQueue::Found found;
    ReadyResults arrived;
    bool sampled = false;
    bool waited = false;
    std::int64_t sampledNs = 0;
};

// What a worker keeps from one trip to the next.
struct WorkerStore {
    std::vector<ReadyResults::node_type> spareNodes;
    std::vector<SharedListing> doomed;
    unsigned readsSinceSample = 0;

    // Files the result of reading folder in results, in a node the walk gave back where there is one.
    void file(ReadyResults& results, const std::shared_ptr<TakenFolder>& folder, ReadAheadResult result)
    {
        result.folder = folder;
        if (spareNodes.empty()) {
            results.emplace(folder->folder.get(), std::move(result));
            return;
        }
        ReadyResults::node_type node = std::move(spareNodes.back());
        spareNodes.pop_back();
        node.key() = folder->folder.get();
        node.mapped() = std::move(result);
        results.insert(std::move(node));
    }
};

// Sleeps until there is work for this worker; false when the workers are to stop.
bool waitForWork(ReadAheadState& state, std::unique_lock<SpinningMutex>& lock, WorkerKind kind)
{
    const auto workToDo = [&] {
        return state.stopping || (kind == WorkerKind::Steady && state.letGoOfKept) ||
               (!state.queued.empty() && (state.roomAhead() || state.awaited != nullptr) &&
                state.worksNow(kind));
    };
    std::size_t& idle = kind == WorkerKind::Steady         ? state.idleWorkers
                        : kind == WorkerKind::ForSlowReads ? state.idleSlowReadWorkers
                                                           : state.idleLongReadWorkers;
    std::condition_variable_any& workAvailable = kind == WorkerKind::Steady ? state.workAvailable
                                                 : kind == WorkerKind::ForSlowReads
                                                     ? state.slowReadWorkAvailable
                                                     : state.longReadWorkAvailable;
    const std::size_t coming = kind == WorkerKind::Steady ? 1 : 0;
    ++idle;
    state.workersComingForWork -= coming;
    workAvailable.wait(lock, workToDo);
    state.workersComingForWork += coming;
    --idle;
    return !state.stopping;
}

// Takes the first queued folders: with many waiting, a few at a time, so that the lock is taken once
// for them all; the walk, which comes after them, seldom waits for the later ones. A folder still
// being read for an earlier walk is not read again: its read may be one that never returns.
void takeFolders(ReadAheadState& state, Trip& trip)
{
    const std::size_t count =
        std::clamp<std::size_t>(state.queued.size() / (2 * state.runningWorkers), 1, tuning::mostTakenAtOnce);
    for (std::size_t i = 0; i < count && !state.queued.empty(); ++i) {
        WalkOrderQueue::Waiting waiting = state.queued.takeFirst();
        if (state.beingReadAt(*waiting.folder) != nullptr) {
            state.queued.giveUp(waiting.place);
            continue;
        }
        auto folder = std::make_shared<TakenFolder>(waiting.place, std::move(waiting.folder), state.patience);
        state.beingRead.emplace(folder->folder.get(), folder);
        trip.taken.push_back(std::move(folder));
    }
    trip.walk = state.walk;
    trip.rule = state.rule;
}

// Reads a folder taken and files what came of it.
void readFolder(ReadAheadState& state, Trip& trip, WorkerStore& store,
                const std::shared_ptr<TakenFolder>& folder)
{
    TakenFolder& taken = *folder;
    ReadAheadResult result;
    // Whether reads wait is asked of one read in a few: the asking costs system calls.
    const bool sampledNow = ++store.readsSinceSample >= tuning::readsPerWaitSample;
    const long waitsBefore = sampledNow ? state.waits() : 0;
    const std::int64_t startedNs = sampledNow ? steadyNowNs() : 0;
    result.listing = state.reader.readFolder(taken.folder, result.error);
    if (sampledNow) {
        trip.sampled = true;
        trip.waited = trip.waited || state.waits() != waitsBefore;
        trip.sampledNs = std::max(trip.sampledNs, steadyNowNs() - startedNs);
    }
    auto entered = std::make_shared<WalkFolder>();
    entered->folder = taken.folder;
    if (result.listing) {
        entered->subfolders = subfoldersToRead(taken.folder, *result.listing, *trip.rule);
    }
    // A folder that could not be read gives up its place too.
    trip.found.add(taken.place, entered->subfolders);
    entered->sortSubfolders();
    result.entered = std::move(entered);
    store.file(trip.arrived, folder, std::move(result));
}

// Reads the folders taken, with the lock let go: everything that allocates is done here. A folder
// the walk took back, tired of waiting behind a read that does not answer, is the walk's to read;
// so is one this worker had no memory to read, and the walk's own read then tells of the lack.
void readFolders(ReadAheadState& state, Trip& trip, WorkerStore& store)
{
    // A folder read waits for the trip's later folders to be read before it is published: their
    // answers are its own too, so that the walk does not take it for one that does not answer while
    // a later one takes long. The scopes end in the reverse order of their making.
    std::array<std::optional<ReadProgressScope>, tuning::mostTakenAtOnce> answers;
    std::size_t reading = 0;
    for (const std::shared_ptr<TakenFolder>& taken : trip.taken) {
        if (!taken->claimFor(TakenFolder::Reader::Worker)) {
            continue;
        }
        answers.at(reading++).emplace(taken->progress, ReadProgressScope::Outer::AlsoNoted);
        try {
            readFolder(state, trip, store, taken);
        } catch (const std::bad_alloc&) {
            // Published with no result, the folder is read by the walk when it comes to it.
        }
    }
}

// Takes the folders of the trip off those being read, which leaves to the walk any not made ready;
// whether the walk waits for one of them. The lock is held.
bool letGoOfTaken(ReadAheadState& state, const Trip& trip)
{
    bool awaited = false;
    for (const std::shared_ptr<TakenFolder>& taken : trip.taken) {
        // The walk may wait for an earlier walk's folder by its path.
        const bool earlier = state.letGo(taken);
        awaited = awaited || earlier || taken->folder.get() == state.awaited;
    }
    return awaited;
}

// Makes what was read ready, and the subfolders found queued, unless the walk has ended since; takes
// what the walk gave back. The lock is held: this only links nodes in.
void publish(ReadAheadState& state, Trip& trip, WorkerStore& store)
{
    if (trip.sampled) {
        store.readsSinceSample = 0;
        state.noteRead(trip.waited, trip.sampledNs);
    }
    const bool awaited = letGoOfTaken(state, trip);
    // The places of an ended walk's folders went with its queue.
    if (trip.walk == state.walk) {
        state.schedule(trip.found);
        state.ready.merge(trip.arrived);
    }
    if (awaited) {
        state.resultReady.notify_one();
    }
    moveAllTo(state.spentNodes, store.spareNodes);
    moveAllTo(state.spentListings, store.doomed);
}

// Frees, with the lock let go, what the walk gave back, what an ended walk left, and the paths taken.
void freeWhatCameBack(Trip& trip, WorkerStore& store)
{
    store.doomed.clear();
    trip.arrived.clear();
    trip.found.clear();
    trip.taken.clear();
    trip.rule.reset();
    trip.sampled = false;
    trip.waited = false;
    trip.sampledNs = 0;
}

} // namespace

ReadAheadThreads ReadAheadThreads::forThisMachine()
{
    ReadAheadThreads threads;
    threads.steady = usableProcessors() >= tuning::processorsForMoreWorkers ? tuning::workersOnManyProcessors
                                                                            : tuning::workersOnFewProcessors;
    threads.forSlowReads = tuning::workersForSlowReads;
    threads.forLongReads = tuning::workersForLongReads;
    return threads;
}

long timesWaitedForAFileSystem()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_inblock + usage.ru_nvcsw;
}

ReadAheadWorkers::ReadAheadWorkers(FolderReader& reader, const ReadAheadThreads& threads)
    : m_state(std::make_shared<ReadAheadState>(reader, threads.steady, threads.waits))
{
    // Room for every worker this pool may start, so that a start that fails for memory fails alone.
    m_threads.reserve(std::size_t{threads.steady} + threads.forSlowReads + tuning::mostStandInWorkers);
    for (unsigned i = 0; i < threads.steady; ++i) {
        start(WorkerKind::Steady);
    }
    for (unsigned i = 0; i < threads.forSlowReads; ++i) {
        start(WorkerKind::ForSlowReads);
    }
    // Those for long reads start only once reads are long: most machines never need them.
    m_state->longReadWorkersToStart = threads.forLongReads;
}

void ReadAheadWorkers::standIn()
{
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->standIns >= tuning::mostStandInWorkers) {
            return;
        }
        ++m_state->standIns;
    }
    start(WorkerKind::Steady);
}

void ReadAheadWorkers::start(WorkerKind kind)
{
    {
        const std::lock_guard lock(m_state->mutex);
        ++m_state->runningWorkers;
    }
    try {
        m_threads.emplace_back(kind == WorkerKind::Steady ? "read-ahead" : "read-ahead-slow",
                               [state = m_state, kind] { work(state, kind); });
    } catch (const std::system_error&) {
        // No thread to be had: the others do the work.
        const std::lock_guard lock(m_state->mutex);
        --m_state->runningWorkers;
    } catch (const std::bad_alloc&) {
        const std::lock_guard lock(m_state->mutex);
        --m_state->runningWorkers;
    }
}

ReadAheadWorkers::~ReadAheadWorkers()
{
    ReadAheadState& state = *m_state;
    std::unique_lock lock(state.mutex);
    state.stopping = true;
    state.workAvailable.notify_all();
    state.slowReadWorkAvailable.notify_all();
    state.longReadWorkAvailable.notify_all();
    const bool allEnded =
        state.workerEnded.wait_for(lock, tuning::workerStopWait, [&] { return state.runningWorkers == 0; });
    lock.unlock();
    for (EngineThread& thread : m_threads) {
        if (allEnded) {
            thread.join();
        } else {
            thread.detach();
        }
    }
}

void ReadAheadWorkers::work(const std::shared_ptr<ReadAheadState>& shared, WorkerKind kind)
{
    ReadAheadState& state = *shared;
    WorkerStore store;
    Trip trip;
    // The folders read ahead are kept open for their subfolders, until the walk has ended.
    const KeepingDescriptors keeping;
    const std::size_t coming = kind == WorkerKind::Steady ? 1 : 0;
    std::unique_lock lock(state.mutex);
    state.workersComingForWork += coming;
    while (waitForWork(state, lock, kind)) {
        if (state.letGoOfKept) {
            state.letGoOfKept = false;
            lock.unlock();
            state.reader.letGoOfKept();
            lock.lock();
            continue;
        }
        try {
            takeFolders(state, trip);
            // One stuck in a read that never returns does not come back for the folder the walk waits for.
            state.workersComingForWork -= coming;
            lock.unlock();
            readFolders(state, trip, store);
            lock.lock();
            state.workersComingForWork += coming;
            publish(state, trip, store);
        } catch (const std::bad_alloc&) {
            // What was not made ready is the walk's to read; a worker that cannot allocate goes on
            // with the next trip, when memory may have come free.
            if (!lock.owns_lock()) {
                lock.lock();
                state.workersComingForWork += coming;
            }
            if (letGoOfTaken(state, trip)) {
                state.resultReady.notify_one();
            }
        }
        const unsigned longReadWorkers =
            state.readsAreLong ? std::exchange(state.longReadWorkersToStart, 0) : 0;
        lock.unlock();
        startLongReadWorkers(shared, longReadWorkers);
        freeWhatCameBack(trip, store);
        lock.lock();
    }
    state.workersComingForWork -= coming;
    --state.runningWorkers;
    state.workerEnded.notify_all();
}

void ReadAheadWorkers::startLongReadWorkers(const std::shared_ptr<ReadAheadState>& shared, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        {
            const std::lock_guard lock(shared->mutex);
            ++shared->runningWorkers;
        }
        try {
            // Started by a worker, they are detached: the pool's end waits for them as for the rest.
            EngineThread("read-ahead-long", [shared] { work(shared, WorkerKind::ForLongReads); }).detach();
        } catch (const std::system_error&) {
            const std::lock_guard lock(shared->mutex);
            --shared->runningWorkers;
            return;
        } catch (const std::bad_alloc&) {
            const std::lock_guard lock(shared->mutex);
            --shared->runningWorkers;
            return;
        }
    }
}

} // namespace engine
