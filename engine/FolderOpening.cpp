#include "FolderOpening.h"

#include "ReadProgress.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine {

namespace {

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
        noteAnswer();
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
            noteAnswer();
            close(dir);
            errno = openError;
            dir = fd;
        }
        start = end + 1;
    }
    return dir;
}

} // namespace

int openFolder(const std::string& path, OpenMethod method)
{
    // A system call would take a path with a zero byte as cut short there, and open another folder.
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    if (method == OpenMethod::Openat2IfThere && !openat2Missing.load(std::memory_order_relaxed)) {
        const int fd = openInPieces(path);
        if (fd >= 0 || errno != ENOSYS) {
            return fd;
        }
        openat2Missing.store(true, std::memory_order_relaxed);
    }
    return openStepByStep(path);
}

Descriptor::~Descriptor()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

} // namespace engine
