#include "FileChanges.h"

#include "FolderOpening.h"
#include "ReadProgress.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::string_view infoSuffix = ".trashinfo";
// Trashed names are tried until one is free, each after the first drawn at random; past this many the
// trash is taken as unusable rather than looked through for ever.
constexpr int mostTrashedNamesTried = 64;

// Notes that the file system answered a call that gave result, errno left as the call set it: a
// change of many steps counts as unanswered only while one of its steps goes unanswered.
template <typename Result> Result answered(Result result)
{
    const int error = errno;
    noteAnswer();
    errno = error;
    return result;
}

bool isBareName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Whether renameat2 failed because its file system (or the kernel) takes no flags: every share
// served by libfuse 2, sshfs among them, and some network file systems.
bool renameFlagsRefused(int error)
{
    return error == EINVAL || error == ENOSYS;
}

// Whether linkat failed because the file system makes no hard link of the file, where a rename may
// still be made.
bool hardLinksRefused(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EMLINK;
}

// Renames from within fromDir to the name to within toDir, never over an existing file; 0, or the
// errno why not (EEXIST when to is taken). Where the file system refuses to be told not to replace,
// the file is linked under its new name, which never replaces, and its old name then removed; where
// it has no hard links either, to is looked up just before a plain rename, and a file that another
// program makes under that name between the two is the one case replaced.
int renameWithoutReplacing(int fromDir, const char* from, int toDir, const char* to)
{
    if (answered(renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE)) == 0) {
        return 0;
    }
    if (!renameFlagsRefused(errno)) {
        return errno;
    }
    if (answered(linkat(fromDir, from, toDir, to, 0)) == 0) {
        if (answered(unlinkat(fromDir, from, 0)) == 0) {
            return 0;
        }
        const int error = errno;
        answered(unlinkat(toDir, to, 0));
        return error;
    }
    if (!hardLinksRefused(errno)) {
        return errno;
    }
    struct stat taken {};
    if (answered(fstatat(toDir, to, &taken, AT_SYMLINK_NOFOLLOW)) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return answered(renameat(fromDir, from, toDir, to)) == 0 ? 0 : errno;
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

// The path of the folder above folder, a path other than "/".
std::string above(const std::string& folder)
{
    const std::size_t slash = folder.rfind('/');
    return slash == 0 ? "/" : folder.substr(0, slash);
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

// Which mount a file or folder is on: its device, its mount's number where the kernel tells it, and
// whether it is the top of that mount where the kernel tells that. Two mounts of one file system (a
// bind mount) differ by their number, and no file is ever renamed from one to the other.
struct Mount {
    dev_t device = 0;
    std::uint64_t number = 0;
    bool isTop = false;

    bool sameAs(const Mount& other) const { return device == other.device && number == other.number; }
};

// The mount of name within dir, as statx takes them with flags; none, with errno set, when it cannot
// be told.
std::optional<Mount> mountOf(int dir, const char* name, int flags)
{
    struct statx status {};
    if (answered(statx(dir, name, flags, STATX_MNT_ID, &status)) != 0) {
        return std::nullopt;
    }
    Mount mount;
    mount.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    mount.number = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
    mount.isTop = (status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return mount;
}

// The mount that holds the folder at path, or would hold it once made: that of the nearest folder of
// the path that exists.
std::optional<Mount> mountFor(std::string path)
{
    for (;;) {
        if (std::optional<Mount> mount = mountOf(AT_FDCWD, path.c_str(), 0)) {
            return mount;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || path == "/" || path.find('/') == std::string::npos) {
            return std::nullopt;
        }
        path = above(path);
    }
}

// The folders a move to the trash has made, taken away again when the move fails, each only while it
// is still empty, so that a failure leaves no empty trash behind.
class MadeFolders {
public:
    MadeFolders() = default;
    ~MadeFolders()
    {
        for (const Made& made : m_made) {
            if (made.dir >= 0) {
                close(made.dir);
            }
        }
    }
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

    /** Notes that the folder name within dir (AT_FDCWD where name is a whole path) was made. */
    void add(int dir, const std::string& name)
    {
        m_made.reserve(m_made.size() + 1);
        const int kept = dir == AT_FDCWD ? AT_FDCWD : fcntl(dir, F_DUPFD_CLOEXEC, 0);
        if (dir == AT_FDCWD || kept >= 0) {
            m_made.push_back(Made{kept, name});
        }
    }
    /** Removes the folders made, the last made first, those that are no longer empty left as they are. */
    void takeAway()
    {
        for (auto made = m_made.rbegin(); made != m_made.rend(); ++made) {
            answered(unlinkat(made->dir, made->name.c_str(), AT_REMOVEDIR));
        }
    }

private:
    struct Made {
        int dir;
        std::string name;
    };
    std::vector<Made> m_made;
};

// Opens the folder at path, made for the user alone where missing with the folders above it; -1 with
// errno set when it cannot.
int openMadeFolders(const std::string& path, MadeFolders& made)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string step = path.substr(0, slash);
        struct stat status {};
        if (answered(mkdir(step.c_str(), 0700)) == 0) {
            made.add(AT_FDCWD, step);
        } else if (errno != EEXIST &&
                   (answered(stat(step.c_str(), &status)) != 0 || !S_ISDIR(status.st_mode))) {
            return -1;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return answered(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Opens the folder name within dir, made for the user alone where missing, when it is a real folder
// of the user's own; -1 with errno set otherwise.
int openOwnFolder(int dir, const std::string& name, MadeFolders& made)
{
    if (answered(mkdirat(dir, name.c_str(), 0700)) == 0) {
        made.add(dir, name);
    } else if (errno != EEXIST) {
        return -1;
    }
    Descriptor folder(answered(openat(dir, name.c_str(), folderFlags)));
    struct stat status {};
    if (folder.get() < 0 || answered(fstat(folder.get(), &status)) != 0) {
        return -1;
    }
    if (status.st_uid != getuid()) {
        errno = EACCES;
        return -1;
    }
    return folder.release();
}

// Opens the home trash when it lies on the mount that holds the file, made where missing; -1 with
// errno EXDEV when it lies elsewhere, or another errno when it cannot be made.
int openHomeTrash(const Mount& fileMount, MadeFolders& made)
{
    const std::string data = dataHome();
    const std::string trash = data + "/Trash";
    const std::optional<Mount> trashMount = data.empty() ? std::nullopt : mountFor(trash);
    if (!trashMount || !trashMount->sameAs(fileMount)) {
        errno = EXDEV;
        return -1;
    }
    return openMadeFolders(trash, made);
}

// Opens the top folder of own, the mount that holds the folder open as dir, whose path is folder:
// that folder or the highest one above it on the same mount, each reached by ".." from the one below
// so that a path of any length leads there; top is set to its path. -1 with errno set when it cannot.
int openTopFolder(int dir, const std::string& folder, const Mount& own, std::string& top)
{
    int at = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    top = folder;
    for (bool isTop = own.isTop; at >= 0 && !isTop && top != "/";) {
        const int up = answered(openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        const std::optional<Mount> upMount = up < 0 ? std::nullopt : mountOf(up, "", AT_EMPTY_PATH);
        if (!upMount || !upMount->sameAs(own)) {
            if (up >= 0) {
                close(up);
            }
            break;
        }
        close(at);
        at = up;
        top = above(top);
        isTop = upMount->isTop;
    }
    return at;
}

// Opens the trash that the user may use on the mount whose top folder is open as top: top/.Trash/UID
// where top/.Trash is a real folder with the sticky bit, else top/.Trash-UID, made where missing; -1
// with errno EXDEV when neither may be used.
int openTopTrash(int top, MadeFolders& made)
{
    const std::string uid = std::to_string(getuid());
    struct stat shared {};
    if (answered(fstatat(top, ".Trash", &shared, AT_SYMLINK_NOFOLLOW)) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0) {
        const Descriptor sharedFolder(
            answered(openat(top, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
        const int own = sharedFolder.get() < 0 ? -1 : openOwnFolder(sharedFolder.get(), uid, made);
        if (own >= 0) {
            return own;
        }
    }
    const int own = openOwnFolder(top, ".Trash-" + uid, made);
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

// Eight hex digits drawn at random, from the kernel where it gives them, else from the clock.
std::string randomSuffix()
{
    std::uint32_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        static std::atomic<std::uint32_t> drawn{0};
        value = static_cast<std::uint32_t>(steadyNowNs()) * 2654435761U + drawn.fetch_add(1);
    }
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08x", static_cast<unsigned>(value));
    return text.data();
}

// The name of the file in the trash on the attempt-th try: its own name first, then with a random
// suffix, so that a free name is found at once however many of that name the trash holds; cut short
// where need be so that its info file's name is not too long, never within a UTF-8 character.
std::string trashedName(const std::string& name, int attempt)
{
    const std::string suffix = attempt == 0 ? "" : "." + randomSuffix();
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
    const int file =
        answered(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file < 0) {
        return errno;
    }
    int error = 0;
    while (!text.empty() && error == 0) {
        const ssize_t written = answered(write(file, text.data(), text.size()));
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0 || errno != EINTR) {
            error = written == 0 ? EIO : errno;
        }
    }
    if (answered(close(file)) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        answered(unlinkat(folder, name.c_str(), 0));
    }
    return error;
}

// Moves the file name within folder into the trash whose folders are files and info, under a trashed
// name free in both, with its info file written first; 0, or the errno why not, in which case the
// info file is taken back.
int moveInto(int folder, const std::string& name, int files, int info, const std::string& text)
{
    for (int attempt = 0; attempt < mostTrashedNamesTried; ++attempt) {
        const std::string trashed = trashedName(name, attempt);
        struct stat taken {};
        if (answered(fstatat(files, trashed.c_str(), &taken, AT_SYMLINK_NOFOLLOW)) == 0) {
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
        const int moveError = renameWithoutReplacing(folder, name.c_str(), files, trashed.c_str());
        if (moveError == 0) {
            return 0;
        }
        answered(unlinkat(info, infoName.c_str(), 0));
        // Another program may have taken the name in files since it was looked at.
        if (moveError != EEXIST) {
            return moveError;
        }
    }
    return EEXIST;
}

// Moves the file name within folder into the trash open as trash, its info file's Path line giving
// shownPath; 0, or the errno why not.
int moveIntoTrash(int folder, const std::string& name, int trash, const std::string& shownPath,
                  MadeFolders& made)
{
    const Descriptor files(openOwnFolder(trash, "files", made));
    if (files.get() < 0) {
        return errno;
    }
    const Descriptor info(openOwnFolder(trash, "info", made));
    if (info.get() < 0) {
        return errno;
    }
    return moveInto(folder, name, files.get(), info.get(), infoText(shownPath));
}

} // namespace

namespace {

// Renames from to to within folder, never replacing, when from is what the caller found there: a
// folder (a link to one is not) or anything but a folder; otherwise the errno of the other kind.
int renameFound(const std::string& folder, std::string_view from, std::string_view to, bool asFolder)
{
    if (!isBareName(from) || !isBareName(to) || folder.find('\0') != std::string::npos) {
        return EINVAL;
    }
    const Descriptor dir(openFolder(folder, OpenMethod::Openat2IfThere));
    if (dir.get() < 0) {
        return errno;
    }
    // What was found may have become the other kind since; a link is renamed as the link it is, and
    // only by a rename of a file, so that a folder's rename never reaches through one.
    const std::string fromName(from);
    struct stat found {};
    if (fstatat(dir.get(), fromName.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISDIR(found.st_mode) != asFolder) {
        return asFolder ? ENOTDIR : EISDIR;
    }
    const std::string toName(to);
    return renameWithoutReplacing(dir.get(), fromName.c_str(), dir.get(), toName.c_str());
}

} // namespace

int renameFile(const std::string& folder, std::string_view from, std::string_view to)
{
    return renameFound(folder, from, to, false);
}

int renameFolder(const std::string& folder, std::string_view from, std::string_view to)
{
    return renameFound(folder, from, to, true);
}

// Made of system calls rather than GIO's g_file_trash, which replaces a file left in the trash without
// its info file, numbers a name's copies one by one (the trash slows as it fills), fails on a name near
// NAME_MAX, past PATH_MAX and on a second mount of the home trash's file system (chosen by device
// alone), follows links in the folder's path and in a trash's files folder, leaves behind the trash
// folders it made for a move that fails, refuses tmpfs, and answers a share's every step in one call,
// so that a slow share's progress does not show.
int moveToTrash(const std::string& path)
{
    const std::optional<Place> place = placeOf(path);
    if (!place) {
        return EINVAL;
    }
    // The folder opens with no link followed, so its path is its real one and leads to its mount's
    // top; everything after is found from its descriptor, so a path of any length is trashed.
    const Descriptor folder(openFolder(place->folder, OpenMethod::Openat2IfThere));
    struct stat status {};
    if (folder.get() < 0 ||
        answered(fstatat(folder.get(), place->name.c_str(), &status, AT_SYMLINK_NOFOLLOW)) != 0) {
        return errno;
    }
    const std::optional<Mount> mount = mountOf(folder.get(), "", AT_EMPTY_PATH);
    if (!mount) {
        return errno;
    }
    MadeFolders made;
    std::string shownPath = path;
    int trashFolder = openHomeTrash(*mount, made);
    int outcome = trashFolder < 0 ? errno : 0;
    if (outcome == EXDEV) {
        std::string top;
        const Descriptor topFolder(openTopFolder(folder.get(), place->folder, *mount, top));
        trashFolder = topFolder.get() < 0 ? -1 : openTopTrash(topFolder.get(), made);
        outcome = trashFolder < 0 ? errno : 0;
        shownPath = path.substr(top == "/" ? 1 : top.size() + 1);
    }
    const Descriptor trash(trashFolder);
    if (outcome == 0) {
        outcome = moveIntoTrash(folder.get(), place->name, trash.get(), shownPath, made);
    }
    if (outcome != 0) {
        made.takeAway();
    }
    return outcome;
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
