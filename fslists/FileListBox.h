#pragma once

#include "WildcardPattern.h"
#include "engine/ListingSource.h"
#include "forms/RuntimeError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fslists {

/**
 * The names of the files of one folder that pass a pattern and the hidden flag, sorted by name.
 * Never shown. The folder is read when the list is next read after a change of its path, and
 * filtered again after a change of its pattern or hidden flag; reads always reflect the path,
 * pattern and flag set before they began.
 */
class FileListBox {
public:
    /**
     * How many of a folder's entries the list filters between two calls of its yield, for a pattern
     * with at most one part matched one by one; each further such part makes the step shorter.
     */
    static constexpr std::uint32_t entriesBetweenYields = 4096;

    FileListBox(engine::ListingSource& source, std::string path);

    const std::string& path() const { return m_path; }
    /**
     * Sets the folder listed. sameStart tells how many of path's first bytes are those of the path
     * set before, where the caller knows (pathChanges() has not changed since), so that a step down or
     * up a deep tree copies only the names that changed.
     */
    void setPath(std::string_view path, std::size_t sameStart = 0);
    /** How many times the path has changed. */
    std::uint64_t pathChanges() const { return m_pathChanges; }
    const std::string& pattern() const { return m_patternText; }
    /** Sets the filter: wildcards "*" and "?", several patterns separated by ";". */
    void setPattern(std::string_view pattern);
    /**
     * Sets the filter to names, a filter made for this folder's files from the whole of pattern (as a
     * search's pattern gives one for each folder), which pattern() then tells.
     */
    void setNameFilter(std::string_view pattern, std::shared_ptr<const WildcardPattern> names);
    /** Whether files whose names start with "." are listed. */
    void setHidden(bool hidden);

    /**
     * From now on, calls yield after every step of entries a read filters, so that the
     * filtering of a huge folder leaves the window room to answer; a change made during a yield is
     * taken at the next read. When yield returns false, the filtering is abandoned and the read
     * raises error 18. An empty function never yields.
     */
    void setYield(std::function<bool()> yield) { m_yield = std::move(yield); }

    /** The number of files listed; raises the folder's read error when it cannot be read. */
    int listCount();
    /** The bare name of the file at index; raises error 9 outside 0 to listCount() - 1. */
    std::string_view list(int index);

    /** The files listed at one moment, which stay as they are whatever changes after it. */
    struct Listed {
        engine::SharedListing listing;
        std::vector<std::uint32_t> entries;

        std::size_t size() const { return entries.size(); }
        std::string_view name(std::size_t index) const
        {
            return listing->nameOf(listing->entries[entries[index]]);
        }
    };
    /** The files listed now; raises the folder's read error when it cannot be read. */
    Listed listedNow();

private:
    void bringUpToDate();

    engine::ListingSource& m_source;
    std::string m_path;
    std::uint64_t m_pathChanges = 0;
    // How many of the path's first bytes are those of the path read last, and the source's mark
    // after that read (engine::KnownStart).
    std::size_t m_sameStartAsRead = 0;
    std::uint64_t m_readMark = 0;
    std::string m_patternText = "*.*";
    // Shared with a filtering under way, which a new pattern set during one of its yields leaves be.
    std::shared_ptr<const WildcardPattern> m_pattern;
    // Whether m_pattern is made from the whole of m_patternText, not for one folder of a search.
    bool m_filterIsWholePattern = true;
    bool m_hidden = false;
    bool m_readStale = true;
    bool m_filterStale = true;
    engine::SharedListing m_listing;
    // Indexes of the listed files among the listing's entries, which are in name order already.
    std::vector<std::uint32_t> m_listed;
    std::function<bool()> m_yield;
};

} // namespace fslists
