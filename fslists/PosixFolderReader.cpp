#include "PosixFolderReader.h"

#include "NameOrder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fslists {

namespace {

struct FolderCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

EntryKind kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    return S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

// A link is listed as a file unless it leads to a folder; one that leads nowhere is still a file.
EntryKind kindOfLink(int dirFd, const char* name)
{
    struct stat target {};
    if (fstatat(dirFd, name, &target, 0) != 0) {
        return EntryKind::File;
    }
    return S_ISDIR(target.st_mode) ? EntryKind::Other : EntryKind::File;
}

EntryKind kindOf(int dirFd, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_LNK:
        return kindOfLink(dirFd, entry.d_name);
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat own {};
    if (fstatat(dirFd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Other;
    }
    return S_ISLNK(own.st_mode) ? kindOfLink(dirFd, entry.d_name) : kindOfMode(own.st_mode);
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

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

SharedListing PosixFolderReader::read(const std::string& path, ReadError& error)
{
    auto listing = std::make_shared<FolderListing>();
    listing->readNs = nowNs();
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = ReadError{path, errno};
        return nullptr;
    }
    struct stat folder {};
    if (fstat(fd, &folder) != 0) {
        error = ReadError{path, errno};
        close(fd);
        return nullptr;
    }
    listing->stamp = stampOf(folder);
    const std::unique_ptr<DIR, FolderCloser> dir(fdopendir(fd));
    if (!dir) {
        error = ReadError{path, errno};
        close(fd);
        return nullptr;
    }
    std::vector<FolderEntry>& entries = listing->entries;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                error = ReadError{path, errno};
                return nullptr;
            }
            break;
        }
        if (!isDotOrDotDot(entry->d_name)) {
            const std::string_view name(entry->d_name);
            // Past this, an entry's name offset would wrap round and give another entry's name.
            if (name.size() > m_mostNameBytes - listing->names.size()) {
                error = ReadError{path, EOVERFLOW};
                return nullptr;
            }
            entries.push_back(FolderEntry{static_cast<std::uint32_t>(listing->names.size()),
                                          static_cast<std::uint32_t>(name.size()), kindOf(fd, *entry)});
            listing->names.append(name);
        }
    }
    const FolderListing& sorted = *listing;
    std::sort(entries.begin(), entries.end(), [&sorted](const FolderEntry& a, const FolderEntry& b) {
        return nameLess(sorted.nameOf(a), sorted.nameOf(b));
    });
    return listing;
}

std::optional<FolderStamp> PosixFolderReader::stamp(const std::string& path)
{
    struct stat folder {};
    if (stat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return std::nullopt;
    }
    return stampOf(folder);
}

} // namespace fslists
