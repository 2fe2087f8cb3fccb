#include "FolderList.h"

#include "ReadFailure.h"
#include "engine/PathSyntax.h"
#include "engine/UnchangedFolder.h"

#include <algorithm>

namespace fslists {

FolderList::FolderList(engine::FolderReader& reader, DriveTable& drives, const std::string& startPath)
    : m_reader(reader)
    , m_drives(drives)
{
    std::vector<std::string> candidates = engine::pathAndAncestors(engine::normalizePath(startPath));
    std::reverse(candidates.begin(), candidates.end());
    Listing listing;
    engine::ReadError error;
    const auto readable =
        std::find_if(candidates.begin(), candidates.end(),
                     [&](const std::string& candidate) { return read(candidate, listing, error); });
    m_listings.push_back(std::move(listing));
    makeCurrent(readable != candidates.end() ? *readable : std::string("/"));
}

bool FolderList::setPath(std::string_view path)
{
    if (path == m_path) {
        return false;
    }
    std::string target = engine::normalizePath(path, m_path);
    if (target == m_path) {
        return false;
    }
    const auto cached = std::find_if(m_listings.begin(), m_listings.end(),
                                     [&](const Listing& listing) { return listing.path == target; });
    if (cached != m_listings.end() && stillCurrent(*cached)) {
        m_listings.erase(cached + 1, m_listings.end());
    } else {
        Listing listing;
        engine::ReadError error;
        if (!read(target, listing, error)) {
            throw readFailure(error);
        }
        std::erase_if(m_listings, [&](const Listing& kept) { return !engine::isWithin(target, kept.path); });
        m_listings.push_back(std::move(listing));
    }
    makeCurrent(std::move(target));
    return true;
}

void FolderList::reread()
{
    Listing listing;
    engine::ReadError error;
    if (!read(m_path, listing, error)) {
        throw readFailure(error);
    }
    m_listings.back() = std::move(listing);
    m_listIndex = -1;
}

void FolderList::makeCurrent(std::string path)
{
    m_path = std::move(path);
    m_ancestorCount =
        static_cast<int>(engine::isRoot(m_path) ? 1 : 1 + std::count(m_path.begin(), m_path.end(), '/'));
    m_listIndex = -1;
    m_drives.recordCurrentDirectory(m_path);
}

std::string FolderList::list(int index) const
{
    if (index >= 0 && index < listCount()) {
        return engine::childPath(m_path, subfolderNames()[static_cast<std::size_t>(index)]);
    }
    if (index < 0 && index >= -ancestorCount()) {
        return ancestors()[static_cast<std::size_t>(ancestorCount()) - static_cast<std::size_t>(-index)];
    }
    throw forms::subscriptOutOfRange(index);
}

void FolderList::setListIndex(int index)
{
    if (index >= listCount() || index < -ancestorCount()) {
        throw forms::subscriptOutOfRange(index);
    }
    m_listIndex = index;
}

void FolderList::beginWalk()
{
    m_walking = false;
    // A walk starts from the current folder as it is now, not as it was when it was opened.
    if (!stillCurrent(m_listings.back())) {
        Listing listing;
        engine::ReadError ignored;
        if (read(m_path, listing, ignored)) {
            m_listings.back() = std::move(listing);
            m_listIndex = -1;
        }
    }
    // Reading ahead is the step that can fail; the list counts as walking only once it has begun.
    m_reader.readAhead(m_path, m_hidden);
    m_walking = true;
    ++m_walk;
    m_listings.back().walk = m_walk;
}

void FolderList::endWalk()
{
    m_walking = false;
    m_reader.readAhead(std::string(), m_hidden);
}

bool FolderList::awaitRead(const std::string& path, std::chrono::milliseconds most)
{
    return !m_walking || m_reader.awaitRead(path, most);
}

bool FolderList::stillCurrent(const Listing& listing)
{
    if (listing.hidden == m_hidden && m_walking && listing.walk == m_walk) {
        return true;
    }
    return listing.hidden == m_hidden &&
           engine::unchangedSinceRead(m_reader, listing.path, listing.stamp, listing.readNs);
}

bool FolderList::read(const std::string& path, Listing& listing, engine::ReadError& error)
{
    const engine::SharedListing folder = m_reader.read(path, error);
    if (!folder) {
        return false;
    }
    listing.path = path;
    listing.stamp = folder->stamp;
    listing.readNs = folder->readNs;
    listing.hidden = m_hidden;
    listing.walk = m_walking ? m_walk : 0;
    const std::vector<std::string> pseudoMounts = m_drives.pseudoMountNamesIn(path);
    auto subfolders = std::make_shared<std::vector<std::string>>();
    for (const engine::FolderEntry& entry : folder->entries) {
        const std::string_view name = folder->nameOf(entry);
        const bool shown = entry.kind == engine::EntryKind::Folder && (m_hidden || name.front() != '.') &&
                           std::find(pseudoMounts.begin(), pseudoMounts.end(), name) == pseudoMounts.end();
        if (shown) {
            subfolders->emplace_back(name);
        }
    }
    listing.subfolders = std::move(subfolders);
    return true;
}

const FolderList::SharedNames& FolderList::noNames()
{
    static const SharedNames none = std::make_shared<const std::vector<std::string>>();
    return none;
}

} // namespace fslists
