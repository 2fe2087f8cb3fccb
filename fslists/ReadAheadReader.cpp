#include "ReadAheadReader.h"

#include "PathSyntax.h"
#include "UnchangedFolder.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace fslists {

unsigned readAheadWorkers()
{
    // Measured on a million-file tree: past four workers, the window's thread loses more to
    // waiting for the shared lock than the extra readers win.
    constexpr unsigned mostWorkers = 4;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1, 1U, mostWorkers);
}

ReadAheadReader::ReadAheadReader(FolderReader& inner, unsigned workers, std::vector<std::string> neverEnter)
    : m_inner(inner)
    , m_neverEnter(std::move(neverEnter))
{
    for (unsigned i = 0; i < workers; ++i) {
        m_workers.emplace_back([this] { work(); });
    }
}

ReadAheadReader::~ReadAheadReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workAvailable.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

SharedListing ReadAheadReader::read(const std::string& path, ReadError& error)
{
    std::erase_if(m_chain, [&](const Kept& kept) { return !isWithin(path, kept.path); });
    if (!m_chain.empty() && m_chain.back().path == path) {
        const Kept& kept = m_chain.back();
        // Only this thread changes m_active and m_generation, so it may read them unlocked.
        if ((m_active && kept.generation == m_generation) ||
            unchangedSinceRead(m_inner, path, kept.listing->stamp, kept.listing->readNs)) {
            return kept.listing;
        }
        m_chain.pop_back();
    }

    Result result;
    std::optional<WalkPlace> place;
    const bool readAhead = takeReadAhead(path, result, place);
    if (!readAhead) {
        result.listing = m_inner.read(path, result.error);
    }
    if (!result.listing) {
        error = result.error;
        return nullptr;
    }
    m_chain.push_back(Kept{path, result.listing, m_active ? m_generation : 0});
    if (place) {
        // What the workers read, they schedule themselves; a folder read here is scheduled here.
        std::unique_lock lock(m_mutex);
        const bool includeHidden = m_includeHidden;
        const std::uint64_t generation = m_generation;
        lock.unlock();
        std::vector<std::string> subfolders = subfoldersToRead(path, *result.listing, includeHidden);
        lock.lock();
        if (generation == m_generation) {
            schedule(*place, subfolders);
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
    {
        const std::lock_guard lock(m_mutex);
        ++m_generation;
        m_toRead.clear();
        m_places.clear();
        m_ready.clear();
        m_stash.clear();
        m_stashed = 0;
        m_active = false;
        m_includeHidden = includeHidden;
    }
    if (folder.empty()) {
        return;
    }
    // The walk takes its start folder as it is now: read anew unless it is unchanged.
    ReadError error;
    const SharedListing start = read(folder, error);
    const std::lock_guard lock(m_mutex);
    m_active = true;
    if (start) {
        m_chain.back().generation = m_generation;
        std::vector<std::string> subfolders = subfoldersToRead(folder, *start, includeHidden);
        schedule(WalkPlace(), subfolders);
    }
}

bool ReadAheadReader::takeFromStash(const std::string& path, Result& result)
{
    const auto stashed = m_stash.find(path);
    if (stashed == m_stash.end()) {
        return false;
    }
    result = std::move(stashed->second);
    m_stash.erase(stashed);
    // Once half the stash is gone, the workers learn of the room and fill it while the rest lasts.
    if (m_stash.size() == m_stashed / 2) {
        const std::lock_guard lock(m_mutex);
        m_stashed = m_stash.size();
        m_workAvailable.notify_all();
    }
    return true;
}

bool ReadAheadReader::takeReadAhead(const std::string& path, Result& result, std::optional<WalkPlace>& place)
{
    if (takeFromStash(path, result)) {
        return true;
    }
    std::unique_lock lock(m_mutex);
    if (!m_active) {
        return false;
    }
    if (m_reading.count(path) != 0) {
        m_awaited = path;
        m_resultReady.wait(lock, [&] { return m_reading.count(path) == 0; });
        m_awaited.clear();
    }
    // Everything read ahead so far moves to the stash at once.
    m_stash.merge(m_ready);
    m_ready.clear();
    m_stashed = m_stash.size();
    m_workAvailable.notify_all();
    const auto stashed = m_stash.find(path);
    if (stashed != m_stash.end()) {
        result = std::move(stashed->second);
        m_stash.erase(stashed);
        return true;
    }
    const auto known = m_places.find(path);
    if (known == m_places.end()) {
        return false;
    }
    // The walk got here first: the folder is read by the caller, and taken off the list.
    place = known->second;
    m_toRead.erase(*place);
    return false;
}

std::vector<std::string> ReadAheadReader::subfoldersToRead(const std::string& folder,
                                                           const FolderListing& listing,
                                                           bool includeHidden) const
{
    std::vector<std::string> paths;
    for (const FolderEntry& entry : listing.entries) {
        const std::string_view name = listing.nameOf(entry);
        if (entry.kind != EntryKind::Folder || (!includeHidden && name.front() == '.')) {
            continue;
        }
        std::string path = childPath(folder, name);
        if (std::find(m_neverEnter.begin(), m_neverEnter.end(), path) == m_neverEnter.end()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

void ReadAheadReader::schedule(const WalkPlace& parent, std::vector<std::string>& subfolders)
{
    // The walk enters a folder's subfolders from the last to the first.
    const auto count = static_cast<std::uint32_t>(subfolders.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        WalkPlace place = parent;
        place.push_back(count - 1 - i);
        m_places[subfolders[i]] = place;
        m_toRead.emplace(std::move(place), std::move(subfolders[i]));
    }
    // A wake-up costs the waker a system call, so only sleeping workers are woken.
    for (std::size_t i = 0; i < std::min<std::size_t>(count, m_idleWorkers); ++i) {
        m_workAvailable.notify_one();
    }
}

void ReadAheadReader::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_workAvailable.wait(lock,
                             [&] { return m_stopping || (!m_toRead.empty() && aheadCount() < mostAhead); });
        --m_idleWorkers;
        if (m_stopping) {
            return;
        }
        auto next = m_toRead.begin();
        const WalkPlace place = next->first;
        std::string path = std::move(next->second);
        m_toRead.erase(next);
        const std::uint64_t generation = m_generation;
        const bool includeHidden = m_includeHidden;
        m_reading.insert(path);
        lock.unlock();

        Result result;
        result.listing = m_inner.read(path, result.error);
        std::vector<std::string> subfolders;
        if (result.listing) {
            subfolders = subfoldersToRead(path, *result.listing, includeHidden);
        }

        lock.lock();
        m_reading.erase(path);
        const bool awaited = path == m_awaited;
        if (generation == m_generation) {
            schedule(place, subfolders);
            m_ready.emplace(std::move(path), std::move(result));
        }
        if (awaited) {
            m_resultReady.notify_one();
        }
    }
}

} // namespace fslists
