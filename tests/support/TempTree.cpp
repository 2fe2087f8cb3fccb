/*
 * Makes a uniquely named folder under the system's temporary directory, fills it with files,
 * folders, links and fifos on request, and deletes it all on destruction. Paths given to the
 * methods are relative to that folder, and missing parent folders are made on the way. Deep chains
 * are built and removed one level at a time through folder descriptors, so the length of the full
 * path does not limit them.
 */
#include "TempTree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// O_NOFOLLOW makes opening a symbolic link fail, so removal cannot step through a link to a folder
// outside the tree.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes every entry of the folder open as folder except its subfolders, and names one of those.
std::optional<std::string> removeAllButOneSubfolder(int folder)
{
    // closedir also closes the descriptor under it, so a duplicate is handed over and the caller's
    // stays open. The two share one read position, so each call needs a newly opened folder to see
    // all its entries.
    const int readable = dup(folder);
    DIR* entries = readable < 0 ? nullptr : fdopendir(readable);
    if (entries == nullptr) {
        if (readable >= 0) {
            close(readable);
        }
        return std::nullopt;
    }
    std::optional<std::string> subfolder;
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status {};
        // Some file systems report no type, and then fstatat decides. A link to a folder does not
        // count as a folder here, so the link itself is unlinked and its target stays.
        const bool isFolder =
            entry->d_type == DT_DIR ||
            (entry->d_type == DT_UNKNOWN &&
             fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode));
        if (!isFolder) {
            unlinkat(folder, name.c_str(), 0);
        } else if (!subfolder) {
            // Only the first subfolder found is kept; its siblings turn up when the folder is
            // listed again after this one is gone.
            subfolder = name;
        }
    }
    closedir(entries);
    return subfolder;
}

// Removes root and everything in it. It goes down and back up with one descriptor open at a time,
// opening each folder from its parent, so that no depth runs out of descriptors or past PATH_MAX.
void removeTree(const std::string& root)
{
    int folder = open(root.c_str(), folderFlags);
    if (folder < 0) {
        return;
    }
    std::vector<std::string> wayDown;
    // With a/b under the root, the loop enters a, then b, finds b empty, goes up and removes b,
    // lists a again, goes up and removes a, and ends when the root has no subfolder left. wayDown
    // holds the names from the root to the open folder.
    for (;;) {
        if (const std::optional<std::string> subfolder = removeAllButOneSubfolder(folder)) {
            const int below = openat(folder, subfolder->c_str(), folderFlags);
            if (below < 0) {
                break;
            }
            close(folder);
            folder = below;
            wayDown.push_back(*subfolder);
            continue;
        }
        if (wayDown.empty()) {
            break;
        }
        const int above = openat(folder, "..", folderFlags);
        close(folder);
        folder = above;
        // A folder that will not go would be found again and again: what is left stays.
        if (folder < 0 || unlinkat(folder, wayDown.back().c_str(), AT_REMOVEDIR) != 0) {
            break;
        }
        wayDown.pop_back();
    }
    if (folder >= 0) {
        close(folder);
    }
    rmdir(root.c_str());
}

} // namespace

TempTree::TempTree()
{
    std::string pattern = (fs::temp_directory_path() / "vastro-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // null character.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_root = buffer.data();
}

TempTree::~TempTree()
{
    removeTree(m_root);
}

std::string TempTree::path(std::string_view relative) const
{
    return relative.empty() ? m_root : m_root + "/" + std::string(relative);
}

TempTree& TempTree::folder(std::string_view relative)
{
    fs::create_directories(path(relative));
    return *this;
}

TempTree& TempTree::file(std::string_view relative)
{
    const fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    std::ofstream(target).flush();
    return *this;
}

TempTree& TempTree::link(std::string_view target, std::string_view relative)
{
    const fs::path where = path(relative);
    fs::create_directories(where.parent_path());
    // The target is stored as given and need not exist; a relative one is resolved from the folder
    // holding the link.
    if (symlink(std::string(target).c_str(), where.c_str()) != 0) {
        throw std::runtime_error("cannot make link " + where.string());
    }
    return *this;
}

TempTree& TempTree::fifo(std::string_view relative)
{
    const fs::path where = path(relative);
    fs::create_directories(where.parent_path());
    if (mkfifo(where.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make fifo " + where.string());
    }
    return *this;
}

// With name "d", depth 3 and leaf "f.txt", this makes d/d/d below relative with f.txt in the last
// one. The returned path ends at the last folder, without the leaf.
std::string TempTree::chain(std::string_view relative, std::string_view name, int depth,
                            std::string_view leaf)
{
    folder(relative);
    std::string bottom = path(relative);
    const std::string folderName(name);
    int parent = open(bottom.c_str(), folderFlags);
    for (int level = 0; level < depth && parent >= 0; ++level) {
        // A folder that is there already is taken as it is; one that cannot be made fails to open.
        mkdirat(parent, folderName.c_str(), 0755);
        const int child = openat(parent, folderName.c_str(), folderFlags);
        close(parent);
        parent = child;
        // Extended even when the open failed, so that the error names the level that could not be
        // reached.
        bottom += "/" + folderName;
    }
    if (parent >= 0 && !leaf.empty()) {
        const int file = openat(parent, std::string(leaf).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        close(parent);
        // Taking over the file's descriptor lets the one check below catch a failed folder or a
        // failed leaf.
        parent = file;
    }
    if (parent < 0) {
        throw std::runtime_error("cannot make the chain of folders down to " + bottom);
    }
    close(parent);
    return bottom;
}

std::vector<std::string> TempTree::namesIn(std::string_view relative) const
{
    std::vector<std::string> names;
    const std::filesystem::path folder = path(relative);
    if (std::filesystem::exists(folder)) {
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory iteration has no set order, so sorting gives tests a stable list; it goes by byte,
    // with "B" before "a".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testing_support
