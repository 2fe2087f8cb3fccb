#pragma once

#include "FolderReader.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/** A folder's entries as read, in the order the file system gave them. */
struct GatheredEntries {
    std::vector<FolderEntry> entries;
    /** Every entry's name, back to back. */
    std::string names;
    /**
     * The indexes in entries of the symbolic links, listed as files until where each leads is told
     * (tellLinkKinds), which may wait on other file systems than the folder's own.
     */
    std::vector<std::uint32_t> links;

    void clear()
    {
        entries.clear();
        names.clear();
        links.clear();
    }
};

/** How a stream of entries ended. */
struct GatherOutcome {
    /** 0, or why the folder could not be read (EOVERFLOW: the names pass what may be kept). */
    int errnum = 0;
    /** Whether every entry's position came at or after the one before it and at or after startsAt. */
    bool positionsInOrder = true;
};

/** Stands for no bound: the stream is read to its end. */
constexpr std::uint64_t untilTheEnd = std::numeric_limits<std::uint64_t>::max();

/**
 * Appends to into the entries of the folder open as fd, from where the descriptor stands (at
 * position startsAt) up to its end, or up to the first entry whose position is stopsAt or past it;
 * "." and ".." are left out. Names may take mostNameBytes bytes together in into. Only the folder's
 * own file system is asked: links are noted in into.links, and where they lead is left untold.
 */
GatherOutcome gatherEntries(int fd, std::uint64_t startsAt, std::uint64_t stopsAt, std::size_t mostNameBytes,
                            GatheredEntries& into);

} // namespace engine
