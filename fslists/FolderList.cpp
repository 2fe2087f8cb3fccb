#include "FolderList.h"

#include "ReadFailure.h"
#include "engine/MountPoints.h"
#include "engine/PathSyntax.h"
#include "engine/RealPath.h"
#include "engine/Tuning.h"
#include "engine/WalkOrder.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <utility>

namespace fslists {

FolderList::FolderList(engine::ListingSource& source, DriveTable& drives, const std::string& startPath)
    : FolderList(source, drives, startPath, openLater)
{
    openStart();
}

FolderList::FolderList(engine::ListingSource& source, DriveTable& drives, const std::string& startPath,
                       OpenLater /*later*/)
    : m_source(source)
    , m_drives(drives)
{
    makeCurrent(engine::normalizePath(startPath), Listing{});
}

std::optional<engine::ReadError> FolderList::openStart()
{
    const std::chrono::milliseconds patience = m_source.patience();
    std::optional<engine::ReadError> startError;
    Listing listing;
    engine::ReadError error;
    // The first folder's error is the one told. The ancestors of a folder on a share that went away
    // may not answer either: once one did not, each gets a moment rather than the whole patience.
    const auto opens = [&](const std::string& folder) {
        if (read(folder, listing, error)) {
            return true;
        }
        if (!startError) {
            startError = error;
        }
        if (error.errnum == ETIMEDOUT || error.errnum == ECANCELED) {
            m_source.setPatience(std::min(patience, engine::tuning::ancestorPatience));
        }
        return false;
    };
    std::string start = m_path;
    bool opened = opens(start);
    // Folders are opened with no link followed, so the start folder is given by its real path; the
    // command line asks for that only a moment, before the window is up, so a start folder given
    // through a link into a share that is slow or does not answer is a link still.
    if (!opened && (error.errnum == ELOOP || error.errnum == ENOTDIR)) {
        int failure = 0;
        std::optional<std::string> real = realPathOf(start, failure);
        if (!real) {
            startError->errnum = failure;
            m_source.setPatience(std::min(patience, engine::tuning::ancestorPatience));
        } else if (*real != start) {
            startError.reset();
            start = std::move(*real);
            opened = opens(start);
        } else if (failure != 0) {
            // A link whose target is missing or cannot be looked up says so, not that it is a link.
            startError->errnum = failure;
        }
    }
    const std::vector<std::string> candidates = engine::pathAndAncestors(start);
    const auto readable =
        opened ? candidates.rbegin() : std::find_if(std::next(candidates.rbegin()), candidates.rend(), opens);
    m_source.setPatience(patience);
    if (readable == candidates.rend()) {
        m_readMark = 0;
    }
    makeCurrent(readable != candidates.rend() ? *readable : std::string("/"), std::move(listing));
    return startError;
}

std::optional<std::string> FolderList::realPathOf(const std::string& path, int& failure)
{
    return engine::realPathByLookUps(path, engine::MountPoints().paths(),
                                     [this, &failure](const std::string& folder, std::function<int()> task) {
                                         const int outcome = m_source.run(folder, std::move(task));
                                         if (outcome != 0) {
                                             failure = outcome;
                                         }
                                         return outcome;
                                     });
}

bool FolderList::setPath(std::string_view path, std::size_t sameStart)
{
    sameStart = std::min({sameStart, path.size(), m_path.size()});
    if (path.size() == m_path.size() &&
        path.substr(sameStart) == std::string_view(m_path).substr(sameStart)) {
        return false;
    }
    // A walk steps one folder down, or back up to an ancestor: that is told in one pass over what the
    // caller does not know to be the current path's, and the path goes into the room the last one
    // left over what that already holds of it, so that a deep walk copies only the names it changes.
    const bool step = engine::isNormalStepFrom(path, m_path, sameStart);
    std::string target = std::move(m_spare);
    const std::size_t spareSameStart = std::exchange(m_spareSameStart, 0);
    if (step) {
        // A step's path is the start of the current one, or starts with it.
        const std::size_t kept = std::min({spareSameStart, target.size(), path.size(), m_path.size()});
        target.resize(kept);
        target.append(path.substr(kept));
    } else {
        target = engine::normalizePath(path, m_path);
        if (target == m_path) {
            return false;
        }
    }
    // Going back up to a folder whose listing is as it was shows the names made from it again.
    Listing listing;
    engine::ReadError error;
    if (!read(target, listing, error, step && target.size() < m_path.size(),
              step ? std::min(target.size(), m_path.size()) : 0)) {
        m_spare = std::move(target);
        throw readFailure(error);
    }
    const bool below = step ? target.size() > m_path.size() : isWithinCurrent(target);
    const bool above = step ? !below : !below && isAboveCurrent(target);
    makeCurrent(std::move(target), std::move(listing), below, above);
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
    // The old index could now mean another folder or lie past the end of the new names.
    m_listIndex = -1;
}

void FolderList::makeCurrent(std::string path, Listing listing)
{
    const bool below = isWithinCurrent(path);
    const bool above = !below && isAboveCurrent(path);
    makeCurrent(std::move(path), std::move(listing), below, above);
}

bool FolderList::isWithinCurrent(std::string_view path) const
{
    return !m_path.empty() && engine::isWithin(path, m_path);
}

bool FolderList::isAboveCurrent(std::string_view path) const
{
    return !m_path.empty() && engine::isWithin(m_path, path);
}

void FolderList::makeCurrent(std::string path, Listing listing, bool below, bool above)
{
    // Every listing kept is of the current folder or one of its ancestors, so when the new current
    // folder lies below or above the old one, which is found once, they need no comparing one by one.
    // The listings kept run down from the root, each below the one before: those not above the new
    // current folder are left.
    while (!m_listings.empty()) {
        const Listing& kept = m_listings.back();
        if (kept.folder && kept.pathLength < path.size() &&
            (below || above || engine::isWithin(path, std::string_view(m_path).substr(0, kept.pathLength)))) {
            break;
        }
        m_listings.pop_back();
    }
    m_listings.push_back(std::move(listing));
    m_ancestorCount = ancestorCountOf(path, below, above);
    // What the path shares with the one before it, which the drives recorded last unless someone
    // else recorded one since.
    m_sameStartAsBefore = below ? m_path.size() : above ? path.size() : 0;
    const std::size_t sameStart = m_drives.recordCount() == m_recordsThen ? m_sameStartAsBefore : 0;
    m_path.swap(path);
    m_spare = std::move(path);
    m_spareSameStart = m_sameStartAsBefore;
    ++m_moves;
    m_listIndex = -1;
    m_drives.recordCurrentDirectory(m_path, sameStart);
    m_recordsThen = m_drives.recordCount();
}

int FolderList::ancestorCountOf(std::string_view path, bool below, bool above) const
{
    const auto slashesIn = [](std::string_view part) {
        return static_cast<int>(std::count(part.begin(), part.end(), '/'));
    };
    if (engine::isRoot(path)) {
        return 1;
    }
    // A step down or up the tree counts only the steps it takes, however deep the folder.
    if (below && !engine::isRoot(m_path)) {
        return m_ancestorCount + slashesIn(path.substr(m_path.size()));
    }
    if (above) {
        return m_ancestorCount - slashesIn(std::string_view(m_path).substr(path.size()));
    }
    return 1 + slashesIn(path);
}

std::string FolderList::list(int index) const
{
    if (index >= 0 && index < listCount()) {
        return engine::childPath(m_path, subfolderNames()[static_cast<std::size_t>(index)]);
    }
    if (index < 0 && index >= -ancestorCount()) {
        // For /usr/lib the count is 3 and the ancestors are /, /usr and /usr/lib: index -1 gives
        // position 2, the folder itself, and -3 gives 0, the root.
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

std::unique_ptr<engine::ReadAhead> FolderList::beginWalk(std::shared_ptr<const engine::FolderSkips> skips)
{
    auto walk = std::make_unique<engine::ReadAhead>(
        m_source, m_path, engine::WalkRule{m_hidden, m_drives.pseudoMountPoints(), std::move(skips)});
    // The walk starts from the current folder as it is now, not as it was when it was opened.
    Listing listing;
    engine::ReadError ignored;
    if (read(m_path, listing, ignored) && listing.subfolders != m_listings.back().subfolders) {
        m_listings.back() = std::move(listing);
        m_listIndex = -1;
    }
    return walk;
}

bool FolderList::read(const std::string& path, Listing& listing, engine::ReadError& error, bool aboveCurrent,
                      std::size_t sameStart)
{
    const std::uint64_t movesBefore = m_moves;
    engine::SharedListing folder = m_source.read(path, error, {m_readMark, sameStart});
    if (!folder) {
        return false;
    }
    // What it shares is told of the current path only: one the list moved to meanwhile was not read here.
    m_readMark = m_moves == movesBefore ? m_source.pathMark() : 0;
    // A read that waited may have let the list move meanwhile.
    const auto made = madeFrom(path, folder, aboveCurrent && m_moves == movesBefore);
    listing = made != m_listings.end() ? *made : listingOf(path, std::move(folder));
    return true;
}

std::vector<FolderList::Listing>::iterator
FolderList::madeFrom(std::string_view path, const engine::SharedListing& folder, bool aboveCurrent)
{
    // Only the current folder and its ancestors are listed, and their paths grow down the list.
    if (!aboveCurrent && !engine::isWithin(m_path, path)) {
        return m_listings.end();
    }
    const auto kept = std::lower_bound(
        m_listings.begin(), m_listings.end(), path.size(),
        [](const Listing& listing, std::size_t length) { return listing.pathLength < length; });
    if (kept == m_listings.end() || kept->pathLength != path.size() || kept->folder != folder ||
        kept->hidden != m_hidden) {
        return m_listings.end();
    }
    return kept;
}

FolderList::Listing FolderList::listingOf(const std::string& path, engine::SharedListing folder) const
{
    auto subfolders = std::make_shared<std::vector<std::string>>();
    engine::forEachSubfolderEntered(path, *folder, m_hidden, m_drives.pseudoMountPoints(),
                                    [&](std::string_view name) { subfolders->emplace_back(name); });
    return Listing{path.size(), std::move(folder), m_hidden, std::move(subfolders)};
}

const FolderList::SharedNames& FolderList::noNames()
{
    // One empty vector serves the default listings, so that subfolderNames can dereference the
    // pointer without a test.
    static const SharedNames none = std::make_shared<const std::vector<std::string>>();
    return none;
}

} // namespace fslists
