#pragma once

#include "FolderReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace fslists {

/**
 * Reads folders with readdir, taking the entry type it gives and asking stat only where it must.
 * A folder whose names together pass what a listing can address fails with EOVERFLOW.
 */
class PosixFolderReader : public FolderReader {
public:
    /** The most bytes of names one listing holds: what its 32-bit name offsets reach. */
    static constexpr std::size_t mostNameBytesAddressable = std::numeric_limits<std::uint32_t>::max();

    /** Reads folders whose names take at most mostNameBytes bytes together. */
    explicit PosixFolderReader(std::size_t mostNameBytes = mostNameBytesAddressable)
        : m_mostNameBytes(std::min(mostNameBytes, mostNameBytesAddressable))
    {
    }

    SharedListing read(const std::string& path, ReadError& error) override;
    std::optional<FolderStamp> stamp(const std::string& path) override;

private:
    std::size_t m_mostNameBytes;
};

} // namespace fslists
