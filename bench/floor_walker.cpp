// The floor the machine allows for a search: a bare parallel walker with no window. Threads read
// folders with getdents64 as soon as they are found, each folder's subfolders and matching files
// sorted as Vastro sorts them; at the end the matching files are written in Vastro's walk order
// (a folder's subfolders from the last to the first, then its own files), each followed by a NUL.
//
// usage: floor_walker FOLDER PATTERN [THREADS]
//   PATTERN: "*.*" or "*" (every file), "*.ext" (that extension, ASCII letters without case), or
//   any other pattern for fnmatch without case. THREADS: the processors this process may use.
// Prints "results=N folders=M" on standard error.

#include "engine/NameOrder.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A parent owns its subfolders through unique_ptr, so a node stays at the same address while the
// vector grows or is sorted, and the raw pointers in the walker's queue stay good.
struct Folder {
    std::string path;
    std::vector<std::unique_ptr<Folder>> subfolders;
    // The matching files' names back to back, as a listing holds them, and where each lies.
    std::string names;
    // Offsets and lengths into names: reading "a.c" and then "bc.h" gives names "a.cbc.h" with
    // entries (0, 3) and (3, 4).
    std::vector<engine::FolderEntry> files;
};

class Matcher {
public:
    // The flags are worked out from m_pattern, not from the parameter, which has been moved from
    // by then; m_pattern must therefore stay declared first. "*.tar.gz" counts as an extension,
    // while "*.c*" is left to fnmatch.
    explicit Matcher(std::string pattern)
        : m_pattern(std::move(pattern))
        , m_everything(m_pattern == "*.*" || m_pattern == "*")
        , m_extension(m_pattern.size() > 2 && m_pattern.compare(0, 2, "*.") == 0 &&
                      m_pattern.find_first_of("*?[", 2) == std::string::npos)
    {
    }

    bool matches(std::string_view name) const
    {
        if (m_everything) {
            return true;
        }
        if (m_extension) {
            // The dot is counted: "*.cpp" gives 4, so "main.cpp" is compared from its index 4 with
            // the pattern from its index 1.
            const std::size_t length = m_pattern.size() - 1; // ".ext"
            if (name.size() < length) {
                return false;
            }
            for (std::size_t i = 0; i < length; ++i) {
                // tolower is undefined for negative values, which a plain char holding a UTF-8
                // byte can have; hence the casts.
                if (std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) !=
                    std::tolower(static_cast<unsigned char>(m_pattern[1 + i]))) {
                    return false;
                }
            }
            return true;
        }
        // fnmatch needs a NUL at the end, which a string_view does not promise, so the name is
        // copied.
        return fnmatch(m_pattern.c_str(), std::string(name).c_str(), FNM_CASEFOLD) == 0;
    }

private:
    std::string m_pattern;
    bool m_everything;
    bool m_extension;
};

// The record layout getdents64 fills in, so field order and types must not change. The name runs
// on past its one declared char up to a NUL, and length covers the whole record.
struct LinuxDirent {
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

class Walker {
public:
    Walker(const Matcher& matcher, unsigned threads)
        : m_matcher(matcher)
        , m_threads(threads)
    {
    }

    // Needs at least one thread, or the root is never read. The root is queued and counted before
    // any worker starts; otherwise a worker could find nothing pending and leave at once.
    void walk(Folder& root)
    {
        m_queue.push_back(&root);
        m_pending = 1;
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < m_threads; ++i) {
            workers.emplace_back([this] { work(); });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }

    // Takes no lock, so call it only after walk has returned and the workers are joined.
    long long folders() const { return m_folders; }

private:
    void work()
    {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            Folder* folder = nullptr;
            {
                std::unique_lock lock(m_mutex);
                // An empty queue alone does not end the work, since another worker may still be
                // reading a folder that has subfolders.
                m_ready.wait(lock, [&] { return !m_queue.empty() || m_pending == 0; });
                if (m_queue.empty()) {
                    return;
                }
                folder = m_queue.front();
                m_queue.pop_front();
            }
            // Read without the lock, so that workers run side by side; a folder is popped once, so
            // no other worker touches it meanwhile.
            read(*folder, buffer);
            std::lock_guard lock(m_mutex);
            ++m_folders;
            for (const std::unique_ptr<Folder>& subfolder : folder->subfolders) {
                m_queue.push_back(subfolder.get());
            }
            // Subfolders come in and the folder just read goes out under one lock: a root with 3
            // subfolders takes the count from 1 to 3. It reaches 0 only when no folder is queued
            // or being read.
            m_pending += folder->subfolders.size();
            --m_pending;
            // Wakes all waiters, because several folders may have been added, or the count may
            // have reached 0 and every worker must leave.
            m_ready.notify_all();
        }
    }

    // A folder that cannot be opened stays empty, yet work still counts it.
    void read(Folder& folder, std::vector<char>& buffer) const
    {
        const int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        for (;;) {
            const long bytes = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
            if (bytes <= 0) {
                break;
            }
            for (long at = 0; at < bytes;) {
                const auto* entry = reinterpret_cast<const LinuxDirent*>(buffer.data() + at);
                // Moved on before any continue, so a skipped entry cannot stall the loop.
                at += entry->length;
                const std::string_view name(entry->name);
                if (name.front() == '.') {
                    continue; // hidden, "." and ".." alike
                }
                unsigned char type = entry->type;
                struct stat status {};
                // Some file systems give no type. The link itself is examined here, not its
                // target, so that the next step still sees a link.
                if (type == DT_UNKNOWN && fstatat(fd, entry->name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = S_ISDIR(status.st_mode)   ? DT_DIR
                           : S_ISREG(status.st_mode) ? DT_REG
                           : S_ISLNK(status.st_mode) ? DT_LNK
                                                     : DT_UNKNOWN;
                }
                if (type == DT_LNK) {
                    // A link to a folder becomes DT_UNKNOWN and is neither entered nor listed,
                    // which keeps the walk out of cycles. Any other link, a dangling one included,
                    // counts as a file.
                    type = fstatat(fd, entry->name, &status, 0) == 0 && S_ISDIR(status.st_mode) ? DT_UNKNOWN
                                                                                                : DT_REG;
                }
                if (type == DT_DIR) {
                    auto subfolder = std::make_unique<Folder>();
                    subfolder->path =
                        folder.path == "/" ? "/" + std::string(name) : folder.path + "/" + std::string(name);
                    folder.subfolders.push_back(std::move(subfolder));
                } else if (type == DT_REG && m_matcher.matches(name)) {
                    // The offset is the size of names before the append below, so the entry must
                    // be made first.
                    folder.files.push_back(engine::FolderEntry{
                        static_cast<std::uint32_t>(folder.names.size()),
                        static_cast<std::uint32_t>(name.size()), engine::EntryKind::File});
                    folder.names.append(name);
                }
            }
        }
        close(fd);
        // The engine's sort on one thread, the one that read the folder, however large the folder is.
        engine::sortByName(folder.files, folder.names);
        std::sort(folder.subfolders.begin(), folder.subfolders.end(),
                  [](const std::unique_ptr<Folder>& a, const std::unique_ptr<Folder>& b) {
                      return engine::nameLess(a->path, b->path);
                  });
    }

    const Matcher& m_matcher;
    unsigned m_threads;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Folder*> m_queue;
    // Folders queued or being read, guarded by m_mutex like the queue and m_folders.
    std::size_t m_pending = 0;
    long long m_folders = 0;
};

// Returns the number of files written at and below the folder. It recurses once per level, and
// relies on the order read left behind.
long long write(const Folder& folder, std::FILE* out)
{
    long long written = 0;
    for (auto subfolder = folder.subfolders.rbegin(); subfolder != folder.subfolders.rend(); ++subfolder) {
        written += write(**subfolder, out);
    }
    for (const engine::FolderEntry& file : folder.files) {
        std::fputs(folder.path.c_str(), out);
        if (folder.path != "/") {
            std::fputc('/', out);
        }
        std::fwrite(folder.names.data() + file.nameOffset, 1, file.nameLength, out);
        std::fputc('\0', out);
        ++written;
    }
    return written;
}

// Counts the affinity mask, not the machine's processors, so a run confined to 2 of 8 gets 2
// threads; if the call fails, 1.
unsigned usableProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? static_cast<unsigned>(CPU_COUNT(&allowed))
                                                               : 1U;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3 || argc > 4) {
        std::fputs("usage: floor_walker FOLDER PATTERN [THREADS]\n", stderr);
        return 2;
    }
    // atoi gives 0 for text that is no number, so "abc", "0" and "-4" all mean one thread.
    const unsigned threads =
        argc == 4 ? static_cast<unsigned>(std::max(1, std::atoi(argv[3]))) : usableProcessors();
    Folder root;
    root.path = argv[1];
    // "/tmp//" becomes "/tmp" so that joined paths get a single slash; "/" itself is kept.
    while (root.path.size() > 1 && root.path.back() == '/') {
        root.path.pop_back();
    }
    const Matcher matcher(argv[2]);
    Walker walker(matcher, threads);
    walker.walk(root);
    // Static, because stdout goes on using the buffer until the process exits, after main's locals
    // are gone.
    static char outBuffer[1 << 20];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    const long long results = write(root, stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "results=%lld folders=%lld\n", results, walker.folders());
    return 0;
}
