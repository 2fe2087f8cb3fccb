#include "EntryGathering.h"

#include "ReadProgress.h"
#include "ThreadScratch.h"
#include "Tuning.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace engine {

namespace {

EntryKind kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    return S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

// What an entry is, as far as the folder's own file system tells; a link is a file until told.
EntryKind kindOf(int dirFd, const dirent64& entry, bool& isLink)
{
    isLink = false;
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_LNK:
        isLink = true;
        return EntryKind::File;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat own {};
    if (fstatat(dirFd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Other;
    }
    isLink = S_ISLNK(own.st_mode);
    return isLink ? EntryKind::File : kindOfMode(own.st_mode);
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

GatherOutcome gatherEntries(int fd, std::uint64_t startsAt, std::uint64_t stopsAt, std::size_t mostNameBytes,
                            GatheredEntries& into)
{
    // Each of the engine's threads reads folders into a buffer of its own, kept from one folder to
    // the next; any other thread, into one for this folder alone.
    ThreadScratch own;
    std::vector<char>& buffer = threadScratchOr(own).entryBuffer;
    if (buffer.empty()) {
        buffer.resize(tuning::entryBufferBytes);
    }
    GatherOutcome outcome;
    // Whatever positions a file system gives, a stream read to its end is read whole.
    const bool bounded = stopsAt != untilTheEnd;
    // An entry's own position is the one the entry before it gives as the next.
    std::uint64_t position = startsAt;
    for (;;) {
        const ssize_t got = getdents64(fd, buffer.data(), buffer.size());
        noteAnswer();
        if (got < 0) {
            outcome.errnum = errno;
            return outcome;
        }
        if (got == 0) {
            return outcome;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            if (bounded && position >= stopsAt) {
                return outcome;
            }
            const auto next = static_cast<std::uint64_t>(entry->d_off);
            if (next < position) {
                outcome.positionsInOrder = false;
            }
            position = next;
            if (isDotOrDotDot(entry->d_name)) {
                continue;
            }
            const std::string_view name(entry->d_name);
            // Past this, an entry's name offset would wrap round and give another entry's name.
            if (name.size() > mostNameBytes - into.names.size()) {
                outcome.errnum = EOVERFLOW;
                return outcome;
            }
            bool isLink = false;
            const EntryKind kind = kindOf(fd, *entry, isLink);
            if (isLink) {
                into.links.push_back(static_cast<std::uint32_t>(into.entries.size()));
            }
            into.entries.push_back(FolderEntry{static_cast<std::uint32_t>(into.names.size()),
                                               static_cast<std::uint32_t>(name.size()), kind, isLink});
            into.names.append(name);
        }
    }
}

} // namespace engine
