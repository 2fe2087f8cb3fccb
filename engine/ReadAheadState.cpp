#include "ReadAheadState.h"

#include "PathSyntax.h"
#include "Tuning.h"

#include <algorithm>

namespace engine {

void ReadAheadState::schedule(WalkOrderQueue& found, std::size_t takersComing)
{
    const std::size_t count = found.size() - std::min(found.size(), takersComing);
    queued.merge(found);
    // A wake-up costs the waker a system call, so only sleeping workers are woken.
    for (std::size_t i = 0; i < std::min<std::size_t>(count, idleWorkers); ++i) {
        workAvailable.notify_one();
    }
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
    // Not all of them: down a chain of folders one is queued at a time, and waking every worker at
    // each step of the walk would cost more than the reads.
    for (std::size_t i = 0; i < std::min(queued.size(), idleWorkers); ++i) {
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
