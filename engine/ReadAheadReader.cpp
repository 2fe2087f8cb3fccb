#include "ReadAheadReader.h"

#include "PathSyntax.h"
#include "Processors.h"
#include "UnchangedFolder.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <sys/resource.h>

namespace engine {

unsigned readAheadWorkers()
{
    // Measured on a million-file tree and on 60,000 small folders: on two processors four workers
    // beat one, two, three or six; six gain a little only on many processors.
    constexpr unsigned processorsForMoreWorkers = 9;
    return usableProcessors() >= processorsForMoreWorkers ? 6 : 4;
}

namespace {

// The most folders a worker takes from the queue at once.
constexpr std::size_t mostTakenAtOnce = 4;

// Moves every item of from to the end of to, in one step when to is empty.
template <typename Item> void moveAllTo(std::vector<Item>& from, std::vector<Item>& to)
{
    if (to.empty()) {
        to.swap(from);
    } else {
        std::move(from.begin(), from.end(), std::back_inserter(to));
        from.clear();
    }
}

// How long the reader's end waits for its workers to stop before it leaves the stuck ones behind.
constexpr std::chrono::milliseconds workerStopWait(300);

} // namespace

long ReadAheadReader::blocksReadFromDisk()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_inblock;
}

ReadAheadReader::ReadAheadReader(FolderReader& inner, unsigned workers, std::vector<std::string> neverEnter,
                                 unsigned workersForSlowReads, DiskReadCount diskReads)
    : m_inner(inner)
    , m_shared(std::make_shared<Shared>(inner, std::move(neverEnter), diskReads))
    , m_workerCount(workers)
{
    m_shared->runningWorkers = workers + workersForSlowReads;
    for (unsigned i = 0; i < workers + workersForSlowReads; ++i) {
        m_workers.emplace_back(
            [shared = m_shared, onlyForSlowReads = i >= workers] { work(shared, onlyForSlowReads); });
    }
}

ReadAheadReader::~ReadAheadReader()
{
    Shared& shared = *m_shared;
    std::unique_lock lock(shared.mutex);
    shared.stopping = true;
    shared.workAvailable.notify_all();
    shared.slowReadWorkAvailable.notify_all();
    const bool allEnded =
        shared.workerEnded.wait_for(lock, workerStopWait, [&] { return shared.runningWorkers == 0; });
    lock.unlock();
    for (std::thread& worker : m_workers) {
        if (allEnded) {
            worker.join();
        } else {
            worker.detach();
        }
    }
}

SharedListing ReadAheadReader::read(const std::string& path, ReadError& error)
{
    Shared& shared = *m_shared;
    if (const KeptListings::Kept* kept = m_kept.find(path)) {
        // Only this thread changes m_active and the generation, so it may read them unlocked.
        if ((m_active && kept->generation == shared.generation) ||
            unchangedSinceRead(m_inner, path, kept->listing->stamp, kept->listing->readNs)) {
            return kept->listing;
        }
        m_kept.forgetLast();
    }

    Result result;
    std::optional<WalkOrderQueue::Place> place;
    const bool readAhead = takeReadAhead(path, result, place);
    if (!readAhead) {
        result.listing = m_inner.read(path, result.error);
    }
    if (!result.listing) {
        error = result.error;
        return nullptr;
    }
    m_kept.keep(path, result.listing, m_active ? shared.generation : 0);
    if (place) {
        // What the workers read, they schedule themselves; a folder read here is scheduled here.
        std::unique_lock lock(shared.mutex);
        const bool includeHidden = shared.includeHidden;
        const std::uint64_t generation = shared.generation;
        lock.unlock();
        std::vector<std::string> subfolders = shared.subfoldersToRead(path, *result.listing, includeHidden);
        WalkOrderQueue found;
        found.add(*place, subfolders);
        lock.lock();
        if (generation == shared.generation) {
            shared.schedule(found);
        }
    }
    return result.listing;
}

std::optional<FolderStamp> ReadAheadReader::stamp(const std::string& path)
{
    return m_inner.stamp(path);
}

void ReadAheadReader::readAhead(const std::string& folder, bool includeHidden)
{
    Shared& shared = *m_shared;
    // What the last walk gave back is freed now: idle workers would keep it until the next walk.
    std::vector<ReadyResults::node_type> spentNodes;
    std::vector<SharedListing> spentListings;
    {
        const std::lock_guard lock(shared.mutex);
        ++shared.generation;
        shared.toRead.clear();
        shared.ready.clear();
        shared.stashed = 0;
        shared.includeHidden = includeHidden;
        spentNodes.swap(shared.spentNodes);
        spentListings.swap(shared.spentListings);
    }
    m_spentNodes.clear();
    m_spentListings.clear();
    m_stash.clear();
    m_foundInStash.reset();
    m_active = false;
    if (folder.empty()) {
        return;
    }
    // The walk takes its start folder as it is now: read anew unless it is unchanged.
    ReadError error;
    const SharedListing start = read(folder, error);
    const std::lock_guard lock(shared.mutex);
    m_active = true;
    if (start) {
        m_kept.setLastGeneration(shared.generation);
        std::vector<std::string> subfolders = shared.subfoldersToRead(folder, *start, includeHidden);
        WalkOrderQueue found;
        found.add(WalkOrderQueue::Place(), subfolders);
        shared.schedule(found);
    }
}

bool ReadAheadReader::awaitRead(const std::string& path, std::chrono::milliseconds most)
{
    if (const auto found = m_stash.find(path); found != m_stash.end()) {
        m_foundInStash = found;
        return true;
    }
    Shared& shared = *m_shared;
    std::unique_lock lock(shared.mutex);
    // With no worker that is sure to take it, a queued folder is the caller's to read.
    const auto pending = [&] {
        return shared.reading.count(path) != 0 || (m_workerCount > 0 && shared.toRead.contains(path));
    };
    if (!m_active || !pending()) {
        return true;
    }
    // A worker takes it even past the read-ahead limit, and says when it is read.
    shared.awaited = path;
    shared.workAvailable.notify_one();
    const bool read = shared.resultReady.wait_for(lock, most, [&] { return !pending(); });
    shared.awaited.clear();
    return read;
}

bool ReadAheadReader::takeFromStash(const std::string& path, Result& result)
{
    const auto stashed =
        m_foundInStash && (*m_foundInStash)->first == path ? *m_foundInStash : m_stash.find(path);
    m_foundInStash.reset();
    if (stashed == m_stash.end()) {
        return false;
    }
    result = std::move(stashed->second);
    m_spentNodes.push_back(m_stash.extract(stashed));
    // Once half the stash is gone, the workers learn of the room and fill it while the rest lasts.
    Shared& shared = *m_shared;
    if (m_stash.size() == shared.stashed / 2) {
        const std::lock_guard lock(shared.mutex);
        shared.stashed = m_stash.size();
        handOverSpent();
        shared.workAvailable.notify_all();
    }
    return true;
}

void ReadAheadReader::recycle(SharedListing listing)
{
    if (m_active && listing) {
        m_spentListings.push_back(std::move(listing));
    }
}

void ReadAheadReader::handOverSpent()
{
    moveAllTo(m_spentNodes, m_shared->spentNodes);
    moveAllTo(m_spentListings, m_shared->spentListings);
}

bool ReadAheadReader::takeReadAhead(const std::string& path, Result& result,
                                    std::optional<WalkOrderQueue::Place>& place)
{
    if (takeFromStash(path, result)) {
        return true;
    }
    Shared& shared = *m_shared;
    std::unique_lock lock(shared.mutex);
    if (!m_active) {
        return false;
    }
    if (shared.reading.count(path) != 0) {
        shared.awaited = path;
        shared.resultReady.wait(lock, [&] { return shared.reading.count(path) == 0; });
        shared.awaited.clear();
    }
    // Everything read ahead so far moves to the stash at once; the lock is held only to take it.
    ReadyResults arrived;
    arrived.swap(shared.ready);
    shared.stashed = m_stash.size() + arrived.size();
    handOverSpent();
    shared.workAvailable.notify_all();
    const auto found = arrived.find(path);
    const bool readAhead = found != arrived.end();
    if (readAhead) {
        result = std::move(found->second);
        m_spentNodes.push_back(arrived.extract(found));
        --shared.stashed;
    } else {
        // The walk got here first: the folder is read by the caller, and taken off the queue.
        place = shared.toRead.remove(path);
    }
    lock.unlock();
    m_foundInStash.reset();
    if (m_stash.empty()) {
        m_stash.swap(arrived);
    } else {
        m_stash.merge(arrived);
    }
    return readAhead;
}

std::vector<std::string> ReadAheadReader::Shared::subfoldersToRead(const std::string& folder,
                                                                   const FolderListing& listing,
                                                                   bool withHidden) const
{
    std::vector<std::string> paths;
    for (const FolderEntry& entry : listing.entries) {
        const std::string_view name = listing.nameOf(entry);
        if (entry.kind != EntryKind::Folder || (!withHidden && name.front() == '.')) {
            continue;
        }
        std::string path = childPath(folder, name);
        if (std::find(neverEnter.begin(), neverEnter.end(), path) == neverEnter.end()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

void ReadAheadReader::Shared::schedule(WalkOrderQueue& found)
{
    const std::size_t count = found.size();
    toRead.merge(found);
    // A wake-up costs the waker a system call, so only sleeping workers are woken.
    for (std::size_t i = 0; i < std::min<std::size_t>(count, idleWorkers); ++i) {
        workAvailable.notify_one();
    }
    if (readsAreSlow) {
        for (std::size_t i = 0; i < std::min<std::size_t>(count, idleSlowReadWorkers); ++i) {
            slowReadWorkAvailable.notify_one();
        }
    }
}

void ReadAheadReader::Shared::noteRead(bool wentToDisk)
{
    // Of the last few reads, how many went to the disk, in sixteenths: one such read calls no one
    // in, and a warm cache sends them away again.
    constexpr unsigned weightOfThePast = 7;
    constexpr unsigned whole = 16;
    diskReadShare = (diskReadShare * weightOfThePast + (wentToDisk ? whole : 0)) / (weightOfThePast + 1);
    const bool slow = diskReadShare >= whole / 4;
    if (slow && !readsAreSlow) {
        slowReadWorkAvailable.notify_all();
    }
    readsAreSlow = slow;
}

void ReadAheadReader::work(const std::shared_ptr<Shared>& sharedState, bool onlyForSlowReads)
{
    Shared& shared = *sharedState;
    constexpr unsigned readsPerSample = 4;
    unsigned readsSinceSample = 0;
    std::vector<ReadyResults::node_type> spareNodes;
    std::vector<SharedListing> doomed;
    std::unique_lock lock(shared.mutex);
    for (;;) {
        const auto workToDo = [&] {
            return shared.stopping ||
                   (!shared.toRead.empty() && (shared.aheadCount() < mostAhead || !shared.awaited.empty()) &&
                    (!onlyForSlowReads || shared.readsAreSlow));
        };
        std::size_t& idle = onlyForSlowReads ? shared.idleSlowReadWorkers : shared.idleWorkers;
        ++idle;
        (onlyForSlowReads ? shared.slowReadWorkAvailable : shared.workAvailable).wait(lock, workToDo);
        --idle;
        if (shared.stopping) {
            --shared.runningWorkers;
            shared.workerEnded.notify_all();
            return;
        }
        // With many folders waiting, a worker takes a few at a time, so that it takes the lock
        // once for them all; the walk, which comes after them, seldom waits for the later ones.
        const std::size_t batch =
            std::clamp<std::size_t>(shared.toRead.size() / (2 * shared.runningWorkers), 1, mostTakenAtOnce);
        std::vector<WalkOrderQueue::Waiting> taken;
        for (std::size_t i = 0; i < batch; ++i) {
            taken.push_back(shared.toRead.takeFirst());
            shared.reading.insert(taken.back().path);
        }
        const std::uint64_t generation = shared.generation;
        const bool includeHidden = shared.includeHidden;
        lock.unlock();

        // Everything that allocates is done before the lock is taken again, where it is only linked in.
        WalkOrderQueue found;
        ReadyResults arrived;
        bool anyWentToDisk = false;
        bool sampled = false;
        for (WalkOrderQueue::Waiting& waiting : taken) {
            Result result;
            // Whether reads go to the disk is asked of one read in a few: the asking costs system calls.
            const bool sampledNow = ++readsSinceSample >= readsPerSample;
            const long blocksBefore = sampledNow ? shared.diskReads() : 0;
            result.listing = shared.inner.read(waiting.path, result.error);
            if (sampledNow) {
                sampled = true;
                anyWentToDisk = anyWentToDisk || shared.diskReads() != blocksBefore;
            }
            if (result.listing) {
                std::vector<std::string> subfolders =
                    shared.subfoldersToRead(waiting.path, *result.listing, includeHidden);
                found.add(waiting.place, subfolders);
            }
            if (spareNodes.empty()) {
                arrived.emplace(waiting.path, std::move(result));
            } else {
                ReadyResults::node_type node = std::move(spareNodes.back());
                spareNodes.pop_back();
                // Into the room the node's last path had, which most paths fit.
                node.key().assign(waiting.path);
                node.mapped() = std::move(result);
                arrived.insert(std::move(node));
            }
        }

        lock.lock();
        if (sampled) {
            readsSinceSample = 0;
            shared.noteRead(anyWentToDisk);
        }
        bool awaited = false;
        for (const WalkOrderQueue::Waiting& waiting : taken) {
            shared.reading.erase(waiting.path);
            awaited = awaited || waiting.path == shared.awaited;
        }
        if (generation == shared.generation) {
            shared.schedule(found);
            shared.ready.merge(arrived);
        }
        if (awaited) {
            shared.resultReady.notify_one();
        }
        moveAllTo(shared.spentNodes, spareNodes);
        moveAllTo(shared.spentListings, doomed);
        // What the walk gave back, what a new walk made stale and the paths taken are freed with
        // the lock let go.
        lock.unlock();
        doomed.clear();
        arrived.clear();
        found.clear();
        taken.clear();
        lock.lock();
    }
}

} // namespace engine
