#include "HashRangeParts.h"

#include "EntryGathering.h"
#include "LinkLookups.h"
#include "NameOrder.h"
#include "Processors.h"
#include "ReadProgress.h"
#include "SideBySide.h"
#include "Tuning.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace engine {

namespace {

// In an indexed folder ext4 gives a 64-bit process each entry's position as its name's hash: the
// major hash less its lowest bit in the upper half, the minor hash in the lower. Any position may be
// sought, and reading then goes on from the first entry whose hash is there or after it.
constexpr std::uint64_t majorHashes = std::uint64_t{1} << 31;

std::uint64_t partStart(std::size_t part, std::size_t parts)
{
    return (majorHashes * part / parts) << 32U;
}

struct Part {
    GatheredEntries gathered;
    GatherOutcome outcome;
    bool opened = false;
    SortedRun sorted;
};

// Reads one part, tells its links and sorts it. The first part is read from fd itself, which stands
// at the folder's start; each other from a descriptor of its own, opened on the folder itself rather
// than its path.
void readPart(int folderFd, std::string_view folder, std::size_t index, std::size_t parts,
              std::size_t mostNameBytes, Part& part)
{
    const std::uint64_t start = partStart(index, parts);
    const std::uint64_t end = index + 1 == parts ? untilTheEnd : partStart(index + 1, parts);
    if (index == 0) {
        part.opened = true;
        part.outcome = gatherEntries(folderFd, start, end, mostNameBytes, part.gathered);
    } else {
        const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        if (lseek(fd, static_cast<off_t>(start), SEEK_SET) == static_cast<off_t>(start)) {
            part.opened = true;
            part.outcome = gatherEntries(fd, start, end, mostNameBytes, part.gathered);
        }
        close(fd);
    }
    if (part.opened && part.outcome.errnum == 0) {
        tellLinkKinds(folderFd, folder, part.gathered);
    }
    if (part.opened && part.outcome.errnum == 0 && part.outcome.positionsInOrder) {
        part.sorted = SortedRun(part.gathered.entries, part.gathered.names);
    }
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
        {static_cast<std::size_t>(folder.st_size) / bytesPerPart, tuning::mostParts, usableProcessors()});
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

PartsOutcome readInHashRangeParts(int fd, std::string_view folder, std::size_t parts,
                                  std::size_t mostNameBytes, FolderListing& listing)
{
    std::vector<Part> read(parts);
    // Every part's answers are the read's, whichever thread gets them.
    ReadProgress* const progress = currentReadProgress();
    sideBySide(parts, [&](std::size_t index) {
        std::optional<ReadProgressScope> answers;
        if (progress != nullptr) {
            answers.emplace(*progress);
        }
        readPart(fd, folder, index, parts, mostNameBytes, read[index]);
    });
    PartsOutcome outcome;
    std::size_t nameBytes = 0;
    for (const Part& part : read) {
        if (!part.opened || !part.outcome.positionsInOrder) {
            outcome.readInParts = false;
        } else if (outcome.errnum == 0) {
            outcome.errnum = part.outcome.errnum;
        }
        nameBytes += part.gathered.names.size();
    }
    if (!outcome.readInParts || outcome.errnum != 0) {
        return outcome;
    }
    if (nameBytes > mostNameBytes) {
        return PartsOutcome{EOVERFLOW, true};
    }
    // A part whose range holds no entry reads the first entry of the next part and stops: the merge
    // meets that name twice in a row and lists it once.
    std::vector<SortedRun> runs;
    runs.reserve(parts);
    for (Part& part : read) {
        listing.holdsLinks = listing.holdsLinks || !part.gathered.links.empty();
        runs.push_back(std::move(part.sorted));
    }
    mergeIntoListing(runs, listing);
    return outcome;
}

} // namespace engine
