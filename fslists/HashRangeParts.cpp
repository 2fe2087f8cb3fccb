#include "HashRangeParts.h"

#include "Processors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fslists {

namespace {

// In an indexed folder ext4 gives a 64-bit process each entry's position as its name's hash: the
// major hash less its lowest bit in the upper half, the minor hash in the lower. Any position may be
// sought, and reading then goes on from the first entry whose hash is there or after it.
constexpr std::uint64_t majorHashes = std::uint64_t{1} << 31;

std::uint64_t partStart(std::size_t part, std::size_t parts)
{
    return (majorHashes * part / parts) << 32U;
}

// The most parts: past eight, the kernel's own locks take what more threads would give.
constexpr std::size_t mostParts = 8;

struct Part {
    GatheredEntries gathered;
    GatherOutcome outcome;
    bool opened = false;
};

// Reads one part from a descriptor of its own, opened on the folder itself rather than its path.
void readPart(int folderFd, std::size_t index, std::size_t parts, std::size_t mostNameBytes, Part& part)
{
    const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const std::uint64_t start = partStart(index, parts);
    const std::uint64_t end = index + 1 == parts ? untilTheEnd : partStart(index + 1, parts);
    if (lseek(fd, static_cast<off_t>(start), SEEK_SET) == static_cast<off_t>(start)) {
        part.opened = true;
        part.outcome = gatherEntries(fd, start, end, mostNameBytes, part.gathered);
    }
    close(fd);
}

} // namespace

std::size_t hashRangePartsFor(int fd, const struct stat& folder, std::size_t bytesPerPart)
{
    // Most folders are small, and are told apart by their size alone, asking nothing more.
    if (bytesPerPart == 0 || folder.st_size < 0 ||
        static_cast<std::size_t>(folder.st_size) / bytesPerPart < 2) {
        return 1;
    }
    const std::size_t parts = std::min<std::size_t>(
        {static_cast<std::size_t>(folder.st_size) / bytesPerPart, mostParts, usableProcessors()});
    if (parts < 2) {
        return 1;
    }
    struct statfs fileSystem {};
    if (fstatfs(fd, &fileSystem) != 0 || fileSystem.f_type != EXT4_SUPER_MAGIC) {
        return 1;
    }
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (static_cast<unsigned>(flags) & FS_INDEX_FL) == 0) {
        return 1;
    }
    return parts;
}

PartsOutcome gatherInHashRangeParts(int fd, std::size_t parts, std::size_t mostNameBytes,
                                    GatheredEntries& into)
{
    std::vector<Part> later(parts - 1);
    GatherOutcome first;
    try {
        std::vector<std::jthread> readers;
        for (std::size_t index = 1; index < parts; ++index) {
            readers.emplace_back(readPart, fd, index, parts, mostNameBytes, std::ref(later[index - 1]));
        }
        first = gatherEntries(fd, 0, partStart(1, parts), mostNameBytes, into);
    } catch (const std::system_error&) {
        return PartsOutcome{0, false, {}};
    }
    PartsOutcome outcome{first.errnum, first.positionsInOrder, {}};
    for (Part& part : later) {
        if (!part.opened || !part.outcome.positionsInOrder) {
            outcome.readInParts = false;
        } else if (outcome.errnum == 0) {
            outcome.errnum = part.outcome.errnum;
        }
    }
    if (!outcome.readInParts || outcome.errnum != 0) {
        return outcome;
    }
    std::size_t entries = into.entries.size();
    std::size_t nameBytes = into.names.size();
    for (const Part& part : later) {
        entries += part.gathered.entries.size();
        nameBytes += part.gathered.names.size();
    }
    if (nameBytes > mostNameBytes) {
        return PartsOutcome{EOVERFLOW, true, {}};
    }
    into.entries.reserve(entries);
    into.names.reserve(nameBytes);
    for (std::size_t index = 0; index < later.size(); ++index) {
        const GatheredEntries& gathered = later[index].gathered;
        // A part whose first entry lies past its end stops right after it: that entry is then also
        // the first of the next part.
        if (index + 1 < later.size() && gathered.entries.size() == 1) {
            outcome.namesMaybeTwice.emplace_back(gathered.nameOf(gathered.entries.front()));
        }
        const auto base = static_cast<std::uint32_t>(into.names.size());
        into.names.append(gathered.names);
        for (FolderEntry entry : gathered.entries) {
            entry.nameOffset += base;
            into.entries.push_back(entry);
        }
    }
    return outcome;
}

} // namespace fslists
