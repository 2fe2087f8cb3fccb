#include "FirstBytes.h"

#include "FileChanges.h"
#include "FolderOpening.h"
#include "ReadProgress.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// Notes that the file system answered a call that gave result, errno left as the call set it.
template <typename Result> Result answered(Result result)
{
    const int error = errno;
    noteAnswer();
    errno = error;
    return result;
}

} // namespace

int readFirstBytes(const std::string& path, std::size_t most, std::string& bytes)
{
    bytes.clear();
    const std::size_t slash = path.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash + 1);
    if (name.empty() || path.front() != '/' || name == "." || name == ".." ||
        path.find('\0') != std::string::npos) {
        return EINVAL;
    }
    const Descriptor folder(openFolder(slash == 0 ? "/" : path.substr(0, slash), OpenMethod::Openat2IfThere));
    if (folder.get() < 0) {
        return errno;
    }
    const std::string bareName(name);
    struct stat status {};
    if (answered(fstatat(folder.get(), bareName.c_str(), &status, AT_SYMLINK_NOFOLLOW)) != 0) {
        return errno;
    }
    // Where the kernel protects links, it would not follow a planted one for the user's program either.
    const bool isLink = S_ISLNK(status.st_mode);
    if (isLink && linkAt(path).planted) {
        return EACCES;
    }
    // A descriptor that only names the file, opened with no side effect whatever it is, which a real
    // open then reopens once it is known to be a regular file: the file checked is the file read. A
    // name that was no link is not followed should it have become one since.
    const Descriptor named(
        answered(openat(folder.get(), bareName.c_str(), O_PATH | O_CLOEXEC | (isLink ? 0 : O_NOFOLLOW))));
    if (named.get() < 0 || answered(fstat(named.get(), &status)) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode)) {
        return EINVAL;
    }
    if (status.st_size == 0 || most == 0) {
        return 0;
    }
    const std::string reopened = "/proc/self/fd/" + std::to_string(named.get());
    const Descriptor file(answered(open(reopened.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)));
    if (file.get() < 0) {
        return errno;
    }
    bytes.resize(most);
    std::size_t got = 0;
    while (got < most) {
        const ssize_t length = answered(read(file.get(), bytes.data() + got, most - got));
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length < 0) {
            const int error = errno;
            bytes.clear();
            return error;
        }
        if (length == 0) {
            break;
        }
        got += static_cast<std::size_t>(length);
    }
    bytes.resize(got);
    return 0;
}

} // namespace engine
