#pragma once

#include "EntryGathering.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fslists {

/**
 * Into how many parts the folder open as fd is best read, each part on a thread of its own: one,
 * unless it is a folder that ext4 keeps in the order of its names' hashes (an indexed folder), at
 * least two bytesPerPart large, and this process may run on more than one processor.
 */
std::size_t hashRangePartsFor(int fd, const struct stat& folder, std::size_t bytesPerPart);

/** How a read in parts went. */
struct PartsOutcome {
    /** 0, or why the folder could not be read. */
    int errnum = 0;
    /** False when the parts could not be read apart; the folder is then to be read whole. */
    bool readInParts = true;
    /** Names that may have been read twice, once at the end of a part and once at the start of the next. */
    std::vector<std::string> namesMaybeTwice;
};

/**
 * Appends to into the entries of the indexed ext4 folder open as fd (at its start), read in parts
 * over ranges of name hashes, side by side, the first part on this thread. An entry just past the
 * end of a part may be read twice: into then holds it twice, and the caller drops one.
 */
PartsOutcome gatherInHashRangeParts(int fd, std::size_t parts, std::size_t mostNameBytes,
                                    GatheredEntries& into);

} // namespace fslists
