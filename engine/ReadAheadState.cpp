#include "ReadAheadState.h"

#include "Tuning.h"

#include <algorithm>

namespace engine {

void ReadAheadState::schedule(WalkOrderQueue::Found& found)
{
    const std::size_t count = found.size();
    queued.join(found);
    wakeSteadyWorkersFor(count);
    if (readsAreSlow) {
        for (std::size_t i = 0; i < std::min<std::size_t>(count, idleSlowReadWorkers); ++i) {
            slowReadWorkAvailable.notify_one();
        }
    }
    if (readsAreLong) {
        for (std::size_t i = 0; i < std::min<std::size_t>(count, idleLongReadWorkers); ++i) {
            longReadWorkAvailable.notify_one();
        }
    }
}

void ReadAheadState::wakeForRoom()
{
    wakeSteadyWorkersFor(queued.size());
}

void ReadAheadState::wakeSteadyWorkersFor(std::size_t folders)
{
    // A wake-up costs the waker a system call and the woken one a trip through the lock, so only
    // sleeping workers are woken, and none for folders that workers awake will take: down a chain of
    // folders one is queued at a time, and the worker that found it reads it on.
    const std::size_t unclaimed = folders - std::min(folders, workersComingForWork);
    for (std::size_t i = 0; i < std::min(unclaimed, idleWorkers); ++i) {
        workAvailable.notify_one();
    }
}

void ReadAheadState::noteRead(bool waited, std::int64_t tookNs)
{
    constexpr unsigned whole = 16;
    constexpr unsigned weight = tuning::waitShareWeightOfThePast;
    // The division rounds down, so an unbroken run of waits, rising from 0, stops at 16 - weight:
    // with a weight of 3 it goes 4, 7, 9 and ends at 13. A higher threshold would never be
    // reached.
    waitShare = (waitShare * weight + (waited ? whole : 0)) / (weight + 1);
    const bool slow = waitShare >= tuning::slowWaitShareSixteenths;
    // Woken only on the change; the mutex, still held, lets the sleepers see the flag set below.
    if (slow && !readsAreSlow) {
        slowReadWorkAvailable.notify_all();
    }
    readsAreSlow = slow;
    readNs = (readNs * weight + tookNs) / (weight + 1);
    // Long reads are slow reads too: time alone does not tell a read that waited from a huge folder.
    const bool long_ = slow && readNs >= tuning::longReadNs;
    if (long_ && !readsAreLong) {
        longReadWorkAvailable.notify_all();
    }
    readsAreLong = long_;
}

bool ReadAheadState::unanswered(const std::string& path) const
{
    const auto stuck = [&](const std::shared_ptr<TakenFolder>& taken) {
        return taken->folder->is(path) && taken->readByWorker() && taken->progress.silentFor(patience);
    };
    return std::any_of(earlierReads.begin(), earlierReads.end(), stuck) ||
           std::any_of(beingRead.begin(), beingRead.end(),
                       [&](const auto& entry) { return stuck(entry.second); });
}

TakenFolder* ReadAheadState::beingReadAt(const FolderPath& folder) const
{
    if (const auto reading = beingRead.find(&folder); reading != beingRead.end()) {
        return reading->second.get();
    }
    if (earlierReads.empty()) {
        return nullptr;
    }
    const std::string path = folder.text();
    const auto earlier = std::find_if(earlierReads.begin(), earlierReads.end(),
                                      [&](const auto& taken) { return taken->folder->is(path); });
    return earlier != earlierReads.end() ? earlier->get() : nullptr;
}

bool ReadAheadState::letGo(const std::shared_ptr<TakenFolder>& taken)
{
    // Taken back by the walk, the folder is off the list already.
    if (const auto reading = beingRead.find(taken->folder.get());
        reading != beingRead.end() && reading->second == taken) {
        beingRead.erase(reading);
        return false;
    }
    const auto earlier = std::find(earlierReads.begin(), earlierReads.end(), taken);
    if (earlier == earlierReads.end()) {
        return false;
    }
    earlierReads.erase(earlier);
    return true;
}

std::vector<FolderPath::Shared> subfoldersToRead(const FolderPath::Shared& folder,
                                                 const FolderListing& listing, const WalkRule& rule)
{
    std::vector<FolderPath::Shared> subfolders;
    const FolderPath::SkipState state = folder->skipState();
    // Below a folder whose standing is not known (one the walk came to by another way), nothing is
    // left out: the walk itself still skips what it skips.
    if (!rule.skips || state == FolderPath::unknownSkipState) {
        forEachSubfolderEntered(
            *folder, listing, rule.includeHidden, rule.neverEnter,
            [&](std::string_view name) { subfolders.push_back(FolderPath::below(folder, name)); });
        return subfolders;
    }
    forEachSubfolderEntered(
        *folder, listing, rule.includeHidden, rule.neverEnter, [&](std::string_view name) {
            if (const std::optional<FolderPath::SkipState> below = rule.skips->subfolder(state, name)) {
                subfolders.push_back(FolderPath::below(folder, name, *below));
            }
        });
    return subfolders;
}

} // namespace engine
