/*
 * Lists a folder through one descriptor, leaving out its "." and ".." entries. An entry's kind
 * comes from the type readdir reports, or, where that is missing or a link, from fstatat relative
 * to the open folder. An empty optional means the folder was read to its end.
 */
#include "PosixDirReader.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fslists {

namespace {

struct DirCloser {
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
    // Without following links, so that a link shows as one and goes to kindOfLink.
    if (fstatat(dirFd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Other;
    }
    return S_ISLNK(own.st_mode) ? kindOfLink(dirFd, entry.d_name) : kindOfMode(own.st_mode);
}

bool isDotOrDotDot(const char* name)
{
    // Tested left to right, so nothing past the terminator is read; "..a" fails at name[2] and is
    // kept.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

std::optional<ReadError> PosixDirReader::read(const std::string& path, std::vector<DirEntry>& entries)
{
    entries.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return ReadError{path, errno};
    }
    // On success the stream owns fd, which closedir closes; kindOf may use fd only while dir
    // lives.
    const std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        const int error = errno;
        close(fd);
        return ReadError{path, error};
    }
    for (;;) {
        // Null means either end or failure, told apart by errno alone, which a failed fstatat in
        // the previous round may have set.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                // Entries gathered before the failure stay in the vector.
                return ReadError{path, errno};
            }
            return std::nullopt;
        }
        if (!isDotOrDotDot(entry->d_name)) {
            entries.push_back(DirEntry{entry->d_name, kindOf(fd, *entry)});
        }
    }
}

} // namespace fslists
