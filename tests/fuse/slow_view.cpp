// slow_view serves a real folder through FUSE as a network share would: each request answers after
// a delay, the kernel may be told to cache nothing, and chosen folders (or, from a SIGUSR1 on, the
// whole mount) never answer, as on a share whose server went away. It serves read-only unless told
// to let changes through, and may then refuse what some shares refuse: renames with flags (as every
// file system served by libfuse 2 does) and hard links. Tests and benchmarks mount it to see how
// Vastro copes with such file systems.
//
// usage: slow_view SOURCE MOUNTPOINT [--delay-ms N] [--delay-ops all|listings] [--cache-s S]
//                  [--dead REL]... [--writable [--refuse-rename-flags] [--no-hard-links]]
//                  [libfuse options: -f, -d, -s, -o OPT[,OPT...]]

#define FUSE_USE_VERSION 314
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <linux/fuse.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* usage =
    "usage: slow_view SOURCE MOUNTPOINT [--delay-ms N] [--delay-ops all|listings] [--cache-s S]\n"
    "                 [--dead REL]... [--writable [--refuse-rename-flags] [--no-hard-links]]\n"
    "                 [libfuse options]\n";
constexpr const char* help =
    "\n"
    "Serves the folder SOURCE at MOUNTPOINT, read-only unless --writable is given.\n"
    "  --delay-ms N        every request waits N milliseconds (fractions allowed) before it answers\n"
    "  --delay-ops WHICH   all (default), or listings: only opendir, readdir and getattr (lookups)\n"
    "  --cache-s S         how long the kernel may keep entries, attributes and missing names\n"
    "                      (default 0: every step of every path asks the view)\n"
    "  --dead REL          listing the folder REL (relative to SOURCE) never answers, nor does\n"
    "                      any request below it; \"\" or \"/\" makes the whole mount dead. May be\n"
    "                      given more than once\n"
    "  --writable          lets files and folders be made, written, renamed, linked and removed\n"
    "  --refuse-rename-flags  a rename with flags (such as RENAME_NOREPLACE) answers EINVAL, as\n"
    "                      on a file system served by libfuse 2; plain renames are made\n"
    "  --no-hard-links     the view has no hard links: making one fails with EPERM\n"
    "A SIGUSR1 makes the whole mount dead from then on. A request held back answers EINTR when its\n"
    "caller is interrupted or killed, and all of them end when the view is unmounted or stopped.\n"
    "The view runs with up to 256 threads unless -o max_threads says otherwise.\n";

// How often a request that is held back looks whether it was interrupted or the view stops.
constexpr auto heldBackTick = std::chrono::milliseconds(5);

// How the view answers: set from the command line before it mounts, then only read.
struct Settings {
    int source = -1; // the folder served
    Clock::duration delay{};
    bool delayEverything = true; // else only listings and attributes
    double cacheSeconds = 0;
    std::vector<std::string> deadFolders; // relative, without a leading or trailing "/"; "" is the root
    bool writable = false;
    bool refuseRenameFlags = false;
    bool hardLinks = true;
};

Settings settings;

// Set by SIGUSR1: from then on no request answers.
std::atomic<bool> everythingDead{false};

enum class Request {
    Listing,    // opendir and readdir
    Attributes, // getattr, which also answers the kernel's lookups
    Other,
};

// The request's path as the source's folder descriptor takes it: "/" is ".", "/a/b" is "a/b".
const char* inSource(const char* path)
{
    return path[1] == '\0' ? "." : path + 1;
}

// Whether a request of this kind on path never answers: anything on a dead mount or below a dead
// folder, and a dead folder's own listing (its attributes still answer, so it shows in its
// parent's listing).
bool neverAnswers(const char* path, Request request)
{
    if (everythingDead.load(std::memory_order_relaxed)) {
        return true;
    }
    const std::string_view relative = path + 1;
    return std::any_of(settings.deadFolders.begin(), settings.deadFolders.end(),
                       [&](const std::string& dead) {
                           if (dead.empty()) {
                               return true;
                           }
                           if (!relative.starts_with(dead)) {
                               return false;
                           }
                           return relative.size() == dead.size() ? request == Request::Listing
                                                                 : relative[dead.size()] == '/';
                       });
}

// Holds a request back as the share would: for its delay, or for ever where it never answers
// (also when the whole mount goes dead meanwhile). Gives 0 when the request may go on, -EINTR
// when the kernel interrupted it (its caller got a signal or was killed), and -ENOTCONN when the
// view stops, so that no request outlives an unmount or the end of the program.
int holdBack(const char* path, Request request)
{
    const bool delayed = settings.delayEverything || request != Request::Other;
    if ((!delayed || settings.delay == Clock::duration::zero()) && !neverAnswers(path, request)) {
        return 0;
    }
    const Clock::time_point answerAt = Clock::now() + (delayed ? settings.delay : Clock::duration::zero());
    fuse_session* session = fuse_get_session(fuse_get_context()->fuse);
    for (;;) {
        if (fuse_interrupted() != 0) {
            return -EINTR;
        }
        if (fuse_session_exited(session) != 0) {
            return -ENOTCONN;
        }
        const bool held = neverAnswers(path, request);
        const Clock::time_point now = Clock::now();
        if (!held && now >= answerAt) {
            return 0;
        }
        std::this_thread::sleep_until(held ? now + heldBackTick : std::min(answerAt, now + heldBackTick));
    }
}

int errorOf(int result)
{
    return result < 0 ? -errno : 0;
}

// An open folder: its stream and where the kernel was last told the next entry is, so that a
// readdir that goes on from there needs no seek.
struct FolderStream {
    DIR* stream = nullptr;
    off_t offset = 0;
    dirent* pending = nullptr; // read but not yet taken by the kernel (its buffer was full)
};

FolderStream* folderOf(const fuse_file_info* file)
{
    return std::bit_cast<FolderStream*>(file->fh);
}

// Whether the kernel offered parallel lookups and listings in one folder, from its INIT.
std::atomic<bool> kernelCanRunFolderRequestsAtOnce{false};

void* startView(fuse_conn_info* connection, fuse_config* config)
{
    kernelCanRunFolderRequestsAtOnce = (connection->capable & FUSE_CAP_PARALLEL_DIROPS) != 0;
    // The source's inode numbers, so that a folder's stamp (device, inode, times) holds from one
    // reading to the next.
    config->use_ino = 1;
    config->entry_timeout = settings.cacheSeconds;
    config->attr_timeout = settings.cacheSeconds;
    config->negative_timeout = settings.cacheSeconds;
    return nullptr;
}

int statEntry(const char* path, struct stat* status, fuse_file_info*)
{
    if (const int held = holdBack(path, Request::Attributes)) {
        return held;
    }
    return errorOf(fstatat(settings.source, inSource(path), status, AT_SYMLINK_NOFOLLOW));
}

int checkAccess(const char* path, int mode)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    if ((mode & W_OK) != 0 && !settings.writable) {
        return -EROFS;
    }
    return errorOf(faccessat(settings.source, inSource(path), mode, 0));
}

int readLink(const char* path, char* target, size_t size)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    if (size == 0) {
        return -EINVAL;
    }
    const ssize_t length = readlinkat(settings.source, inSource(path), target, size - 1);
    if (length < 0) {
        return -errno;
    }
    target[length] = '\0';
    return 0;
}

int openFile(const char* path, fuse_file_info* file)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    if ((file->flags & O_ACCMODE) != O_RDONLY && !settings.writable) {
        return -EROFS;
    }
    const int descriptor = openat(settings.source, inSource(path),
                                  (file->flags & (O_ACCMODE | O_APPEND | O_TRUNC)) | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return -errno;
    }
    file->fh = static_cast<uint64_t>(descriptor);
    return 0;
}

int readFile(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    const ssize_t length = pread(static_cast<int>(file->fh), buffer, size, offset);
    return length < 0 ? -errno : static_cast<int>(length);
}

// The changes a writable view lets through, each made on the source as asked.

int createFile(const char* path, mode_t mode, fuse_file_info* file)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    const int descriptor = openat(
        settings.source, inSource(path),
        (file->flags & (O_ACCMODE | O_APPEND | O_TRUNC | O_EXCL)) | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0) {
        return -errno;
    }
    file->fh = static_cast<uint64_t>(descriptor);
    return 0;
}

int writeFile(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    const ssize_t length = pwrite(static_cast<int>(file->fh), buffer, size, offset);
    return length < 0 ? -errno : static_cast<int>(length);
}

int truncateFile(const char* path, off_t size, fuse_file_info* file)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    if (file != nullptr) {
        return errorOf(ftruncate(static_cast<int>(file->fh), size));
    }
    const int descriptor = openat(settings.source, inSource(path), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return -errno;
    }
    const int result = errorOf(ftruncate(descriptor, size));
    close(descriptor);
    return result;
}

int changeMode(const char* path, mode_t mode, fuse_file_info*)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    return errorOf(fchmodat(settings.source, inSource(path), mode, 0));
}

int changeTimes(const char* path, const timespec times[2], fuse_file_info*)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    return errorOf(utimensat(settings.source, inSource(path), times, AT_SYMLINK_NOFOLLOW));
}

int makeFolder(const char* path, mode_t mode)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    return errorOf(mkdirat(settings.source, inSource(path), mode));
}

int removeFolder(const char* path)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    return errorOf(unlinkat(settings.source, inSource(path), AT_REMOVEDIR));
}

int removeFile(const char* path)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    return errorOf(unlinkat(settings.source, inSource(path), 0));
}

int renameEntry(const char* from, const char* to, unsigned int flags)
{
    if (const int held = holdBack(from, Request::Other)) {
        return held;
    }
    if (flags != 0 && settings.refuseRenameFlags) {
        return -EINVAL;
    }
    return errorOf(renameat2(settings.source, inSource(from), settings.source, inSource(to), flags));
}

int linkEntry(const char* from, const char* to)
{
    if (const int held = holdBack(from, Request::Other)) {
        return held;
    }
    return errorOf(linkat(settings.source, inSource(from), settings.source, inSource(to), 0));
}

int statFileSystem(const char* path, struct statvfs* status)
{
    if (const int held = holdBack(path, Request::Other)) {
        return held;
    }
    return errorOf(fstatvfs(settings.source, status));
}

int releaseFile(const char* path, fuse_file_info* file)
{
    const int held = holdBack(path, Request::Other);
    close(static_cast<int>(file->fh));
    return held;
}

int openFolder(const char* path, fuse_file_info* file)
{
    if (const int held = holdBack(path, Request::Listing)) {
        return held;
    }
    const int descriptor =
        openat(settings.source, inSource(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return -errno;
    }
    auto folder = std::make_unique<FolderStream>();
    folder->stream = fdopendir(descriptor);
    if (folder->stream == nullptr) {
        const int error = errno;
        close(descriptor);
        return -error;
    }
    file->fh = std::bit_cast<uint64_t>(folder.release());
    return 0;
}

// Gives the kernel entries from offset on until its buffer is full, each with its inode number
// and file type (so that getdents64 has d_type) and the offset of the entry after it, so that a
// folder of any size is listed whole, one buffer at a time.
int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* file,
               fuse_readdir_flags)
{
    if (const int held = holdBack(path, Request::Listing)) {
        return held;
    }
    FolderStream& folder = *folderOf(file);
    if (offset != folder.offset) {
        seekdir(folder.stream, offset);
        folder.offset = offset;
        folder.pending = nullptr;
    }
    for (;;) {
        dirent* entry = folder.pending;
        if (entry == nullptr) {
            errno = 0;
            entry = readdir(folder.stream);
            if (entry == nullptr) {
                return -errno;
            }
        }
        struct stat status {};
        status.st_ino = entry->d_ino;
        if (entry->d_type != DT_UNKNOWN) {
            status.st_mode = DTTOIF(entry->d_type);
        } else if (fstatat(dirfd(folder.stream), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            status.st_mode = 0;
        }
        if (fill(buffer, entry->d_name, &status, entry->d_off, fuse_fill_dir_flags{}) != 0) {
            folder.pending = entry;
            return 0;
        }
        folder.pending = nullptr;
        folder.offset = entry->d_off;
    }
}

int releaseFolder(const char* path, fuse_file_info* file)
{
    const int held = holdBack(path, Request::Other);
    const std::unique_ptr<FolderStream> folder(folderOf(file));
    closedir(folder->stream);
    return held;
}

// libfuse 3.14 wants parallel directory operations by default but leaves the flag out of its answer
// to the kernel's INIT, and the kernel then lets only one lookup or listing at a time into each
// folder, where a network share takes many at once. The view's first message to the kernel is that
// answer (nothing else is asked before it): the flag is added to it on its way out.
ssize_t sendToKernel(int device, iovec* parts, int count, void*)
{
    static std::atomic<bool> initAnswered{false};
    if (!initAnswered.exchange(true) && count >= 2 && parts[0].iov_len >= sizeof(fuse_out_header) &&
        parts[1].iov_len >= offsetof(fuse_init_out, flags) + sizeof(fuse_init_out::flags) &&
        static_cast<const fuse_out_header*>(parts[0].iov_base)->error == 0 &&
        kernelCanRunFolderRequestsAtOnce) {
        uint32_t flags = 0;
        char* answer = static_cast<char*>(parts[1].iov_base);
        std::memcpy(&flags, answer + offsetof(fuse_init_out, flags), sizeof(flags));
        flags |= FUSE_PARALLEL_DIROPS;
        std::memcpy(answer + offsetof(fuse_init_out, flags), &flags, sizeof(flags));
    }
    return writev(device, parts, count);
}

ssize_t receiveFromKernel(int device, void* buffer, size_t size, void*)
{
    return ::read(device, buffer, size);
}

fuse_operations operations()
{
    fuse_operations served{};
    served.getattr = statEntry;
    served.readlink = readLink;
    served.open = openFile;
    served.read = readFile;
    served.statfs = statFileSystem;
    served.release = releaseFile;
    served.opendir = openFolder;
    served.readdir = readFolder;
    served.releasedir = releaseFolder;
    served.init = startView;
    served.access = checkAccess;
    if (settings.writable) {
        served.create = createFile;
        served.write = writeFile;
        served.truncate = truncateFile;
        served.chmod = changeMode;
        served.utimens = changeTimes;
        served.mkdir = makeFolder;
        served.rmdir = removeFolder;
        served.unlink = removeFile;
        served.rename = renameEntry;
        // Left out, a link is not made: the kernel answers EPERM, as on a share that has none.
        if (settings.hardLinks) {
            served.link = linkEntry;
        }
    }
    return served;
}

void becomeDead(int)
{
    everythingDead.store(true, std::memory_order_relaxed);
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "slow_view: %s\n%s(--help tells more)\n", message.c_str(), usage);
    std::exit(1);
}

double number(const std::string& option, const char* text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(value >= 0)) {
        fail(option + " takes a number of at least 0, not '" + text + "'");
    }
    return value;
}

std::string withoutOuterSlashes(std::string_view folder)
{
    while (folder.starts_with('/')) {
        folder.remove_prefix(1);
    }
    while (folder.ends_with('/')) {
        folder.remove_suffix(1);
    }
    return std::string(folder);
}

// Takes this program's own options and SOURCE out of the arguments, and gives what is left
// (MOUNTPOINT and libfuse's options) for libfuse to parse.
std::vector<std::string> takeOwnArguments(int argc, char* argv[])
{
    std::vector<std::string> rest{argv[0], "-omax_threads=256"};
    std::string source;
    bool haveSource = false;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const std::size_t equals = argument.find('=');
        const std::string option = argument.starts_with("--") ? argument.substr(0, equals) : argument;
        const bool ours =
            option == "--delay-ms" || option == "--delay-ops" || option == "--cache-s" || option == "--dead";
        if (argument == "--writable") {
            settings.writable = true;
        } else if (argument == "--refuse-rename-flags") {
            settings.refuseRenameFlags = true;
        } else if (argument == "--no-hard-links") {
            settings.hardLinks = false;
        } else if (ours) {
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (index + 1 < argc) {
                value = argv[++index];
            } else {
                fail(option + " needs a value");
            }
            if (option == "--delay-ms") {
                settings.delay = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double, std::milli>(number(option, value.c_str())));
            } else if (option == "--delay-ops") {
                if (value != "all" && value != "listings") {
                    fail("--delay-ops is all or listings, not '" + value + "'");
                }
                settings.delayEverything = value == "all";
            } else if (option == "--cache-s") {
                settings.cacheSeconds = number(option, value.c_str());
            } else {
                settings.deadFolders.push_back(withoutOuterSlashes(value));
            }
        } else if (argument == "-o" && index + 1 < argc) {
            rest.push_back(argument);
            rest.emplace_back(argv[++index]);
        } else if (argument.starts_with('-') || haveSource) {
            rest.push_back(argument);
        } else {
            source = argument;
            haveSource = true;
        }
    }
    const bool wantsHelp =
        std::find_if(rest.begin() + 1, rest.end(), [](const std::string& argument) {
            return argument == "-h" || argument == "--help" || argument == "-V" || argument == "--version";
        }) != rest.end();
    if (!haveSource && !wantsHelp) {
        fail("no SOURCE folder given");
    }
    if (haveSource) {
        settings.source = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (settings.source < 0) {
            fail("cannot open the folder " + source + ": " + std::strerror(errno));
        }
    }
    return rest;
}

// Many folders may be open at once, one descriptor each.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int serve(fuse* view, const fuse_cmdline_opts& options)
{
    fuse_session* session = fuse_get_session(view);
    const fuse_custom_io kernelChannel{
        .writev = sendToKernel, .read = receiveFromKernel, .splice_receive = nullptr, .splice_send = nullptr};
    if (fuse_session_custom_io(session, &kernelChannel, fuse_session_fd(session)) != 0) {
        return 3;
    }
    if (fuse_set_signal_handlers(session) != 0) {
        return 6;
    }
    struct sigaction dead {};
    dead.sa_handler = becomeDead;
    sigemptyset(&dead.sa_mask);
    dead.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &dead, nullptr);

    int result = 0;
    if (options.singlethread != 0) {
        result = fuse_loop(view);
    } else {
        fuse_loop_config* loop = fuse_loop_cfg_create();
        fuse_loop_cfg_set_clone_fd(loop, static_cast<unsigned int>(options.clone_fd));
        // libfuse's default (no limit) is not a value its own setter takes.
        if (options.max_idle_threads != UINT_MAX) {
            fuse_loop_cfg_set_idle_threads(loop, options.max_idle_threads);
        }
        fuse_loop_cfg_set_max_threads(loop, options.max_threads);
        result = fuse_loop_mt(view, loop);
        fuse_loop_cfg_destroy(loop);
    }
    fuse_remove_signal_handlers(session);
    return result == 0 ? 0 : 7;
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> arguments = takeOwnArguments(argc, argv);
    // A view that never writes is mounted so, and the kernel then refuses every change before it asks.
    arguments.emplace_back(std::string(settings.writable ? "-o" : "-oro,") +
                           "fsname=slow_view,subtype=slow_view");
    std::vector<char*> pointers;
    pointers.reserve(arguments.size());
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(pointers.size()), pointers.data());
    fuse_cmdline_opts options{};
    if (fuse_parse_cmdline(&args, &options) != 0) {
        return 1;
    }
    int status = 0;
    if (options.show_help != 0) {
        std::fputs(usage, stdout);
        std::fputs(help, stdout);
        std::puts("\nlibfuse options:");
        fuse_cmdline_help();
        fuse_lib_help(&args);
    } else if (options.show_version != 0) {
        std::printf("FUSE library version %s\n", fuse_pkgversion());
    } else if (options.mountpoint == nullptr) {
        std::fprintf(stderr, "slow_view: no MOUNTPOINT given\n%s(--help tells more)\n", usage);
        status = 1;
    } else {
        raiseDescriptorLimit();
        const fuse_operations served = operations();
        fuse* view = fuse_new(&args, &served, sizeof(served), nullptr);
        if (view == nullptr) {
            status = 3;
        } else if (fuse_mount(view, options.mountpoint) != 0) {
            status = 4;
            fuse_destroy(view);
        } else {
            status = fuse_daemonize(options.foreground) != 0 ? 5 : serve(view, options);
            fuse_unmount(view);
            fuse_destroy(view);
        }
    }
    std::free(options.mountpoint);
    fuse_opt_free_args(&args);
    if (settings.source >= 0) {
        close(settings.source);
    }
    return status;
}
