#include "ListingSource.h"

#include "ReadAhead.h"
#include "ReadAheadWorkers.h"

#include <cerrno>
#include <mutex>

namespace engine {

ListingSource::ListingSource(FolderReader& reader, const ReadAheadThreads& threads)
    : m_calls(reader)
{
    // With all counts at zero m_workers stays null, so the methods below test it before use.
    if (threads.steady + threads.forSlowReads + threads.forLongReads > 0) {
        m_workers = std::make_unique<ReadAheadWorkers>(reader, threads);
    }
}

// Defined here because destroying m_workers needs the complete ReadAheadWorkers, which the header
// only declares.
ListingSource::~ListingSource() = default;

SharedListing ListingSource::read(const std::string& path, ReadError& error, KnownStart known)
{
    const std::uint64_t walk = m_walk != nullptr ? m_walk->number() : 0;
    // A folder a worker is stuck in is not asked for again: that would wait as long once more.
    if (m_walk == nullptr && unansweredAhead(path)) {
        error = ReadError{path, ETIMEDOUT};
        return nullptr;
    }
    // The path read last lies at the start of the kept listings' path until that is set anew.
    const std::size_t sameStart = known.mark == m_kept.deepestMark() ? known.sameStart : 0;
    if (SharedListing kept = m_kept.stillGood(path, walk, m_calls, sameStart)) {
        return kept;
    }
    // Down a deep chain each comparison with the kept paths goes through the whole path.
    const std::uint64_t keptAsLeft = m_kept.changes();
    SharedWalkFolder entered;
    SharedListing listing =
        m_walk != nullptr ? m_walk->read(path, error, entered) : m_calls.read(path, error);
    if (listing) {
        m_kept.keepAfterMiss(path, listing, walk, keptAsLeft, std::move(entered));
    }
    return listing;
}

void ListingSource::setPatience(std::chrono::milliseconds patience)
{
    m_calls.setPatience(patience);
    if (m_workers) {
        ReadAheadState& state = m_workers->state();
        const std::lock_guard lock(state.mutex);
        state.patience = patience;
    }
}

bool ListingSource::unansweredAhead(const std::string& path)
{
    if (!m_workers) {
        return false;
    }
    ReadAheadState& state = m_workers->state();
    const std::lock_guard lock(state.mutex);
    return state.unanswered(path);
}

void ListingSource::giveBack(SharedListing listing)
{
    if (m_walk != nullptr) {
        m_walk->giveBack(std::move(listing));
    }
}

} // namespace engine
