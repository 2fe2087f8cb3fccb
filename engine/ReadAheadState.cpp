#include "ReadAheadState.h"

#include "PathSyntax.h"
#include "Tuning.h"

#include <algorithm>

namespace engine {

void ReadAheadState::schedule(WalkOrderQueue& found)
{
    const std::size_t count = found.size();
    queued.merge(found);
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
    waitShare = (waitShare * weight + (waited ? whole : 0)) / (weight + 1);
    const bool slow = waitShare >= tuning::slowWaitShareSixteenths;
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
    const auto taken = beingRead.find(path);
    return taken != beingRead.end() && taken->second->readByWorker() &&
           taken->second->progress.silentFor(patience);
}

std::vector<std::string> subfoldersToRead(const std::string& folder, const FolderListing& listing,
                                          const WalkRule& rule)
{
    std::vector<std::string> paths;
    forEachSubfolderEntered(folder, listing, rule.includeHidden, rule.neverEnter,
                            [&](std::string_view name) { paths.push_back(childPath(folder, name)); });
    return paths;
}

} // namespace engine
