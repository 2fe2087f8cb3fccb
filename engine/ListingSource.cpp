#include "ListingSource.h"

#include "ReadAhead.h"
#include "ReadAheadWorkers.h"

namespace engine {

ListingSource::ListingSource(FolderReader& reader, const ReadAheadThreads& threads)
    : m_reader(reader)
{
    if (threads.steady + threads.forSlowReads > 0) {
        m_workers = std::make_unique<ReadAheadWorkers>(reader, threads);
    }
}

ListingSource::~ListingSource() = default;

SharedListing ListingSource::read(const std::string& path, ReadError& error)
{
    const std::uint64_t walk = m_walk != nullptr ? m_walk->number() : 0;
    if (SharedListing kept = m_kept.stillGood(path, walk, m_reader)) {
        return kept;
    }
    SharedListing listing = m_walk != nullptr ? m_walk->read(path, error) : m_reader.read(path, error);
    if (listing) {
        m_kept.keep(path, listing, walk);
    }
    return listing;
}

void ListingSource::giveBack(SharedListing listing)
{
    if (m_walk != nullptr) {
        m_walk->giveBack(std::move(listing));
    }
}

} // namespace engine
