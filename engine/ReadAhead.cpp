#include "ReadAhead.h"

#include "ListingSource.h"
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
    if (startListing) {
        m_source.m_kept.markLastAsOf(m_number);
    }
    if (m_state != nullptr) {
        std::vector<std::string> subfolders;
        if (startListing) {
            subfolders = subfoldersToRead(start, *startListing, *m_rule);
        }
        WalkOrderQueue found;
        found.add(WalkOrderQueue::Place(), subfolders);
        const std::lock_guard lock(m_state->mutex);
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
    queued.merge(m_state->queued);
    ready.swap(m_state->ready);
    spentNodes.swap(m_state->spentNodes);
    spentListings.swap(m_state->spentListings);
}

ReadAheadWait ReadAhead::awaitRead(const std::string& path, std::chrono::milliseconds most)
{
    if (m_state == nullptr) {
        return ReadAheadWait::Ready;
    }
    if (const auto found = m_stash.find(path); found != m_stash.end()) {
        m_foundInStash = found;
        return ReadAheadWait::Ready;
    }
    ReadAheadState& state = *m_state;
    bool standInNeeded = false;
    std::unique_lock lock(state.mutex);
    std::optional<ReadAheadWait> now = standing(path, standInNeeded);
    if (!now) {
        state.awaited = path;
        // A folder being read needs no worker woken, nor one queued while a worker awake will take it.
        if (state.workersComingForWork == 0 && state.queued.contains(path)) {
            state.workAvailable.notify_one();
        }
        state.resultReady.wait_for(lock, most, [&] {
            now = standing(path, standInNeeded);
            return now.has_value();
        });
        state.awaited = {};
    }
    lock.unlock();
    if (standInNeeded) {
        m_source.m_workers->standIn();
    }
    return now.value_or(ReadAheadWait::Pending);
}

std::optional<ReadAheadWait> ReadAhead::standing(const std::string& path, bool& standInNeeded)
{
    ReadAheadState& state = *m_state;
    if (const auto reading = state.beingRead.find(path); reading != state.beingRead.end()) {
        TakenFolder& folder = *reading->second;
        if (folder.readByWorker() && folder.progress.silentFor(state.patience)) {
            standInNeeded = standInNeeded || !folder.stoodIn;
            folder.stoodIn = true;
            return ReadAheadWait::Unanswered;
        }
        if (takeBack(reading)) {
            return ReadAheadWait::Ready;
        }
        return std::nullopt;
    }
    // With no worker that is sure to take it, a queued folder is the walk's to read.
    if (state.steadyWorkers > 0 && state.queued.contains(path)) {
        return std::nullopt;
    }
    return ReadAheadWait::Ready;
}

bool ReadAhead::takeBack(BeingRead::iterator reading)
{
    const std::shared_ptr<TakenFolder> folder = reading->second;
    // Not begun a while after it was taken: its worker is held up by another read.
    if (folder->readByWorker() || !folder->progress.silentFor(tuning::takeBackAfter) ||
        !folder->claimFor(TakenFolder::Reader::Walk)) {
        return false;
    }
    m_takenBack.emplace(folder->path, folder->place);
    m_state->beingRead.erase(reading);
    return true;
}

void ReadAhead::giveBack(SharedListing listing)
{
    if (m_state != nullptr && listing) {
        m_spentListings.push_back(std::move(listing));
    }
}

SharedListing ReadAhead::read(const std::string& path, ReadError& error)
{
    ReadAheadResult result;
    std::optional<WalkOrderQueue::Place> place;
    if (m_state == nullptr || !takeReadAhead(path, result, place)) {
        result.listing = m_source.m_calls.read(path, result.error);
    }
    if (!result.listing) {
        error = std::move(result.error);
        return nullptr;
    }
    // The workers queue the subfolders of what they read; the walk those of a folder it read itself.
    if (place) {
        queueSubfolders(path, *place, *result.listing);
    }
    return std::move(result.listing);
}

bool ReadAhead::takeReadAhead(const std::string& path, ReadAheadResult& result,
                              std::optional<WalkOrderQueue::Place>& place)
{
    if (takeFromStash(path, result)) {
        return true;
    }
    ReadAheadState& state = *m_state;
    std::unique_lock lock(state.mutex);
    if (!waitWhileBeingRead(lock, path, result)) {
        return true;
    }
    // Everything ready so far moves to the stash at once; the lock is held only to take it.
    ReadyResults arrived;
    arrived.swap(state.ready);
    state.stashed = m_stash.size() + arrived.size();
    handOverSpent();
    state.wakeForRoom();
    const auto found = arrived.find(path);
    const bool readAhead = found != arrived.end();
    if (readAhead) {
        takeOut(found->second, result);
        m_spentNodes.push_back(arrived.extract(found));
        --state.stashed;
    } else {
        // The walk got here first: the folder is read by the walk, and taken off the queue.
        place = state.queued.remove(path);
        if (const auto takenBack = m_takenBack.find(path); takenBack != m_takenBack.end()) {
            place = std::move(takenBack->second);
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

bool ReadAhead::waitWhileBeingRead(std::unique_lock<SpinningMutex>& lock, const std::string& path,
                                   ReadAheadResult& result)
{
    ReadAheadState& state = *m_state;
    state.awaited = path;
    const int outcome = waitForAnswer(
        lock, state.resultReady, path, m_source.m_calls.whileWaiting(),
        [&] {
            const auto reading = state.beingRead.find(path);
            return reading == state.beingRead.end() || takeBack(reading);
        },
        [&] {
            const auto reading = state.beingRead.find(path);
            return reading != state.beingRead.end() && reading->second->readByWorker() &&
                   reading->second->progress.silentFor(state.patience);
        });
    state.awaited = {};
    if (outcome != 0) {
        result.error = ReadError{path, outcome};
    }
    return outcome == 0;
}

bool ReadAhead::takeFromStash(const std::string& path, ReadAheadResult& result)
{
    const auto stashed =
        m_foundInStash && (*m_foundInStash)->first == path ? *m_foundInStash : m_stash.find(path);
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

void ReadAhead::queueSubfolders(const std::string& path, const WalkOrderQueue::Place& place,
                                const FolderListing& listing)
{
    std::vector<std::string> subfolders = subfoldersToRead(path, listing, *m_rule);
    WalkOrderQueue found;
    found.add(place, subfolders);
    const std::lock_guard lock(m_state->mutex);
    m_state->schedule(found);
}

void ReadAhead::handOverSpent()
{
    moveAllTo(m_spentNodes, m_state->spentNodes);
    moveAllTo(m_spentListings, m_state->spentListings);
}

} // namespace engine
