#include "RealPath.h"

#include "PathSyntax.h"
#include "WithinLimit.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int mostLinksFollowed = 40;

// What the look-up of one name found; written by the call's thread, read once the call is done.
struct LookUp {
    bool isFolder = false;
    bool isLink = false;
    std::string target;
};

int lookUp(const std::string& path, LookUp& found)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return errno;
    }
    found.isFolder = S_ISDIR(status.st_mode);
    if (!S_ISLNK(status.st_mode)) {
        return 0;
    }
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
        return errno;
    }
    if (static_cast<std::size_t>(length) == buffer.size()) {
        return ENAMETOOLONG;
    }
    found.isLink = true;
    found.target.assign(buffer.data(), static_cast<std::size_t>(length));
    return 0;
}

// The folder on whose file system the look-up of the name at path waits: the mount point that path
// is, else the folder it is looked up in. A look-up stuck there is then the pending call on it.
std::string folderLookedUpIn(const std::string& path, const std::string& folder,
                             const std::vector<std::string>& mountPoints)
{
    return std::find(mountPoints.begin(), mountPoints.end(), path) != mountPoints.end() ? path : folder;
}

// The names of path, in order, before those still to be resolved.
void putNamesFirst(std::string_view path, std::deque<std::string>& names)
{
    std::deque<std::string> first;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (!name.empty() && name != ".") {
            first.emplace_back(name);
        }
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    names.insert(names.begin(), first.begin(), first.end());
}

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string realPathWithin(const std::string& path, std::chrono::milliseconds patience)
{
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    // The lambda holds its own copy of normal, since it may still run after this function has
    // returned.
    std::optional<std::string> real = resultWithin<std::string>(patience, [normal] {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(normal, error);
        return error ? normal : resolved.string();
    });
    return real ? std::move(*real) : normal;
}

std::optional<std::string> realPathByLookUps(const std::string& path,
                                             const std::vector<std::string>& mountPoints,
                                             const FileSystemCall& call)
{
    std::deque<std::string> names;
    putNamesFirst(path, names);
    std::string resolved = "/";
    int linksFollowed = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        // The folder resolved so far is real, so its parent by name is its parent on the disk.
        if (name == "..") {
            resolved = parentOf(resolved);
            continue;
        }
        std::string candidate = childPath(resolved, name);
        auto found = std::make_shared<LookUp>();
        const int outcome = call(folderLookedUpIn(candidate, resolved, mountPoints),
                                 [candidate, found] { return lookUp(candidate, *found); });
        if (outcome == ETIMEDOUT || outcome == ECANCELED) {
            return std::nullopt;
        }
        if (outcome != 0 || (found->isLink && ++linksFollowed > mostLinksFollowed)) {
            return path;
        }
        if (!found->isLink) {
            if (!found->isFolder && !names.empty()) {
                return path;
            }
            resolved = std::move(candidate);
        } else {
            if (found->target.starts_with('/')) {
                resolved = "/";
            }
            putNamesFirst(found->target, names);
        }
    }
    return resolved;
}

} // namespace engine
