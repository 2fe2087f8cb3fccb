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

namespace engine {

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

// Gives the listing what a thread gathered, in name order. A folder of a few thousand entries at
// most is sorted and copied to measure; past that, its names are laid out again in the entries'
// order, and the buffers that grew for it are given back.
void handOver(GatheredEntries& gathered, FolderListing& listing)
{
    std::vector<FolderEntry>& entries = gathered.entries;
    std::string& names = gathered.names;
    constexpr std::size_t mostKeptEntries = 4096;
    if (entries.size() <= mostKeptEntries) {
        sortByName(entries, names);
        listing.entries.assign(entries.begin(), entries.end());
        listing.names.assign(names);
        // Grown by a huge folder in a read that failed: given back.
        if (entries.capacity() > mostKeptEntries) {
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
    const std::size_t parts = hashRangePartsFor(folderFd.get(), folder, m_bytesPerPart);
    if (parts > 1) {
        const PartsOutcome outcome = readInHashRangeParts(folderFd.get(), parts, m_mostNameBytes, *listing);
        if (outcome.readInParts) {
            if (outcome.errnum != 0) {
                error = ReadError{path, outcome.errnum};
                return nullptr;
            }
            return listing;
        }
        if (lseek(folderFd.get(), 0, SEEK_SET) != 0) {
            error = ReadError{path, errno};
            return nullptr;
        }
    }
    // The entries are gathered in buffers this thread keeps, and the listing gets them in one
    // allocation each, made to measure.
    thread_local GatheredEntries gathered;
    gathered.clear();
    const GatherOutcome outcome = gatherEntries(folderFd.get(), 0, untilTheEnd, m_mostNameBytes, gathered);
    if (outcome.errnum != 0) {
        error = ReadError{path, outcome.errnum};
        return nullptr;
    }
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

} // namespace engine
