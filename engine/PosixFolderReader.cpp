#include "PosixFolderReader.h"

#include "EntryGathering.h"
#include "HashRangeParts.h"
#include "NameOrder.h"
#include "PseudoFileSystems.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace engine {

namespace {

// Gives the listing what a thread gathered, in name order. A folder of a few thousand entries at
// most is sorted and copied to measure; past that, its names are laid out again in the entries'
// order, and the buffers that grew for it are given back.
void handOver(GatheredEntries& gathered, FolderListing& listing)
{
    std::vector<FolderEntry>& entries = gathered.entries;
    std::string& names = gathered.names;
    if (entries.size() <= tuning::mostKeptEntries) {
        sortByName(entries, names);
        listing.entries.assign(entries.begin(), entries.end());
        listing.names.assign(names);
        // Grown by a huge folder in a read that failed: given back.
        if (entries.capacity() > tuning::mostKeptEntries) {
            entries = std::vector<FolderEntry>();
            names = std::string();
        }
        return;
    }
    sortIntoListing(entries, names, listing);
    entries = std::vector<FolderEntry>();
    names = std::string();
}

FolderStamp stampOf(const struct stat& folder)
{
    constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
    return FolderStamp{static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino),
                       folder.st_mtim.tv_sec * nanosecondsPerSecond + folder.st_mtim.tv_nsec,
                       folder.st_ctim.tv_sec * nanosecondsPerSecond + folder.st_ctim.tv_nsec};
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

SharedListing PosixFolderReader::read(const std::string& path, ReadError& error)
{
    auto listing = std::make_shared<FolderListing>();
    listing->readNs = nowNs();
    const Descriptor folderFd(openFolder(path, m_openMethod));
    struct stat folder {};
    if (folderFd.get() < 0 || fstat(folderFd.get(), &folder) != 0) {
        error = ReadError{path, errno};
        return nullptr;
    }
    listing->stamp = stampOf(folder);
    // What a pseudo file system holds is not files: its folders list nothing, wherever they are met.
    if (onPseudoFileSystem(folderFd.get(), listing->stamp.device)) {
        return listing;
    }
    if (const int errnum = readEntries(folderFd.get(), folder, *listing); errnum != 0) {
        error = ReadError{path, errnum};
        return nullptr;
    }
    return listing;
}

int PosixFolderReader::readEntries(int fd, const struct stat& folder, FolderListing& listing) const
{
    const std::size_t parts = hashRangePartsFor(fd, folder, m_bytesPerPart);
    if (parts > 1) {
        const PartsOutcome outcome = readInHashRangeParts(fd, parts, m_mostNameBytes, listing);
        if (outcome.readInParts) {
            return outcome.errnum;
        }
        if (lseek(fd, 0, SEEK_SET) != 0) {
            return errno;
        }
    }
    // The entries are gathered in buffers this thread keeps, and the listing gets them in one
    // allocation each, made to measure.
    thread_local GatheredEntries gathered;
    gathered.clear();
    const GatherOutcome outcome = gatherEntries(fd, 0, untilTheEnd, m_mostNameBytes, gathered);
    if (outcome.errnum != 0) {
        return outcome.errnum;
    }
    handOver(gathered, listing);
    return 0;
}

std::optional<FolderStamp> PosixFolderReader::stamp(const std::string& path)
{
    const Descriptor fd(openFolder(path, m_openMethod));
    struct stat folder {};
    if (fd.get() < 0 || fstat(fd.get(), &folder) != 0) {
        return std::nullopt;
    }
    return stampOf(folder);
}

} // namespace engine
