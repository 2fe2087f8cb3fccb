#pragma once

#include "FolderReader.h"

#include <cstddef>
#include <string_view>
#include <sys/stat.h>

namespace engine {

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
};

/**
 * Reads the indexed ext4 folder at folder, open as fd (at its start), in parts over ranges of name
 * hashes, side by side, the first part on this thread, each part's links told (tellLinkKinds) and
 * the part sorted on the thread that read it, as part of this thread's read; then gives listing the
 * entries of all parts merged in name order. Names may take mostNameBytes bytes together. An entry
 * just past the end of a part, read twice, is listed once.
 */
PartsOutcome readInHashRangeParts(int fd, std::string_view folder, std::size_t parts,
                                  std::size_t mostNameBytes, FolderListing& listing);

} // namespace engine
