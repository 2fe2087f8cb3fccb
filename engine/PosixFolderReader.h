#pragma once

#include "FolderReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace engine {

/**
 * Reads folders with getdents64, taking the entry type it gives and asking stat only where it must.
 * A folder is opened without following a link in any step of its path, so a folder swapped for a
 * link fails as unreadable (ELOOP or ENOTDIR) instead of leading elsewhere, and paths of any
 * length open. A folder on a pseudo file system lists nothing. A folder whose names together
 * pass what a listing can address fails with EOVERFLOW. A large folder that ext4 keeps in hash order
 * is read by several threads at once, each over a range of hashes.
 */
class PosixFolderReader : public FolderReader {
public:
    /** How folders are opened: by openat2 where the kernel has it, or always one step at a time. */
    enum class OpenMethod { Openat2IfThere, StepByStep };

    /** The most bytes of names one listing holds: what its 32-bit name offsets reach. */
    static constexpr std::size_t mostNameBytesAddressable = std::numeric_limits<std::uint32_t>::max();

    /**
     * How large, in bytes, an indexed ext4 folder is for each thread that reads it: a quarter of a
     * megabyte is about seven thousand entries.
     */
    static constexpr std::size_t defaultBytesPerPart = std::size_t{256} * 1024;

    /**
     * Reads folders whose names take at most mostNameBytes bytes together; an indexed ext4 folder
     * is read in parts side by side, one for each bytesPerPart of its size (none when 0).
     */
    explicit PosixFolderReader(std::size_t mostNameBytes = mostNameBytesAddressable,
                               OpenMethod openMethod = OpenMethod::Openat2IfThere,
                               std::size_t bytesPerPart = defaultBytesPerPart)
        : m_mostNameBytes(std::min(mostNameBytes, mostNameBytesAddressable))
        , m_openMethod(openMethod)
        , m_bytesPerPart(bytesPerPart)
    {
    }

    SharedListing read(const std::string& path, ReadError& error) override;
    std::optional<FolderStamp> stamp(const std::string& path) override;

private:
    // The folder's descriptor, or -1 with errno set.
    int openFolder(const std::string& path) const;

    std::size_t m_mostNameBytes;
    OpenMethod m_openMethod;
    std::size_t m_bytesPerPart;
};

} // namespace engine
