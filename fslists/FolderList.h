#pragma once

#include "DriveTable.h"
#include "engine/ListingSource.h"
#include "engine/PathSyntax.h"
#include "engine/ReadAhead.h"
#include "forms/RuntimeError.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fslists {

/**
 * The folder list's state: a current folder, its subfolders sorted by name, and a highlighted
 * entry. Indexes 0 and up are the subfolders; -1 is the folder itself, -2 its parent, and so on
 * up to the root. Links to folders are never listed, nor are hidden folders unless asked for,
 * nor the mount points of pseudo file systems.
 */
class FolderList {
public:
    using SharedNames = std::shared_ptr<const std::vector<std::string>>;
    /** Asks a list to be made on its start folder without reading it yet (openStart reads it). */
    struct OpenLater {};
    static constexpr OpenLater openLater{};

    /** Opens startPath, else the first of its ancestors that can be read; "/" when none can. */
    FolderList(engine::ListingSource& source, DriveTable& drives, const std::string& startPath);
    /** Makes startPath current, listing nothing until openStart. */
    FolderList(engine::ListingSource& source, DriveTable& drives, const std::string& startPath, OpenLater);

    /**
     * Opens the current folder, made current by the constructor, else the first of its ancestors
     * that can be read; "/" when none can. Returns the folder's own read error when it was not the one
     * opened. A current folder given through a link is opened at the link's target (a link into a
     * share that does not answer fails as not answering). When the folder did not answer, its ancestors
     * get a moment each rather than the whole patience.
     */
    std::optional<engine::ReadError> openStart();

    /** The current folder: "/" for the root, else without a trailing "/". */
    const std::string& path() const { return m_path; }
    /**
     * How many times the current folder has changed: the same count means the same current folder,
     * which a caller that put it there can know without comparing paths.
     */
    std::uint64_t moves() const { return m_moves; }
    /**
     * How many of the current folder's first bytes are those of the folder current before the last
     * move, where the move was a step down or up the tree (0 otherwise), so that whoever followed the
     * list's path can take in only the names that changed.
     */
    std::size_t sameStartAsBefore() const { return m_sameStartAsBefore; }
    /** What a path that shares its first sameStart bytes with the current one is known to share with
     * what the source read last (engine::KnownStart). */
    engine::KnownStart knownStart(std::size_t sameStart) const { return {m_readMark, sameStart}; }
    /**
     * Makes path (relative ones taken from the current folder) current and returns whether that
     * changed the current folder; a path already current is not read again. Raises the folder's
     * read error, leaving everything as it was, when it cannot be read. The first sameStart bytes of
     * path are ones the caller knows to be those of the current folder's path (a walk that put the
     * list there): they are not compared or copied again, so that a step down a deep chain costs its
     * last name rather than the whole path. A sameStart larger than what the two really share
     * misplaces the list.
     */
    bool setPath(std::string_view path, std::size_t sameStart = 0);

    /**
     * Lists the current folder again as it is now (read anew unless unchanged), with the hidden flag
     * as it is now; nothing is highlighted afterwards. Raises the read error, leaving everything as
     * it was, when it cannot be read.
     */
    void reread();

    int listCount() const { return static_cast<int>(subfolderNames().size()); }
    /** The full path of the entry at index; raises error 9 outside -ancestorCount() to listCount() - 1. */
    std::string list(int index) const;
    /** How many entries lie at negative indexes: the folder and all its ancestors. */
    int ancestorCount() const { return m_ancestorCount; }

    int listIndex() const { return m_listIndex; }
    /** Highlights the entry at index; raises error 9 outside the entries. */
    void setListIndex(int index);

    /**
     * Begins a walk through the folders below the current one, which is read again unless it is
     * unchanged, and the folders it enters by the hidden flag as it is now: while the walk lives,
     * those folders may be read ahead of it, and a folder the walk returns to is shown as it was when
     * the walk entered it. A current folder that can no longer be read is kept as it was. Folders
     * that skips skips are not read ahead (the walk is to skip them too).
     */
    std::unique_ptr<engine::ReadAhead> beginWalk(std::shared_ptr<const engine::FolderSkips> skips = nullptr);

    /** Whether hidden folders are listed, from the next read on. */
    void setHidden(bool hidden) { m_hidden = hidden; }

    /** Bare names of the subfolders, in list order. */
    const std::vector<std::string>& subfolderNames() const { return *m_listings.back().subfolders; }
    /** The same names, shared: they stay as they are while the list moves on. */
    const SharedNames& sharedSubfolderNames() const { return m_listings.back().subfolders; }
    /** The folder and its ancestors from the root down, as full paths. */
    std::vector<std::string> ancestors() const { return engine::pathAndAncestors(m_path); }

private:
    // One folder's subfolders as shown, with the listing and hidden flag they were made from. The
    // folders listed are the current one and its ancestors, so a listing keeps only the length of its
    // path, the start of the current one: however deep the folder, no path is kept twice.
    struct Listing {
        std::size_t pathLength = 0;
        engine::SharedListing folder;
        bool hidden = false;
        SharedNames subfolders = noNames();
    };

    static const SharedNames& noNames();

    // The real path of path, looked up one name at a time through the source with its patience: path
    // itself when it cannot be resolved; nothing when a look-up did not answer. failure is set to the
    // errno of the look-up that failed, if one did (ETIMEDOUT or ECANCELED when it did not answer).
    std::optional<std::string> realPathOf(const std::string& path, int& failure);

    // Reads path; the names shown come from the listings kept where one was made from the same read.
    // aboveCurrent: path is known to be the current folder's or one of its ancestors'. sameStart:
    // how many of path's first bytes are known to be the current path's.
    bool read(const std::string& path, Listing& listing, engine::ReadError& error, bool aboveCurrent = false,
              std::size_t sameStart = 0);
    // The listing kept for path made from folder with the hidden flag as it is now, if any.
    std::vector<Listing>::iterator madeFrom(std::string_view path, const engine::SharedListing& folder,
                                            bool aboveCurrent);
    Listing listingOf(const std::string& path, engine::SharedListing folder) const;
    // Makes path current with listing as its own, keeping the listings of those folders above it
    // that were listed.
    void makeCurrent(std::string path, Listing listing);
    // The same, where whether path lies below or above the current folder is known already.
    void makeCurrent(std::string path, Listing listing, bool below, bool above);
    bool isWithinCurrent(std::string_view path) const;
    bool isAboveCurrent(std::string_view path) const;
    // How many entries lie at negative indexes once path, below or above the current folder or
    // neither, is current.
    int ancestorCountOf(std::string_view path, bool below, bool above) const;

    engine::ListingSource& m_source;
    DriveTable& m_drives;
    std::string m_path;
    // The room of the path current before, which the next one goes into, and how many of its first
    // bytes are those of the current path, which a step need not copy again.
    std::string m_spare;
    std::size_t m_spareSameStart = 0;
    // The source's mark after the current path was read (engine::KnownStart); 0 before.
    std::uint64_t m_readMark = 0;
    // The listings of the current folder (last) and of those of its ancestors that were read on
    // the way down, so that going back up makes no list of names again while those are still good;
    // each one's path is longer than the one's before it. Until the current folder is read, its
    // listing has no folder and lists nothing.
    std::vector<Listing> m_listings;
    std::uint64_t m_moves = 0;
    std::size_t m_sameStartAsBefore = 0;
    // The drives' count of records after this list recorded its folder last.
    std::uint64_t m_recordsThen = 0;
    int m_ancestorCount = 1;
    int m_listIndex = -1;
    bool m_hidden = false;
};

} // namespace fslists
