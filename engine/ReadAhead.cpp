#include "ReadAhead.h"

#include "PathSyntax.h"
#include "ReadAheadWorkers.h"
#include "WaitingForAnswer.h"

#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace engine {

namespace {

// Moves the listing or error of a ready result out; its folder, which holds the path its node is
// keyed by, stays with the node until a worker frees or reuses it.
void takeOut(ReadAheadResult& ready, ReadAheadResult& result)
{
    result.listing = std::move(ready.listing);
    result.error = std::move(ready.error);
    result.entered = std::move(ready.entered);
}

} // namespace

ReadAhead::ReadAhead(ListingSource& source, const std::string& start, WalkRule rule)
    : m_source(source)
    , m_state(source.m_workers ? &source.m_workers->state() : nullptr)
    , m_rule(std::make_shared<const WalkRule>(std::move(rule)))
{
    if (m_source.m_walk != nullptr) {
        throw std::logic_error("A walk began while another was under way: " + start);
    }
    ReadError error;
    const SharedListing startListing = m_source.read(start, error);
    m_number = ++m_source.m_walks;
    WalkOrderQueue::Found found;
    if (startListing) {
        SharedWalkFolder folder;
        if (m_state != nullptr) {
            folder = queueSubfolders(FolderPath::at(start, FolderSkips::startState), std::nullopt,
                                     *startListing, found);
        }
        m_source.m_kept.markLastAsOf(m_number, std::move(folder));
    }
    if (m_state != nullptr) {
        const std::lock_guard lock(m_state->mutex);
        // What earlier walks still read is told apart from this one's folders by path.
        for (auto& [folder, taken] : m_state->beingRead) {
            m_state->earlierReads.push_back(std::move(taken));
        }
        m_state->beingRead.clear();
        m_state->walk = m_number;
        m_state->rule = m_rule;
        // What the last walk kept open serves this one, which lets go of it when it ends.
        m_state->letGoOfKept = false;
        m_state->patience = m_source.m_calls.patience();
        m_state->schedule(found);
    }
    // Last, so that a start that throws leaves no walk under way.
    m_source.m_walk = this;
}

ReadAhead::~ReadAhead()
{
    m_source.m_walk = nullptr;
    if (m_state == nullptr) {
        return;
    }
    // What the walk leaves behind is freed here, with the lock let go; idle workers would keep what
    // it gave back until the next walk.
    WalkOrderQueue queued;
    ReadyResults ready;
    std::vector<ReadyResults::node_type> spentNodes;
    std::vector<SharedListing> spentListings;
    const std::lock_guard lock(m_state->mutex);
    m_state->walk = 0;
    m_state->rule.reset();
    m_state->letGoOfKept = true;
    m_state->workAvailable.notify_one();
    m_state->stashed = 0;
    queued.swap(m_state->queued);
    ready.swap(m_state->ready);
    spentNodes.swap(m_state->spentNodes);
    spentListings.swap(m_state->spentListings);
}

ReadAheadWait ReadAhead::awaitRead(const std::string& path, std::chrono::milliseconds longest,
                                   KnownStart known)
{
    if (m_state == nullptr) {
        return ReadAheadWait::Ready;
    }
    const KeptListings& kept = m_source.m_kept;
    const std::size_t sameStart = known.mark == kept.deepestMark() ? known.sameStart : 0;
    const FolderPath::Shared folder = folderAt(path, kept.deepestFolderWithin(path, sameStart));
    if (const auto found = m_stash.find(folder.get()); found != m_stash.end()) {
        m_foundInStash = found;
        return ReadAheadWait::Ready;
    }
    ReadAheadState& state = *m_state;
    bool standInNeeded = false;
    std::unique_lock lock(state.mutex);
    std::optional<ReadAheadWait> now = standing(*folder, standInNeeded);
    if (!now) {
        state.awaited = folder.get();
        // A folder being read needs no worker woken, nor one queued while a worker awake will take it.
        if (state.workersComingForWork == 0 && state.queued.contains(folder.get())) {
            state.workAvailable.notify_one();
        }
        state.resultReady.wait_for(lock, longest, [&] {
            now = standing(*folder, standInNeeded);
            return now.has_value();
        });
        state.awaited = nullptr;
    }
    lock.unlock();
    if (standInNeeded) {
        m_source.m_workers->standIn();
    }
    return now.value_or(ReadAheadWait::Pending);
}

FolderPath::Shared ReadAhead::folderAt(std::string_view path, const KeptListings::KeptFolder& from) const
{
    if (from.folder == nullptr) {
        return FolderPath::at(path);
    }
    FolderPath::Shared folder = from.folder->folder;
    // Mostly one name follows: that of a subfolder the walk queued.
    const WalkFolder* queuedBelow = from.folder;
    std::size_t at = from.pathLength;
    while (at < path.size()) {
        // A name follows its folder's path after a "/", but for the root's, which ends with one.
        const std::size_t nameStart = isRoot(path.substr(0, at)) ? at : at + 1;
        const std::size_t nameEnd = std::min(path.find('/', nameStart), path.size());
        const std::string_view name = path.substr(nameStart, nameEnd - nameStart);
        FolderPath::Shared queued = queuedBelow != nullptr ? queuedBelow->subfolder(name) : nullptr;
        folder = queued ? std::move(queued) : FolderPath::below(std::move(folder), name);
        queuedBelow = nullptr;
        at = nameEnd;
    }
    return folder;
}

std::optional<ReadAheadWait> ReadAhead::standing(const FolderPath& folder, bool& standInNeeded)
{
    ReadAheadState& state = *m_state;
    if (TakenFolder* reading = state.beingReadAt(folder)) {
        if (reading->readByWorker() && reading->progress.silentFor(state.patience)) {
            standInNeeded = standInNeeded || !reading->stoodIn;
            reading->stoodIn = true;
            return ReadAheadWait::Unanswered;
        }
        if (takeBack(*reading)) {
            return ReadAheadWait::Ready;
        }
        return std::nullopt;
    }
    // With no worker that is sure to take it, a queued folder is the walk's to read.
    if (state.steadyWorkers > 0 && state.queued.contains(&folder)) {
        return std::nullopt;
    }
    return ReadAheadWait::Ready;
}

bool ReadAhead::takeBack(TakenFolder& taken)
{
    // Not begun a while after it was taken: its worker is held up by another read.
    if (taken.readByWorker() || !taken.progress.silentFor(tuning::takeBackAfter) ||
        !taken.claimFor(TakenFolder::Reader::Walk)) {
        return false;
    }
    ReadAheadState& state = *m_state;
    if (const auto reading = state.beingRead.find(taken.folder.get());
        reading != state.beingRead.end() && reading->second.get() == &taken) {
        m_takenBack.emplace(taken.folder.get(), TakenBack{taken.folder, taken.place});
        state.beingRead.erase(reading);
    } else {
        // An earlier walk's: its place was in a queue that has gone with that walk.
        std::erase_if(state.earlierReads, [&](const auto& earlier) { return earlier.get() == &taken; });
    }
    return true;
}

void ReadAhead::giveBack(SharedListing listing)
{
    if (m_state != nullptr && listing) {
        m_spentListings.push_back(std::move(listing));
    }
}

SharedListing ReadAhead::read(const std::string& path, ReadError& error, SharedWalkFolder& entered)
{
    if (m_state == nullptr) {
        return m_source.m_calls.read(path, error);
    }
    const FolderPath::Shared folder = folderAt(path, m_source.m_kept.lastFolder());
    ReadAheadResult result;
    std::optional<WalkOrderQueue::Place> place;
    if (!takeReadAhead(folder, path, result, place)) {
        result.listing = m_source.m_calls.read(path, result.error);
    }
    if (!result.listing) {
        error = std::move(result.error);
        return nullptr;
    }
    if (result.entered) {
        entered = std::move(result.entered);
    } else {
        // The workers queue the subfolders of what they read; the walk those of a folder it read itself
        // in its place in the queue. One that never was there the walk came to by another way, and
        // reads what is below it as well.
        if (place) {
            WalkOrderQueue::Found found;
            entered = queueSubfolders(folder, place, *result.listing, found);
            const std::lock_guard lock(m_state->mutex);
            m_state->schedule(found);
        } else {
            entered = std::make_shared<const WalkFolder>(WalkFolder{folder, {}});
        }
    }
    return std::move(result.listing);
}

bool ReadAhead::takeReadAhead(const FolderPath::Shared& folder, const std::string& path,
                              ReadAheadResult& result, std::optional<WalkOrderQueue::Place>& place)
{
    if (takeFromStash(folder.get(), result)) {
        return true;
    }
    ReadAheadState& state = *m_state;
    std::unique_lock lock(state.mutex);
    if (!waitWhileBeingRead(lock, *folder, path, result)) {
        return true;
    }
    // Everything ready so far moves to the stash at once; the lock is held only to take it.
    ReadyResults arrived;
    arrived.swap(state.ready);
    state.stashed = m_stash.size() + arrived.size();
    handOverSpent();
    state.wakeForRoom();
    const auto found = arrived.find(folder.get());
    const bool readAhead = found != arrived.end();
    if (readAhead) {
        takeOut(found->second, result);
        m_spentNodes.push_back(arrived.extract(found));
        --state.stashed;
    } else {
        // The walk got here first: the folder is read by the walk, and taken off the queue.
        place = state.queued.remove(folder.get());
        if (const auto takenBack = m_takenBack.find(folder.get()); takenBack != m_takenBack.end()) {
            place = takenBack->second.place;
            m_takenBack.erase(takenBack);
        }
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

bool ReadAhead::waitWhileBeingRead(std::unique_lock<SpinningMutex>& lock, const FolderPath& folder,
                                   const std::string& path, ReadAheadResult& result)
{
    ReadAheadState& state = *m_state;
    state.awaited = &folder;
    const int outcome = waitForAnswer(
        lock, state.resultReady, path, m_source.m_calls.whileWaiting(),
        [&] {
            TakenFolder* const reading = state.beingReadAt(folder);
            return reading == nullptr || takeBack(*reading);
        },
        [&] {
            const TakenFolder* const reading = state.beingReadAt(folder);
            return reading != nullptr && reading->readByWorker() &&
                   reading->progress.silentFor(state.patience);
        });
    state.awaited = nullptr;
    if (outcome != 0) {
        result.error = ReadError{path, outcome};
    }
    return outcome == 0;
}

bool ReadAhead::takeFromStash(const FolderPath* folder, ReadAheadResult& result)
{
    const auto stashed =
        m_foundInStash && (*m_foundInStash)->first == folder ? *m_foundInStash : m_stash.find(folder);
    m_foundInStash.reset();
    if (stashed == m_stash.end()) {
        return false;
    }
    takeOut(stashed->second, result);
    m_spentNodes.push_back(m_stash.extract(stashed));
    // Once half the stash is gone, the workers learn of the room and fill it while the rest lasts.
    ReadAheadState& state = *m_state;
    if (m_stash.size() == state.stashed / 2) {
        const std::lock_guard lock(state.mutex);
        state.stashed = m_stash.size();
        handOverSpent();
        state.wakeForRoom();
    }
    return true;
}

SharedWalkFolder ReadAhead::queueSubfolders(const FolderPath::Shared& folder,
                                            const std::optional<WalkOrderQueue::Place>& place,
                                            const FolderListing& listing, WalkOrderQueue::Found& found)
{
    auto entered = std::make_shared<WalkFolder>();
    entered->folder = folder;
    entered->subfolders = subfoldersToRead(folder, listing, *m_rule);
    found.add(place, entered->subfolders);
    entered->sortSubfolders();
    return entered;
}

void ReadAhead::handOverSpent()
{
    moveAllTo(m_spentNodes, m_state->spentNodes);
    moveAllTo(m_spentListings, m_state->spentListings);
}

} // namespace engine
