#include "ReadAheadReader.h"

#include "PathSyntax.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace fslists {

namespace {

// A folder changed within this time of its read may have changed again in the same tick of its
// clock, unseen by its stamp; such a listing is read again rather than trusted.
constexpr std::int64_t settleNs = 2'000'000'000;

} // namespace

unsigned readAheadWorkers()
{
    // Measured on a million-file tree: past four workers, the window's thread loses more to
    // waiting for the shared lock than the extra readers win.
    constexpr unsigned mostWorkers = 4;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1, 1U, mostWorkers);
}

ReadAheadReader::ReadAheadReader(DirReader& inner, unsigned workers, std::vector<std::string> neverEnter)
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
    std::erase_if(m_chain, [&](const auto& kept) { return !isWithin(path, kept.first); });
    if (!m_chain.empty() && m_chain.back().first == path) {
        if (stillCurrent(*m_chain.back().second, path)) {
            return m_chain.back().second;
        }
        m_chain.pop_back();
    }

    Result result;
    const bool readAhead = takeReadAhead(path, result);
    if (!readAhead) {
        result.listing = m_inner.read(path, result.error);
    }
    if (!result.listing) {
        error = result.error;
        return nullptr;
    }
    m_chain.emplace_back(path, result.listing);
    if (!readAhead) {
        // What the workers read, they schedule themselves; what was read here, this call does.
        std::unique_lock lock(m_mutex);
        if (m_active) {
            const bool includeHidden = m_includeHidden;
            lock.unlock();
            std::vector<std::string> subfolders = subfoldersToRead(path, *result.listing, includeHidden);
            lock.lock();
            schedule(subfolders);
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
    if (!folder.empty() && (m_chain.empty() || m_chain.back().first != folder)) {
        ReadError ignored;
        read(folder, ignored);
    }
    {
        const std::lock_guard lock(m_mutex);
        ++m_generation;
        m_toRead.clear();
        m_ready.clear();
        m_readHere.clear();
        m_active = !folder.empty();
        m_includeHidden = includeHidden;
        if (m_active && !m_chain.empty() && m_chain.back().first == folder) {
            std::vector<std::string> subfolders =
                subfoldersToRead(folder, *m_chain.back().second, includeHidden);
            schedule(subfolders);
        }
    }
}

bool ReadAheadReader::stillCurrent(const FolderListing& listing, const std::string& path)
{
    if (std::max(listing.stamp.modifiedNs, listing.stamp.changedNs) > listing.readNs - settleNs) {
        return false;
    }
    const std::optional<FolderStamp> now = m_inner.stamp(path);
    return now && *now == listing.stamp;
}

bool ReadAheadReader::takeReadAhead(const std::string& path, Result& result)
{
    std::unique_lock lock(m_mutex);
    if (!m_active) {
        return false;
    }
    if (m_reading.count(path) != 0) {
        m_awaited = path;
        m_resultReady.wait(lock, [&] { return m_reading.count(path) == 0; });
        m_awaited.clear();
    }
    const auto ready = m_ready.find(path);
    if (ready == m_ready.end()) {
        // Not read yet: it is read here, and the workers pass it by.
        m_readHere.insert(path);
        return false;
    }
    result = std::move(ready->second);
    m_ready.erase(ready);
    // Waking a worker costs the caller a good part of the time a read takes, so the workers, once
    // they have filled every place ahead, sleep until half of them are free again.
    if (m_ready.size() + m_reading.size() == mostAhead / 2) {
        m_workAvailable.notify_all();
    }
    return true;
}

std::vector<std::string> ReadAheadReader::subfoldersToRead(const std::string& folder,
                                                           const FolderListing& listing,
                                                           bool includeHidden) const
{
    // Entered from the last subfolder to the first: the last goes on top.
    std::vector<std::string> paths;
    for (const DirEntry& entry : listing.entries) {
        if (entry.kind != EntryKind::Folder || (!includeHidden && entry.name.front() == '.')) {
            continue;
        }
        std::string path = childPath(folder, entry.name);
        if (std::find(m_neverEnter.begin(), m_neverEnter.end(), path) == m_neverEnter.end()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

void ReadAheadReader::schedule(std::vector<std::string>& folders)
{
    std::move(folders.begin(), folders.end(), std::back_inserter(m_toRead));
    // A wake-up costs the waker a system call, so only sleeping workers are woken.
    for (std::size_t i = 0; i < std::min(folders.size(), m_idleWorkers); ++i) {
        m_workAvailable.notify_one();
    }
}

void ReadAheadReader::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_workAvailable.wait(lock, [&] {
            return m_stopping || (!m_toRead.empty() && m_ready.size() + m_reading.size() < mostAhead);
        });
        --m_idleWorkers;
        if (m_stopping) {
            return;
        }
        std::string path = std::move(m_toRead.back());
        m_toRead.pop_back();
        if (m_readHere.erase(path) != 0) {
            continue;
        }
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
            schedule(subfolders);
            m_ready.emplace(std::move(path), std::move(result));
        }
        if (awaited) {
            m_resultReady.notify_one();
        }
    }
}

} // namespace fslists
