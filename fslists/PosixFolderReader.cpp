#include "PosixFolderReader.h"

#include "EntryGathering.h"
#include "HashRangeParts.h"
#include "NameOrder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fslists {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

// Gives the listing what a thread gathered: a copy made to measure. A huge folder's names are laid
// out again in the entries' order, since every list goes through them in that order, and names
// left where the file system gave them would each cost that list a cache miss.
void handOver(GatheredEntries& gathered, FolderListing& listing)
{
    std::vector<FolderEntry>& entries = gathered.entries;
    std::string& names = gathered.names;
    constexpr std::size_t mostKeptEntries = 4096;
    if (entries.size() <= mostKeptEntries) {
        listing.entries.assign(entries.begin(), entries.end());
        listing.names.assign(names);
        // Grown by a huge folder in a read that failed: given back.
        if (entries.capacity() > mostKeptEntries) {
            entries = std::vector<FolderEntry>();
            names = std::string();
        }
        return;
    }
    listing.entries = std::exchange(entries, std::vector<FolderEntry>());
    const std::string gatheredNames = std::exchange(names, std::string());
    listing.names.resize(gatheredNames.size());
    // The names a few entries on are asked for early, so that their misses overlap.
    constexpr std::size_t lookAhead = 16;
    std::vector<FolderEntry>& ordered = listing.entries;
    std::size_t laidOut = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (i + lookAhead < ordered.size()) {
            __builtin_prefetch(gatheredNames.data() + ordered[i + lookAhead].nameOffset);
        }
        FolderEntry& entry = ordered[i];
        gatheredNames.copy(listing.names.data() + laidOut, entry.nameLength, entry.nameOffset);
        entry.nameOffset = static_cast<std::uint32_t>(laidOut);
        laidOut += entry.nameLength;
    }
    listing.names.resize(laidOut);
}

// Parts of a folder read side by side may both hold the entry where one ends; a name is in a folder
// once, so the second entry of such a name goes.
void dropRepeatedNames(GatheredEntries& gathered, const std::vector<std::string>& namesMaybeTwice)
{
    std::vector<FolderEntry>& entries = gathered.entries;
    const auto before = [&gathered](const FolderEntry& entry, std::string_view name) {
        return nameLess(gathered.nameOf(entry), name);
    };
    for (const std::string& name : namesMaybeTwice) {
        const auto first = std::lower_bound(entries.begin(), entries.end(), name, before);
        auto end = first;
        while (end != entries.end() && gathered.nameOf(*end) == name) {
            ++end;
        }
        if (end - first > 1) {
            entries.erase(first + 1, end);
        }
    }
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

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Whether this kernel has openat2; it is asked once, and a kernel without it is not asked again.
std::atomic<bool> openat2Missing{false};

// Opens path, or the part of it after dir, with no link followed in any of its steps; -1 with errno
// set when it cannot, and errno ENOSYS when the kernel has no openat2.
int openat2NoLinks(int dir, const char* path)
{
    open_how how{};
    how.flags = folderFlags;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, dir, path, &how, sizeof how));
}

// Opens the folder at path by openat2, in pieces shorter than PATH_MAX each opened from the one
// before, so that no path is too long; two descriptors at most are open at once.
int openInPieces(const std::string& path)
{
    int dir = AT_FDCWD;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.size();
        if (end - start >= PATH_MAX) {
            end = path.rfind('/', start + PATH_MAX - 1);
            if (end == std::string::npos || end <= start) {
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const std::string piece = path.substr(start, end - start);
        const int fd = openat2NoLinks(dir, piece.c_str());
        const int openError = errno;
        if (dir != AT_FDCWD) {
            close(dir);
        }
        if (fd < 0 || end == path.size()) {
            errno = openError;
            return fd;
        }
        dir = fd;
        start = end + 1;
    }
}

// Opens the folder at path one step at a time from the root, each step by its bare name in the
// folder before it and never through a link; two descriptors at most are open at once.
int openStepByStep(const std::string& path)
{
    int dir = open("/", folderFlags);
    std::size_t start = 0;
    while (dir >= 0 && start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            const std::string name = path.substr(start, end - start);
            const int fd = openat(dir, name.c_str(), folderFlags | O_NOFOLLOW);
            const int openError = errno;
            close(dir);
            errno = openError;
            dir = fd;
        }
        start = end + 1;
    }
    return dir;
}

// The pseudo file systems that fstatfs can tell (devtmpfs cannot be told from tmpfs this way).
bool isOfPseudoFileSystemType(int fd)
{
    static constexpr std::array<long, 19> pseudoTypes = {
        PROC_SUPER_MAGIC,
        SYSFS_MAGIC,
        CGROUP_SUPER_MAGIC,
        CGROUP2_SUPER_MAGIC,
        DEVPTS_SUPER_MAGIC,
        SECURITYFS_MAGIC,
        DEBUGFS_MAGIC,
        TRACEFS_MAGIC,
        PSTOREFS_MAGIC,
        BPF_FS_MAGIC,
        0x62656570L /* configfs */,
        0x65735543L /* fusectl */,
        0x19800202L /* mqueue */,
        HUGETLBFS_MAGIC,
        BINFMTFS_MAGIC,
        EFIVARFS_MAGIC,
        NSFS_MAGIC,
        SELINUX_MAGIC,
        RAMFS_MAGIC,
    };
    struct statfs fileSystem {};
    if (fstatfs(fd, &fileSystem) != 0) {
        return false;
    }
    return std::find(pseudoTypes.begin(), pseudoTypes.end(), static_cast<long>(fileSystem.f_type)) !=
           pseudoTypes.end();
}

// Whether the folder open as fd lies on a pseudo file system. Each thread remembers the verdict for
// the last device it asked about, so that the question costs a system call once per device met.
bool onPseudoFileSystem(int fd, std::uint64_t device)
{
    thread_local std::uint64_t lastDevice = 0;
    thread_local bool lastVerdict = false;
    thread_local bool asked = false;
    if (!asked || device != lastDevice) {
        lastVerdict = isOfPseudoFileSystemType(fd);
        lastDevice = device;
        asked = true;
    }
    return lastVerdict;
}

} // namespace

int PosixFolderReader::openFolder(const std::string& path) const
{
    if (m_openMethod == OpenMethod::Openat2IfThere && !openat2Missing.load(std::memory_order_relaxed)) {
        const int fd = openInPieces(path);
        if (fd >= 0 || errno != ENOSYS) {
            return fd;
        }
        openat2Missing.store(true, std::memory_order_relaxed);
    }
    return openStepByStep(path);
}

SharedListing PosixFolderReader::read(const std::string& path, ReadError& error)
{
    auto listing = std::make_shared<FolderListing>();
    listing->readNs = nowNs();
    const Descriptor folderFd(openFolder(path));
    if (folderFd.get() < 0) {
        error = ReadError{path, errno};
        return nullptr;
    }
    struct stat folder {};
    if (fstat(folderFd.get(), &folder) != 0) {
        error = ReadError{path, errno};
        return nullptr;
    }
    listing->stamp = stampOf(folder);
    // What a pseudo file system holds is not files: its folders list nothing, wherever they are met.
    if (onPseudoFileSystem(folderFd.get(), listing->stamp.device)) {
        return listing;
    }
    // The entries are gathered in buffers this thread keeps, and the listing gets them in one
    // allocation each, made to measure.
    thread_local GatheredEntries gathered;
    gathered.clear();
    const std::size_t parts = hashRangePartsFor(folderFd.get(), folder, m_bytesPerPart);
    GatherOutcome outcome;
    bool readWhole = true;
    PartsOutcome partsOutcome;
    if (parts > 1) {
        partsOutcome = gatherInHashRangeParts(folderFd.get(), parts, m_mostNameBytes, gathered);
        readWhole = !partsOutcome.readInParts;
        outcome.errnum = partsOutcome.errnum;
        if (readWhole) {
            gathered.clear();
            outcome.errnum = lseek(folderFd.get(), 0, SEEK_SET) == 0 ? 0 : errno;
        }
    }
    if (readWhole && outcome.errnum == 0) {
        outcome = gatherEntries(folderFd.get(), 0, untilTheEnd, m_mostNameBytes, gathered);
    }
    if (outcome.errnum != 0) {
        error = ReadError{path, outcome.errnum};
        return nullptr;
    }
    sortByName(gathered.entries, gathered.names);
    dropRepeatedNames(gathered, partsOutcome.namesMaybeTwice);
    handOver(gathered, *listing);
    return listing;
}

std::optional<FolderStamp> PosixFolderReader::stamp(const std::string& path)
{
    const int fd = openFolder(path);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat folder {};
    const bool known = fstat(fd, &folder) == 0;
    close(fd);
    if (!known) {
        return std::nullopt;
    }
    return stampOf(folder);
}

} // namespace fslists
