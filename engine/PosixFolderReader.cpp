#include "PosixFolderReader.h"

#include "EntryGathering.h"
#include "HashRangeParts.h"
#include "LinkLookups.h"
#include "NameOrder.h"
#include "Nanoseconds.h"
#include "PseudoFileSystems.h"
#include "ThreadScratch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
            gathered.links = std::vector<std::uint32_t>();
        }
        return;
    }
    sortIntoListing(entries, names, listing);
    entries = std::vector<FolderEntry>();
    names = std::string();
    gathered.links = std::vector<std::uint32_t>();
}

// The folder's attributes as its file system last told them, with no round trip to ask again: those
// of the look-up that just opened it. Older ones can only make the stamp tell of a change that did
// not happen, and the folder be read once more, never hide one.
int cachedStat(int fd, struct stat& folder)
{
    struct statx got {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &got) != 0) {
        return fstat(fd, &folder);
    }
    folder.st_dev = makedev(got.stx_dev_major, got.stx_dev_minor);
    folder.st_ino = got.stx_ino;
    folder.st_mode = got.stx_mode;
    folder.st_size = static_cast<off_t>(got.stx_size);
    folder.st_mtim = timespec{got.stx_mtime.tv_sec, got.stx_mtime.tv_nsec};
    folder.st_ctim = timespec{got.stx_ctime.tv_sec, got.stx_ctime.tv_nsec};
    return 0;
}

bool holdsFolders(const FolderListing& listing)
{
    return std::any_of(listing.entries.begin(), listing.entries.end(),
                       [](const FolderEntry& entry) { return entry.kind == EntryKind::Folder; });
}

FolderStamp stampOf(const struct stat& folder)
{
    return FolderStamp{static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino),
                       nanosecondsOf(folder.st_mtim.tv_sec, folder.st_mtim.tv_nsec),
                       nanosecondsOf(folder.st_ctim.tv_sec, folder.st_ctim.tv_nsec)};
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
    return readFolder(FolderPath::at(path), error);
}

SharedListing PosixFolderReader::readFolder(const FolderPath::Shared& path, ReadError& error)
{
    auto listing = std::make_shared<FolderListing>();
    listing->readNs = nowNs();
    Descriptor folderFd(m_keptDescriptors->open(*path, m_openMethod));
    struct stat folder {};
    if (folderFd.get() < 0 || cachedStat(folderFd.get(), folder) != 0) {
        error = ReadError{path->text(), errno};
        return nullptr;
    }
    listing->stamp = stampOf(folder);
    // What a pseudo file system holds is not files: its folders list nothing, wherever they are met.
    if (onPseudoFileSystem(folderFd.get(), listing->stamp.device)) {
        return listing;
    }
    if (const int errnum = readEntries(folderFd.get(), *path, folder, *listing); errnum != 0) {
        error = ReadError{path->text(), errnum};
        return nullptr;
    }
    // Its subfolders are likely read next.
    if (holdsFolders(*listing)) {
        m_keptDescriptors->keep(path, folderFd.release());
    }
    return listing;
}

int PosixFolderReader::readEntries(int fd, const FolderPath& folder, const struct stat& facts,
                                   FolderListing& listing) const
{
    const std::size_t parts = hashRangePartsFor(fd, facts, m_bytesPerPart);
    if (parts > 1) {
        const PartsOutcome outcome = readInHashRangeParts(fd, folder.text(), parts, m_mostNameBytes, listing);
        if (outcome.readInParts) {
            return outcome.errnum;
        }
        if (lseek(fd, 0, SEEK_SET) != 0) {
            return errno;
        }
    }
    // The entries are gathered in buffers this thread keeps, and the listing gets them in one
    // allocation each, made to measure.
    ThreadScratch own;
    GatheredEntries& gathered = threadScratchOr(own).gathered;
    gathered.clear();
    const GatherOutcome outcome = gatherEntries(fd, 0, untilTheEnd, m_mostNameBytes, gathered);
    if (outcome.errnum != 0) {
        return outcome.errnum;
    }
    // Only links need the folder's whole path, to tell where their targets lie.
    if (!gathered.links.empty()) {
        tellLinkKinds(fd, folder.text(), gathered);
        listing.holdsLinks = true;
    }
    handOver(gathered, listing);
    return 0;
}

std::optional<FolderStamp> PosixFolderReader::stamp(const std::string& path)
{
    const Descriptor fd(m_keptDescriptors->open(*FolderPath::at(path), m_openMethod));
    struct stat folder {};
    if (fd.get() < 0 || fstat(fd.get(), &folder) != 0) {
        return std::nullopt;
    }
    return stampOf(folder);
}

bool PosixFolderReader::linksLeadAsListed(const std::string& path, const SharedListing& kept)
{
    const FolderListing& listing = *kept;
    if (!listing.holdsLinks) {
        return true;
    }
    GatheredEntries links;
    for (const FolderEntry& entry : listing.entries) {
        if (entry.isLink) {
            links.links.push_back(static_cast<std::uint32_t>(links.entries.size()));
            links.entries.push_back(FolderEntry{static_cast<std::uint32_t>(links.names.size()),
                                                entry.nameLength, EntryKind::File, true});
            links.names.append(listing.nameOf(entry));
        }
    }
    const Descriptor fd(m_keptDescriptors->open(*FolderPath::at(path), m_openMethod));
    if (fd.get() < 0) {
        return false;
    }
    // Told as a read tells them, so that a link into a file system that does not answer costs no more.
    tellLinkKinds(fd.get(), path, links);
    std::size_t told = 0;
    return std::all_of(listing.entries.begin(), listing.entries.end(), [&](const FolderEntry& entry) {
        return !entry.isLink || links.entries[told++].kind == entry.kind;
    });
}

} // namespace engine
