#include "FileChanges.h"

#include "FolderOpening.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::string_view infoSuffix = ".trashinfo";
// Trashed names are tried in turn until one is free; past this many the trash is taken as unusable
// rather than looked through for ever.
constexpr int mostTrashedNamesTried = 100000;

bool isBareName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Where a file is: the path of its folder and its bare name.
struct Place {
    std::string folder;
    std::string name;
};

// The place of the file at path, when path is absolute and each of its steps a bare name.
std::optional<Place> placeOf(const std::string& path)
{
    if (path.size() < 2 || path.front() != '/') {
        return std::nullopt;
    }
    const std::string_view steps(path);
    for (std::size_t start = 1;;) {
        const std::size_t slash = steps.find('/', start);
        if (!isBareName(steps.substr(start, slash - start))) {
            return std::nullopt;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    const std::size_t last = path.rfind('/');
    return Place{last == 0 ? "/" : path.substr(0, last), path.substr(last + 1)};
}

// The folder the home trash lives in: $XDG_DATA_HOME, else ~/.local/share; "" when neither is known.
std::string dataHome()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return data;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share";
    }
    return {};
}

// The device that holds the folder at path, or would hold it once made: that of the nearest folder
// of the path that exists.
std::optional<dev_t> deviceFor(std::string path)
{
    for (;;) {
        struct stat status {};
        if (stat(path.c_str(), &status) == 0) {
            return status.st_dev;
        }
        const std::size_t slash = path.rfind('/');
        if ((errno != ENOENT && errno != ENOTDIR) || slash == std::string::npos || path == "/") {
            return std::nullopt;
        }
        path.resize(slash == 0 ? 1 : slash);
    }
}

// Opens the folder at path, made for the user alone where missing with the folders above it; -1 with
// errno set when it cannot.
int openMadeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string step = path.substr(0, slash);
        struct stat status {};
        if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST &&
            (stat(step.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
            return -1;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens the folder name within dir, made for the user alone where missing, when it is a real folder
// of the user's own; -1 with errno set otherwise.
int openOwnFolder(int dir, const std::string& name)
{
    if (mkdirat(dir, name.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    Descriptor folder(openat(dir, name.c_str(), folderFlags));
    struct stat status {};
    if (folder.get() < 0 || fstat(folder.get(), &status) != 0) {
        return -1;
    }
    if (status.st_uid != getuid()) {
        errno = EACCES;
        return -1;
    }
    return folder.release();
}

// Opens the home trash when it lies on device, made where missing; -1 with errno EXDEV when it lies
// elsewhere, or another errno when it cannot be made.
int openHomeTrash(dev_t device)
{
    const std::string data = dataHome();
    const std::optional<dev_t> dataDevice = data.empty() ? std::nullopt : deviceFor(data);
    if (!dataDevice || *dataDevice != device) {
        errno = EXDEV;
        return -1;
    }
    return openMadeFolders(data + "/Trash");
}

// Which mount a folder is on: its device, its mount's number where the kernel tells it, and whether
// it is the top of that mount where the kernel tells that.
struct Mount {
    dev_t device = 0;
    std::uint64_t number = 0;
    bool isTop = false;

    bool sameAs(const Mount& other) const { return device == other.device && number == other.number; }
};

std::optional<Mount> mountOf(const std::string& path)
{
    struct statx status {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0) {
        return std::nullopt;
    }
    Mount mount;
    mount.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    mount.number = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
    mount.isTop = (status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return mount;
}

// The top folder of the mount that holds folder, a path with no link in it: folder or the highest
// folder above it on the same mount.
std::string topFolderOf(const std::string& folder)
{
    const std::optional<Mount> own = mountOf(folder);
    std::string top = folder;
    for (std::optional<Mount> at = own; own && at && !at->isTop && top != "/";) {
        const std::size_t slash = top.rfind('/');
        std::string above = slash == 0 ? "/" : top.substr(0, slash);
        at = mountOf(above);
        if (!at || !at->sameAs(*own)) {
            break;
        }
        top = std::move(above);
    }
    return top;
}

// Opens the trash that the user may use on the mount whose top folder is top: top/.Trash/UID where
// top/.Trash is a real folder with the sticky bit, else top/.Trash-UID, made where missing; -1 with
// errno EXDEV when neither may be used.
int openTopTrash(const std::string& top)
{
    const Descriptor topFolder(open(top.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const std::string uid = std::to_string(getuid());
    struct stat shared {};
    if (topFolder.get() >= 0 && fstatat(topFolder.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
        const Descriptor sharedFolder(
            openat(topFolder.get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int own = sharedFolder.get() < 0 ? -1 : openOwnFolder(sharedFolder.get(), uid);
        if (own >= 0) {
            return own;
        }
    }
    const int own = topFolder.get() < 0 ? -1 : openOwnFolder(topFolder.get(), ".Trash-" + uid);
    if (own < 0) {
        errno = EXDEV;
    }
    return own;
}

// A path as the Path line of a trash's info file holds it: each byte but "/" and the unreserved ASCII
// characters as "%" and two hex digits.
std::string percentEncoded(std::string_view path)
{
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4U];
            encoded += hex[byte & 0xFU];
        }
    }
    return encoded;
}

std::string infoText(std::string_view shownPath)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::array<char, 32> date{};
    localtime_r(&now, &local);
    std::strftime(date.data(), date.size(), "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(shownPath) + "\nDeletionDate=" + date.data() + "\n";
}

// The name of the file in the trash on the number-th try: its own name, then with ".2", ".3", ...,
// cut short where need be so that its info file's name is not too long, never within a UTF-8
// character.
std::string trashedName(const std::string& name, int number)
{
    const std::string suffix = number == 1 ? "" : "." + std::to_string(number);
    std::size_t length = std::min(name.size(), NAME_MAX - infoSuffix.size() - suffix.size());
    for (int backed = 0; backed < 3 && length > 0 && length < name.size() &&
                         (static_cast<unsigned char>(name[length]) & 0xC0U) == 0x80U;
         ++backed) {
        --length;
    }
    return name.substr(0, length) + suffix;
}

// Writes text to a new file name within folder, for the user alone; 0, or the errno why not (EEXIST
// when name is taken), in which case no file of it is left.
int writeNewFile(int folder, const std::string& name, std::string_view text)
{
    const int file = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        return errno;
    }
    int error = 0;
    while (!text.empty() && error == 0) {
        const ssize_t written = write(file, text.data(), text.size());
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0 || errno != EINTR) {
            error = written == 0 ? EIO : errno;
        }
    }
    if (close(file) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        unlinkat(folder, name.c_str(), 0);
    }
    return error;
}

// Moves the file name within folder into the trash whose folders are files and info, under the first
// trashed name free in both, with its info file written first; 0, or the errno why not, in which
// case the info file is taken back.
int moveInto(int folder, const std::string& name, int files, int info, const std::string& text)
{
    for (int number = 1; number <= mostTrashedNamesTried; ++number) {
        const std::string trashed = trashedName(name, number);
        struct stat taken {};
        if (fstatat(files, trashed.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            continue;
        }
        if (errno != ENOENT) {
            return errno;
        }
        const std::string infoName = trashed + std::string(infoSuffix);
        const int written = writeNewFile(info, infoName, text);
        if (written == EEXIST) {
            continue;
        }
        if (written != 0) {
            return written;
        }
        if (renameat2(folder, name.c_str(), files, trashed.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        const int moveError = errno;
        unlinkat(info, infoName.c_str(), 0);
        // Another program may have taken the name in files since it was looked at.
        if (moveError != EEXIST) {
            return moveError;
        }
    }
    return EEXIST;
}

} // namespace

int renameFile(const std::string& folder, std::string_view from, std::string_view to)
{
    if (!isBareName(from) || !isBareName(to) || folder.find('\0') != std::string::npos) {
        return EINVAL;
    }
    const Descriptor dir(openFolder(folder, OpenMethod::Openat2IfThere));
    if (dir.get() < 0) {
        return errno;
    }
    // What was found as a file may have become a folder since; a link is renamed as the link it is.
    struct stat found {};
    if (fstatat(dir.get(), std::string(from).c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISDIR(found.st_mode)) {
        return EISDIR;
    }
    const std::string fromName(from);
    const std::string toName(to);
    return renameat2(dir.get(), fromName.c_str(), dir.get(), toName.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                                    : errno;
}

int moveToTrash(const std::string& path)
{
    const std::optional<Place> place = placeOf(path);
    if (!place) {
        return EINVAL;
    }
    // The folder opens with no link followed, so its path is its real one and leads to its mount's top.
    const Descriptor folder(openFolder(place->folder, OpenMethod::Openat2IfThere));
    struct stat status {};
    if (folder.get() < 0 || fstatat(folder.get(), place->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    std::string shownPath = path;
    int trashFolder = openHomeTrash(status.st_dev);
    if (trashFolder < 0 && errno == EXDEV) {
        const std::string top = topFolderOf(place->folder);
        trashFolder = openTopTrash(top);
        shownPath = path.substr(top == "/" ? 1 : top.size() + 1);
    }
    if (trashFolder < 0) {
        return errno;
    }
    const Descriptor trash(trashFolder);
    const Descriptor files(openOwnFolder(trash.get(), "files"));
    if (files.get() < 0) {
        return errno;
    }
    const Descriptor info(openOwnFolder(trash.get(), "info"));
    if (info.get() < 0) {
        return errno;
    }
    return moveInto(folder.get(), place->name, files.get(), info.get(), infoText(shownPath));
}

LinkToWrite linkAt(const std::string& path)
{
    LinkToWrite found;
    std::string current = path;
    // As many links as the kernel follows in one path: a chain longer than that is a loop to it too.
    constexpr int mostLinksFollowed = 40;
    for (int followed = 0; followed < mostLinksFollowed; ++followed) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            break;
        }
        std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length <= 0) {
            break;
        }
        target.resize(static_cast<std::size_t>(length));
        const std::size_t slash = current.rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : current.substr(0, slash));
        found.isLink = true;
        // As the kernel's protection of links in sticky folders judges it, which a writer that resolves
        // the link itself, as a save through a temporary file does, would get round.
        struct stat parent {};
        if (!found.planted && stat(folder.c_str(), &parent) == 0 && (parent.st_mode & S_ISVTX) != 0 &&
            link.st_uid != geteuid() && link.st_uid != parent.st_uid) {
            found.planted = true;
            found.plantedLink = current;
        }
        // Joined as it stands, with no "..", so that the kernel resolves it as it resolves the link.
        if (target.starts_with('/')) {
            current = target;
        } else {
            current = folder == "/" ? folder : folder + "/";
            current += target;
        }
        found.target = current;
    }
    return found;
}

FileKind kindAt(const std::string& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? FileKind::Absent : (errno == ELOOP ? FileKind::Link : FileKind::Unknown);
    }
    switch (status.st_mode & S_IFMT) {
    case S_IFREG:
        return FileKind::RegularFile;
    case S_IFDIR:
        return FileKind::Folder;
    case S_IFIFO:
        return FileKind::NamedPipe;
    case S_IFSOCK:
        return FileKind::Socket;
    case S_IFCHR:
    case S_IFBLK:
        return FileKind::Device;
    case S_IFLNK:
        return FileKind::Link;
    default:
        return FileKind::Unknown;
    }
}

} // namespace engine
