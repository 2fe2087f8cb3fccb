#include "KeptListings.h"

#include "PathSyntax.h"
#include "Tuning.h"

#include <algorithm>

namespace engine {

namespace {

// Whether the folder at path is as it was when it was read, with the given stamp: its stamp is the
// same now, and it had last changed well before that read, since a change within the same tick of
// its clock as the read would leave the stamp as it was.
bool unchangedSinceRead(FolderReader& reader, const std::string& path, const FolderListing& listing)
{
    if (std::max(listing.stamp.modifiedNs, listing.stamp.changedNs) > listing.readNs - tuning::settleNs) {
        return false;
    }
    const std::optional<FolderStamp> now = reader.stamp(path);
    return now && *now == listing.stamp;
}

} // namespace

SharedListing KeptListings::stillGood(const std::string& path, std::uint64_t walk, FolderReader& reader,
                                      std::size_t sameStart)
{
    Kept* kept = find(path, sameStart);
    if (kept == nullptr) {
        return nullptr;
    }
    // A link's target may have changed what the link is, the folder's stamp with it not at all.
    if ((walk != 0 && kept->walk == walk) ||
        (unchangedSinceRead(reader, path, *kept->listing) && reader.linksLeadAsListed(path, kept->listing))) {
        return kept->listing;
    }
    forget();
    return nullptr;
}

void KeptListings::leaveFor(std::string_view path, std::size_t sameStart)
{
    // Each listing kept lies within all those kept before it, so those that path is not within
    // are the last ones: they go from the end, and the folders above path stay, whatever the depth.
    while (!m_chain.empty() && !isWithin(path, pathOf(m_chain.back()), sameStart)) {
        forget();
    }
}

KeptListings::Kept* KeptListings::find(const std::string& path, std::size_t sameStart)
{
    // Down or up a deep chain only the names past what the caller knows are compared.
    leaveFor(path, std::min({sameStart, path.size(), m_deepest.size()}));
    if (!m_chain.empty() && m_chain.back().pathLength == path.size()) {
        return &m_chain.back();
    }
    return nullptr;
}

void KeptListings::forget()
{
    m_chain.pop_back();
    ++m_changes;
}

void KeptListings::keep(std::string_view path, SharedListing listing, std::uint64_t walk)
{
    keepAfterMiss(path, std::move(listing), walk, m_changes + 1);
}

void KeptListings::keepAfterMiss(std::string_view path, SharedListing listing, std::uint64_t walk,
                                 std::uint64_t changesThen, SharedWalkFolder folder)
{
    if (changesThen != m_changes) {
        leaveFor(path);
    }
    if (!m_chain.empty() && m_chain.back().pathLength == path.size()) {
        forget();
    }
    // The paths kept are all the start of this one, so it takes the deepest's place as it is; one step
    // below the deepest, only its end is new.
    if (!m_chain.empty() && m_chain.back().pathLength == m_deepest.size() && path.size() > m_deepest.size()) {
        m_deepest.append(path.substr(m_deepest.size()));
    } else {
        m_deepest.assign(path);
        ++m_deepestMark;
    }
    m_chain.push_back(Kept{path.size(), std::move(listing), walk, std::move(folder)});
    ++m_changes;
}

void KeptListings::markLastAsOf(std::uint64_t walk, SharedWalkFolder folder)
{
    m_chain.back().walk = walk;
    m_chain.back().folder = std::move(folder);
}

KeptListings::KeptFolder KeptListings::deepestFolderWithin(std::string_view path, std::size_t sameStart) const
{
    const std::size_t known = std::min({sameStart, path.size(), m_deepest.size()});
    for (auto kept = m_chain.rbegin(); kept != m_chain.rend(); ++kept) {
        if (isWithin(path, pathOf(*kept), known)) {
            return KeptFolder{kept->folder.get(), kept->pathLength};
        }
    }
    return {};
}

} // namespace engine
