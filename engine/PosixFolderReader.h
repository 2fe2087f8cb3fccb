#pragma once

#include "FolderOpening.h"
#include "FolderReader.h"
#include "KeptDescriptors.h"
#include "Tuning.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

struct stat;

namespace engine {

/**
 * Reads folders with getdents64, taking the entry type it gives and asking stat only where it must.
 * A folder is opened without following a link in any step of its path: from the descriptor of its
 * parent when that was read lately (KeptDescriptors), else by its whole path (openFolder). A folder on a
 * pseudo file system lists nothing. A folder whose names together pass what a listing can address
 * fails with EOVERFLOW. A large folder that ext4 keeps in hash order is read by several threads at
 * once, each over a range of hashes (HashRangeParts).
 */
class PosixFolderReader : public FolderReader {
public:
    /** The most bytes of names one listing holds: what its 32-bit name offsets reach. */
    static constexpr std::size_t mostNameBytesAddressable = std::numeric_limits<std::uint32_t>::max();

    /**
     * Reads folders whose names take at most mostNameBytes bytes together; an indexed ext4 folder
     * is read in parts side by side, one for each bytesPerPart of its size (none when 0).
     */
    explicit PosixFolderReader(std::size_t mostNameBytes = mostNameBytesAddressable,
                               OpenMethod openMethod = OpenMethod::Openat2IfThere,
                               std::size_t bytesPerPart = tuning::bytesPerPart)
        : m_mostNameBytes(std::min(mostNameBytes, mostNameBytesAddressable))
        , m_openMethod(openMethod)
        , m_bytesPerPart(bytesPerPart)
    {
    }

    SharedListing read(const std::string& path, ReadError& error) override;
    SharedListing readFolder(const FolderPath::Shared& folder, ReadError& error) override;
    std::optional<FolderStamp> stamp(const std::string& path) override;
    bool linksLeadAsListed(const std::string& path, const SharedListing& listing) override;
    void letGoOfKept() override { m_keptDescriptors->letGoOfAll(); }

private:
    // Reads the entries of folder, open as fd and whose stat is facts, into listing; 0 or an errno.
    int readEntries(int fd, const FolderPath& folder, const struct stat& facts, FolderListing& listing) const;

    std::size_t m_mostNameBytes;
    OpenMethod m_openMethod;
    std::size_t m_bytesPerPart;
    std::unique_ptr<KeptDescriptors> m_keptDescriptors = std::make_unique<KeptDescriptors>();
};

} // namespace engine
