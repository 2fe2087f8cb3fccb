#include "LinkLookups.h"

#include "EngineThread.h"
#include "FolderOpening.h"
#include "MountPoints.h"
#include "PathSyntax.h"
#include "ReadProgress.h"
#include "Tuning.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace engine {

namespace {

bool leadsToFolder(int dirFd, const char* name)
{
    struct stat target {};
    return fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

enum class OwnMountAnswer {
    Folder,
    NoFolder,
    // The look-up was refused at a step onto another mount.
    OtherMount,
    // The look-up could not be made so now.
    Unconfined
};

// Set once the kernel has no openat2, or no RESOLVE_NO_XDEV, and not asked again.
std::atomic<bool> confinedLookUpMissing{false};

// Where path, from the folder open as dirFd, leads as far as the mount the look-up starts on tells:
// the folder's for a relative path, the root's for an absolute one. RESOLVE_NO_XDEV refuses any
// step of the look-up onto another mount (a mount point met, the jump to the root of an absolute
// target met on the way) when it comes to it, before the file system there is asked anything.
// A missing or looping target and the like are answers, no folder, as they would be to an
// unconfined look-up; any other failure (no descriptor or memory to be had now, say) leaves the
// link to the look-up threads.
OwnMountAnswer askConfined(int dirFd, const char* path)
{
    if (confinedLookUpMissing.load(std::memory_order_relaxed)) {
        return OwnMountAnswer::Unconfined;
    }
    open_how how{};
    // A target that is no folder is refused for it, with no descriptor to be closed.
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_XDEV;
    const int fd = static_cast<int>(syscall(SYS_openat2, dirFd, path, &how, sizeof how));
    const int errnum = errno;
    noteAnswer();
    if (fd >= 0) {
        close(fd);
        return OwnMountAnswer::Folder;
    }
    switch (errnum) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EACCES:
    case ENAMETOOLONG:
        return OwnMountAnswer::NoFolder;
    case EXDEV:
        return OwnMountAnswer::OtherMount;
    case ENOSYS:
    case EINVAL:
        confinedLookUpMissing.store(true, std::memory_order_relaxed);
        return OwnMountAnswer::Unconfined;
    default:
        return OwnMountAnswer::Unconfined;
    }
}

// The id of the mount that holds what fd (with path) names, from the attributes its file system
// last told; 0 when the kernel does not tell it.
std::uint64_t mountIdOf(int fd, const char* path, int flags)
{
    struct statx got {};
    if (statx(fd, path, flags | AT_STATX_DONT_SYNC, STATX_MNT_ID, &got) != 0 ||
        (got.stx_mask & STATX_MNT_ID) == 0) {
        return 0;
    }
    return got.stx_mnt_id;
}

// Whether the folder open as dirFd is on the mount the root is.
bool onTheRootsMount(int dirFd)
{
    static const std::uint64_t root = mountIdOf(AT_FDCWD, "/", 0);
    return root != 0 && mountIdOf(dirFd, "", AT_EMPTY_PATH) == root;
}

// Where the link name in the folder open as dirFd leads, as far as the folder's own mount tells
// (askConfined).
class OwnMountLookUp {
public:
    explicit OwnMountLookUp(int dirFd)
        : m_dirFd(dirFd)
    {
    }

    OwnMountAnswer ask(const char* name)
    {
        const OwnMountAnswer answer = askConfined(m_dirFd, name);
        if (answer != OwnMountAnswer::OtherMount || !onTheRootsMount()) {
            return answer;
        }
        // The kernel refuses a link's jump to the root even when the root is on the folder's own
        // mount (as /usr and /etc mostly are): there, an absolute target is asked again by its
        // text from the root, as following the link would, and still confined to that mount.
        m_target.resize(PATH_MAX + 1);
        const ssize_t length = readlinkat(m_dirFd, name, m_target.data(), m_target.size() - 1);
        noteAnswer();
        if (length <= 0 || static_cast<std::size_t>(length) >= m_target.size() - 1 || m_target[0] != '/') {
            return answer;
        }
        m_target[static_cast<std::size_t>(length)] = '\0';
        return askConfined(m_dirFd, m_target.data());
    }

private:
    bool onTheRootsMount()
    {
        if (!m_onTheRootsMount) {
            m_onTheRootsMount = engine::onTheRootsMount(m_dirFd);
        }
        return *m_onTheRootsMount;
    }

    const int m_dirFd;
    std::optional<bool> m_onTheRootsMount;
    std::vector<char> m_target;
};

// The links of one folder whose targets a look-up thread asks, in order; shared by that thread and
// the one that waits for it, and owning all the look-ups use, since they may outlive the wait.
struct Batch {
    Batch(int dirFd, std::vector<std::string> linkNames)
        : fd(dirFd)
        , names(std::move(linkNames))
        , leadToFolders(names.size(), 0)
    {
    }

    const Descriptor fd;
    const std::vector<std::string> names;
    // The first told of them are written, and read only once told has passed them.
    std::vector<char> leadToFolders;
    std::atomic<std::size_t> told{0};
    // The waiter has given up: what is left is not looked up.
    std::atomic<bool> abandoned{false};
    ReadProgress progress;
    // Under the pool's mutex.
    bool started = false;
    bool done = false;
    // Set with done, for the waiter to see without the mutex.
    std::atomic<bool> finished{false};
};

// A file system, named by the mount point the target of a look-up lies under by name, whose look-up
// has been silent a while (doubted) or for the patience (dead), for as long as that look-up lasts.
struct SilentPlace {
    std::string mountPoint;
    std::shared_ptr<Batch> batch;
    bool dead = false;
};

// The look-up threads and what they share, under mutex; never destroyed, since a thread stuck in a
// look-up may hold it until the process ends.
struct Pool {
    std::mutex mutex;
    std::condition_variable workReady;
    std::condition_variable batchDone;
    std::deque<std::shared_ptr<Batch>> queue;
    // The queue's size, for threads looking for work without the mutex.
    std::atomic<std::size_t> queued{0};
    unsigned threads = 0;
    unsigned idle = 0;
    std::vector<SilentPlace> silent;
    // The mount points as they were when a place last fell silent.
    std::shared_ptr<const MountPoints> mountPoints;
};

Pool& pool()
{
    static Pool* const shared = new Pool();
    return *shared;
}

void lookUpTargets(Batch& batch)
{
    for (std::size_t i = 0; i < batch.names.size() && !batch.abandoned.load(); ++i) {
        batch.leadToFolders[i] = leadsToFolder(batch.fd.get(), batch.names[i].c_str()) ? 1 : 0;
        batch.told.store(i + 1, std::memory_order_release);
        batch.progress.noteAnswer();
    }
}

void serve(Pool& shared)
{
    std::unique_lock lock(shared.mutex);
    for (;;) {
        ++shared.idle;
        // Links come in runs of folders: the next batch is looked for a moment before sleeping.
        if (shared.queue.empty()) {
            lock.unlock();
            const std::int64_t spinUntilNs = steadyNowNs() + tuning::linkLookupSpinNs;
            while (shared.queued.load(std::memory_order_acquire) == 0 && steadyNowNs() < spinUntilNs) {
                std::this_thread::yield();
            }
            lock.lock();
        }
        shared.workReady.wait(lock, [&] { return !shared.queue.empty(); });
        --shared.idle;
        const std::shared_ptr<Batch> batch = std::move(shared.queue.front());
        shared.queue.pop_front();
        shared.queued.store(shared.queue.size(), std::memory_order_release);
        if (batch->abandoned.load()) {
            continue;
        }
        batch->started = true;
        batch->progress.noteAnswer();
        lock.unlock();
        lookUpTargets(*batch);
        lock.lock();
        batch->done = true;
        batch->finished.store(true, std::memory_order_release);
        // The file system answered after all.
        std::erase_if(shared.silent, [&](const SilentPlace& place) { return place.batch == batch; });
        shared.batchDone.notify_all();
    }
}

// The mount point that the target of the link name in the folder at folder (open as dirFd) lies
// under by name, asking only the folder's own file system; nothing when the link cannot be read.
std::optional<std::string> targetMount(int dirFd, std::string_view folder, const std::string& name,
                                       const MountPoints& mountPoints)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlinkat(dirFd, name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return mountPoints.holding(normalizePath(target, folder));
}

std::string nameOf(const GatheredEntries& gathered, std::uint32_t index)
{
    const FolderEntry& entry = gathered.entries[index];
    return gathered.names.substr(entry.nameOffset, entry.nameLength);
}

void markLeadingToFolders(GatheredEntries& gathered, const std::vector<std::uint32_t>& links,
                          const std::vector<char>& leadToFolders, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (leadToFolders[i] != 0) {
            gathered.entries[links[i]].kind = EntryKind::Other;
        }
    }
}

// What tellLinkKinds does for one folder: the links still to be told and where their targets lie.
class LinkTelling {
public:
    LinkTelling(int dirFd, std::string_view folder, GatheredEntries& gathered,
                std::vector<std::uint32_t> untold)
        : m_dirFd(dirFd)
        , m_folder(folder)
        , m_gathered(gathered)
        , m_own(currentReadProgress())
        , m_patience(m_own != nullptr ? m_own->patience() : tuning::patience)
        , m_untold(std::move(untold))
    {
    }

    // While it waits on other file systems, the thread notes that the folder's own has answered, so
    // that its read is not taken for one that does not answer.
    void tell()
    {
        while (!m_untold.empty()) {
            if (!leaveOutSilentPlaces()) {
                continue;
            }
            if (m_untold.empty()) {
                return;
            }
            const std::shared_ptr<Batch> batch = submit();
            if (!batch) {
                // No thread or descriptor to be had: the folder's own thread asks, as it must.
                for (const std::uint32_t link : m_untold) {
                    if (leadsToFolder(m_dirFd, nameOf(m_gathered, link).c_str())) {
                        m_gathered.entries[link].kind = EntryKind::Other;
                    }
                }
                return;
            }
            if (!waitFor(batch)) {
                return;
            }
        }
    }

private:
    // Takes out of the untold the links into a file system that did not answer, which stay files;
    // false when some lead into one whose look-up has been silent a while but not yet for the
    // patience, after a slice spent waiting to see which way it goes. Those held for the patience
    // are taken out too.
    bool leaveOutSilentPlaces()
    {
        std::vector<SilentPlace> silent;
        {
            Pool& shared = pool();
            const std::lock_guard lock(shared.mutex);
            if (shared.silent.empty()) {
                return true;
            }
            silent = shared.silent;
            if (m_mounts.empty()) {
                m_mountPoints = shared.mountPoints;
            }
        }
        // Where each target lies is asked once a folder, of the folder's own file system.
        if (m_mounts.empty()) {
            m_mounts.reserve(m_untold.size());
            for (const std::uint32_t link : m_untold) {
                m_mounts.push_back(targetMount(m_dirFd, m_folder, nameOf(m_gathered, link), *m_mountPoints));
            }
            noteAnswer();
        }
        bool doubted = false;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_untold.size(); ++i) {
            const auto place = std::find_if(silent.begin(), silent.end(), [&](const SilentPlace& each) {
                return m_mounts[i] && each.mountPoint == *m_mounts[i];
            });
            if (place != silent.end() && (place->dead || m_held.silentFor(m_patience))) {
                continue;
            }
            doubted = doubted || place != silent.end();
            if (kept != i) {
                m_untold[kept] = m_untold[i];
                m_mounts[kept] = std::move(m_mounts[i]);
            }
            ++kept;
        }
        m_untold.resize(kept);
        m_mounts.resize(kept);
        if (!doubted) {
            m_held.noteAnswer();
            return true;
        }
        std::unique_lock lock(pool().mutex);
        pool().batchDone.wait_for(lock, tuning::waitSlice);
        lock.unlock();
        noteAnswer();
        return false;
    }

    // Hands the untold links to a look-up thread; null when none can take them.
    std::shared_ptr<Batch> submit()
    {
        std::vector<std::string> names;
        names.reserve(m_untold.size());
        for (const std::uint32_t link : m_untold) {
            names.push_back(nameOf(m_gathered, link));
        }
        const int fd = fcntl(m_dirFd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            return nullptr;
        }
        auto batch = std::make_shared<Batch>(fd, std::move(names));
        Pool& shared = pool();
        const std::lock_guard lock(shared.mutex);
        shared.queue.push_back(batch);
        shared.queued.store(shared.queue.size(), std::memory_order_release);
        if (shared.queue.size() > shared.idle && shared.threads < tuning::mostLinkLookupThreads) {
            try {
                EngineThread("link-look-up", [&shared] { serve(shared); }).detach();
                ++shared.threads;
            } catch (const std::system_error&) {
                // The threads there are take it.
            }
        }
        if (shared.threads == 0) {
            shared.queue.pop_back();
            shared.queued.store(0, std::memory_order_release);
            return nullptr;
        }
        shared.workReady.notify_one();
        return batch;
    }

    // Waits for batch while it answers; false once all the links are told (or, with no thread free
    // for them within the patience, left files).
    bool waitFor(const std::shared_ptr<Batch>& batch)
    {
        // Most look-ups are over within microseconds, sooner than being woken would take.
        const std::int64_t spinUntilNs = steadyNowNs() + tuning::linkLookupSpinNs;
        while (!batch->finished.load(std::memory_order_acquire) && steadyNowNs() < spinUntilNs) {
            std::this_thread::yield();
        }
        Pool& shared = pool();
        std::unique_lock lock(shared.mutex);
        std::size_t doubtedAt = m_untold.size();
        while (!shared.batchDone.wait_for(lock, tuning::waitSlice, [&] { return batch->done; })) {
            noteAnswer();
            const bool dead = batch->progress.silentFor(m_patience);
            if (!batch->started) {
                if (dead) {
                    batch->abandoned = true;
                    return false;
                }
                continue;
            }
            // The look-up of one link has been silent a while: links into where its target lies
            // wait to see which way it goes, rather than be stuck beside it.
            const std::size_t stalled = batch->told.load(std::memory_order_acquire);
            if (stalled >= m_untold.size() || (!dead && !batch->progress.silentFor(tuning::linkDoubtAfter))) {
                continue;
            }
            if (stalled != doubtedAt) {
                doubtedAt = stalled;
                lock.unlock();
                auto mountPoints = std::make_shared<const MountPoints>();
                const std::optional<std::string> mount =
                    targetMount(m_dirFd, m_folder, batch->names[stalled], *mountPoints);
                lock.lock();
                std::erase_if(shared.silent, [&](const SilentPlace& place) { return place.batch == batch; });
                if (mount && !batch->done) {
                    shared.mountPoints = std::move(mountPoints);
                    shared.silent.push_back(SilentPlace{*mount, batch, false});
                }
            }
            if (dead) {
                return leaveBehind(batch, stalled);
            }
        }
        markLeadingToFolders(m_gathered, m_untold, batch->leadToFolders, m_untold.size());
        return false;
    }

    // Leaves the look-up stuck at the link stalled to its thread, that link a file, and its place
    // dead while it lasts; the links after it are still to be told. The pool's mutex is held.
    bool leaveBehind(const std::shared_ptr<Batch>& batch, std::size_t stalled)
    {
        batch->abandoned = true;
        for (SilentPlace& place : pool().silent) {
            place.dead = place.dead || place.batch == batch;
        }
        markLeadingToFolders(m_gathered, m_untold, batch->leadToFolders, stalled);
        m_untold.erase(m_untold.begin(), m_untold.begin() + static_cast<std::ptrdiff_t>(stalled) + 1);
        m_mounts.clear();
        return true;
    }

    const int m_dirFd;
    const std::string_view m_folder;
    GatheredEntries& m_gathered;
    ReadProgress* const m_own;
    const std::chrono::nanoseconds m_patience;
    std::vector<std::uint32_t> m_untold;
    // Where the target of each untold link lies, once asked, by the mount points below.
    std::vector<std::optional<std::string>> m_mounts;
    std::shared_ptr<const MountPoints> m_mountPoints;
    // Since when links have been held back behind a look-up in doubt.
    ReadProgress m_held;
};

} // namespace

void tellLinkKinds(int dirFd, std::string_view folder, GatheredEntries& gathered)
{
    if (gathered.links.empty()) {
        return;
    }
    OwnMountLookUp ownMount(dirFd);
    std::vector<std::uint32_t> elsewhere;
    std::string name;
    for (const std::uint32_t link : gathered.links) {
        const FolderEntry& entry = gathered.entries[link];
        name.assign(gathered.names, entry.nameOffset, entry.nameLength);
        switch (ownMount.ask(name.c_str())) {
        case OwnMountAnswer::Folder:
            gathered.entries[link].kind = EntryKind::Other;
            break;
        case OwnMountAnswer::NoFolder:
            break;
        case OwnMountAnswer::OtherMount:
        case OwnMountAnswer::Unconfined:
            elsewhere.push_back(link);
            break;
        }
    }
    if (!elsewhere.empty()) {
        LinkTelling(dirFd, folder, gathered, std::move(elsewhere)).tell();
    }
}

} // namespace engine
