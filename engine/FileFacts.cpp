#include "FileFacts.h"

#include "EngineThread.h"
#include "FolderOpening.h"
#include "MountPoints.h"
#include "Nanoseconds.h"
#include "Processors.h"
#include "ReadProgress.h"
#include "Tuning.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace engine {

namespace {

// The folder's path as it is opened: without its last "/", unless it is the root.
std::string openable(std::string_view folder)
{
    if (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    return std::string(folder);
}

std::optional<FileFacts> factsAt(int folderFd, const char* name, FactsRule rule)
{
    struct statx got {};
    constexpr unsigned wanted = STATX_TYPE | STATX_SIZE | STATX_MTIME;
    if (name[0] == '\0') {
        // An empty name is that of a found folder, asked as the folder opened: its own facts. A
        // folder is no regular file.
        if (rule == FactsRule::OwnOfRegularFiles ||
            statx(folderFd, "", AT_STATX_DONT_SYNC | AT_EMPTY_PATH, wanted, &got) != 0) {
            return std::nullopt;
        }
    } else if (rule == FactsRule::ThroughLinks) {
        // A link is taken for what it leads to; a dangling one for itself.
        if (statx(folderFd, name, AT_STATX_DONT_SYNC, wanted, &got) != 0 &&
            statx(folderFd, name, AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, wanted, &got) != 0) {
            return std::nullopt;
        }
    } else {
        if (statx(folderFd, name, AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, wanted, &got) != 0) {
            return std::nullopt;
        }
        if (rule == FactsRule::OwnOfRegularFiles && !S_ISREG(got.stx_mode)) {
            // Only a link is followed, and only to tell what it leads to: the facts stay its own.
            struct statx target {};
            if (!S_ISLNK(got.stx_mode) ||
                statx(folderFd, name, AT_STATX_DONT_SYNC, STATX_TYPE, &target) != 0 ||
                !S_ISREG(target.stx_mode)) {
                return std::nullopt;
            }
        }
    }
    return FileFacts{static_cast<std::int64_t>(got.stx_size),
                     nanosecondsOf(got.stx_mtime.tv_sec, got.stx_mtime.tv_nsec)};
}

} // namespace

std::optional<FileFacts> fileFacts(std::string_view folder, std::string_view name)
{
    const Descriptor folderFd(openFolder(openable(folder), OpenMethod::Openat2IfThere));
    if (folderFd.get() < 0) {
        return std::nullopt;
    }
    return factsAt(folderFd.get(), std::string(name).c_str(), FactsRule::ThroughLinks);
}

namespace {

// The file systems on which an ask of fileFactsWithin is still out past its limit, by mount point,
// with how many are; shared with the asking threads, which take themselves off when they return.
struct StuckAsks {
    // How many asks are stuck on one file system: those of sorts count only once the sort has gone on
    // without them, its file system having been silent for the patience.
    struct Count {
        std::size_t tooltips = 0;
        std::size_t sorts = 0;
    };

    // Counts an ask as stuck on the file system at mountPoint, or no longer; under the mutex.
    void count(const std::string& mountPoint, bool bySort)
    {
        Count& stuck = byMountPoint[mountPoint];
        ++(bySort ? stuck.sorts : stuck.tooltips);
    }
    void uncount(const std::string& mountPoint, bool bySort)
    {
        const auto counted = byMountPoint.find(mountPoint);
        if (counted == byMountPoint.end()) {
            return;
        }
        --(bySort ? counted->second.sorts : counted->second.tooltips);
        if (counted->second.sorts == 0 && counted->second.tooltips == 0) {
            byMountPoint.erase(counted);
        }
    }

    std::mutex mutex;
    std::condition_variable answered;
    std::unordered_map<std::string, Count> byMountPoint;
};

// One ask, guarded by the mutex of the StuckAsks.
struct FactsAsk {
    std::optional<FileFacts> facts;
    bool ended = false;
    // The mount point it counts as stuck on, once its wait is over.
    std::optional<std::string> stuckOn;
};

const std::shared_ptr<StuckAsks>& stuckAsks()
{
    static const std::shared_ptr<StuckAsks> asks = std::make_shared<StuckAsks>();
    return asks;
}

// Asks the facts of the file name in folder on a thread of its own, which marks the ask ended and
// takes it off the stuck ones when it returns; nothing when no thread could be had.
std::shared_ptr<FactsAsk> startAsk(const std::shared_ptr<StuckAsks>& stuck, std::string folder,
                                   std::string name)
{
    auto ask = std::make_shared<FactsAsk>();
    try {
        EngineThread("tooltip-facts", [stuck, ask, folder = std::move(folder), name = std::move(name)] {
            std::optional<FileFacts> facts;
            // An exception that left the thread would end the program.
            try {
                facts = fileFacts(folder, name);
            } catch (const std::bad_alloc&) {
            }
            const std::lock_guard lock(stuck->mutex);
            ask->facts = facts;
            ask->ended = true;
            if (ask->stuckOn) {
                stuck->uncount(*ask->stuckOn, false);
            }
            stuck->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return ask;
}

} // namespace

std::optional<FileFacts> fileFactsWithin(const std::string& path, std::chrono::milliseconds limit)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    const std::shared_ptr<StuckAsks>& stuck = stuckAsks();
    // The mount table is read only while some file system has an ask stuck on it.
    std::optional<std::string> mountPoint;
    {
        std::unique_lock lock(stuck->mutex);
        if (!stuck->byMountPoint.empty()) {
            lock.unlock();
            mountPoint = MountPoints().holding(path);
            lock.lock();
            if (stuck->byMountPoint.contains(*mountPoint)) {
                return std::nullopt;
            }
        }
    }
    const std::shared_ptr<FactsAsk> ask = startAsk(stuck, path.substr(0, slash + 1), path.substr(slash + 1));
    if (!ask) {
        return std::nullopt;
    }
    std::unique_lock lock(stuck->mutex);
    if (stuck->answered.wait_for(lock, limit, [&] { return ask->ended; })) {
        return ask->facts;
    }
    if (!mountPoint) {
        lock.unlock();
        mountPoint = MountPoints().holding(path);
        lock.lock();
    }
    // Until it returns, the asks of files on its file system would only get stuck beside it.
    if (!ask->ended) {
        stuck->count(*mountPoint, false);
        ask->stuckOn = std::move(mountPoint);
    }
    return std::nullopt;
}

void KeptFacts::reset(std::size_t count)
{
    std::vector<FileFacts> none(count, FileFacts{notAsked, 0});
    m_facts.swap(none);
}

void KeptFacts::clear()
{
    std::vector<FileFacts>().swap(m_facts);
}

void KeptFacts::erase(std::vector<std::size_t> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    std::size_t kept = 0;
    auto removed = indexes.begin();
    for (std::size_t i = 0; i < m_facts.size(); ++i) {
        while (removed != indexes.end() && *removed < i) {
            ++removed;
        }
        if (removed == indexes.end() || *removed != i) {
            m_facts[kept++] = m_facts[i];
        }
    }
    m_facts.resize(kept);
}

std::optional<FileFacts> KeptFacts::at(std::size_t index) const
{
    if (index >= m_facts.size() || m_facts[index].size < 0) {
        return std::nullopt;
    }
    return m_facts[index];
}

namespace {

// Tells whether a folder lies on a file system where the asks of a sort it went on without are still
// stuck; the mount table is read only while there are such file systems.
class OnStuckFileSystem {
public:
    explicit OnStuckFileSystem(StuckAsks& stuck)
    {
        {
            const std::lock_guard lock(stuck.mutex);
            for (const auto& [mountPoint, count] : stuck.byMountPoint) {
                if (count.sorts > 0) {
                    m_stuckMountPoints.push_back(mountPoint);
                }
            }
        }
        if (!m_stuckMountPoints.empty()) {
            m_mountPoints.emplace();
        }
    }

    // The files of a folder come one after another: the mount table is asked once for them all.
    bool holds(std::string_view folder)
    {
        if (m_mountPoints && !sameView(folder, m_lastSeen)) {
            m_lastSeen = folder;
            m_onStuck = std::find(m_stuckMountPoints.begin(), m_stuckMountPoints.end(),
                                  m_mountPoints->holding(folder)) != m_stuckMountPoints.end();
        }
        return m_onStuck;
    }

private:
    std::vector<std::string> m_stuckMountPoints;
    std::optional<MountPoints> m_mountPoints;
    std::string_view m_lastSeen;
    bool m_onStuck = false;
};

} // namespace

// The facts of the files not asked yet, asked by threads of their own from copies of the files' texts,
// in batches of one folder's files; shared with those threads, which may outlive the asking.
struct FactsAsking::Asks {
    struct Batch {
        std::size_t folder;
        std::size_t first;
        std::size_t end;
    };

    // Asks the files not asked yet, but for those in folders on file systems where the asks of an earlier
    // sort are still stuck, which are left to sort as gone.
    Asks(const std::vector<FoundFile>& files, const std::vector<FileFacts>& kept, std::int64_t notAsked,
         FactsRule factsRule)
        : rule(factsRule)
    {
        OnStuckFileSystem onStuck(*stuck);
        std::string_view lastFolder;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (kept[i].size == notAsked && !onStuck.holds(files[i].folder)) {
                add(files[i], i, lastFolder);
            }
        }
        if (!batches.empty()) {
            batches.back().end = asked.size();
        }
        facts.resize(asked.size());
        known.resize(asked.size(), 0);
        batchDone = std::make_unique<std::atomic<bool>[]>(batches.size());
    }

    // Adds the file at index to the last batch, or to a new one when it is of another folder than
    // lastFolder or the last batch is full.
    void add(const FoundFile& file, std::size_t index, std::string_view& lastFolder)
    {
        const std::size_t at = asked.size();
        if (!sameView(file.folder, lastFolder) || batches.empty() ||
            at - batches.back().first >= tuning::factsPerBatch) {
            if (!sameView(file.folder, lastFolder)) {
                folders.push_back(openable(file.folder));
                lastFolder = file.folder;
            }
            if (!batches.empty()) {
                batches.back().end = at;
            }
            batches.push_back(Batch{folders.size() - 1, at, 0});
        }
        asked.push_back(static_cast<std::uint32_t>(index));
        nameStarts.push_back(names.size());
        // Each name ends with a zero, as a system call takes it.
        names.append(file.name).push_back('\0');
    }

    // Asks the facts of batch after batch, as asking thread t, until none is left or the sort is over.
    void ask(std::size_t t)
    {
        const ReadProgressScope scope(*progress[t]);
        std::size_t openFolderIndex = folders.size();
        int folderFd = -1;
        for (;;) {
            const std::size_t b = nextBatch.fetch_add(1);
            if (b >= batches.size() || stop.load()) {
                break;
            }
            {
                const std::lock_guard lock(stuck->mutex);
                current[t] = b;
            }
            const Batch& batch = batches[b];
            if (batch.folder != openFolderIndex) {
                if (folderFd >= 0) {
                    close(folderFd);
                }
                folderFd = openFolder(folders[batch.folder], OpenMethod::Openat2IfThere);
                openFolderIndex = batch.folder;
            }
            for (std::size_t i = batch.first; i < batch.end && folderFd >= 0; ++i) {
                if (const std::optional<FileFacts> got =
                        factsAt(folderFd, names.data() + nameStarts[i], rule)) {
                    facts[i] = *got;
                    known[i] = 1;
                }
                noteAnswer();
            }
            batchDone[b].store(true, std::memory_order_release);
            answered(t);
            const std::lock_guard lock(mutex);
            ++batchesDone;
            changed.notify_all();
        }
        if (folderFd >= 0) {
            close(folderFd);
        }
    }

    // Thread t is out of its batch: its file system no longer counts as stuck for it.
    void answered(std::size_t t)
    {
        const std::lock_guard lock(stuck->mutex);
        current[t] = batches.size();
        if (stuckOn[t]) {
            stuck->uncount(*stuckOn[t], true);
            stuckOn[t].reset();
        }
    }

    // The sort went on without the files of the batches still asked: each thread still in one counts as
    // stuck on its folder's file system until it is out.
    void countStuck()
    {
        const MountPoints mountPoints;
        const std::lock_guard lock(stuck->mutex);
        for (std::size_t t = 0; t < current.size(); ++t) {
            if (current[t] < batches.size() && !batchDone[current[t]].load(std::memory_order_acquire)) {
                stuckOn[t] = mountPoints.holding(folders[batches[current[t]].folder]);
                stuck->count(*stuckOn[t], true);
            }
        }
    }

    const std::shared_ptr<StuckAsks> stuck = stuckAsks();
    const FactsRule rule;

    // For each file asked, its index among the files sorted.
    std::vector<std::uint32_t> asked;
    std::vector<std::string> folders;
    std::string names;
    std::vector<std::size_t> nameStarts;
    std::vector<Batch> batches;
    // Written by the thread that asks a batch, and read once the batch is marked done.
    std::vector<FileFacts> facts;
    std::vector<std::uint8_t> known;
    std::unique_ptr<std::atomic<bool>[]> batchDone;
    std::atomic<std::size_t> nextBatch{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> outOfMemory{false};

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t batchesDone = 0;
    bool goOn = false;
    // Set once every asking thread has been started or found not to be had.
    bool startsTried = false;
    bool noAsker = false;
    // One for each asking thread; a thread that has no batch left, or never started, no longer counts.
    std::vector<std::unique_ptr<ReadProgress>> progress;
    std::vector<bool> asking;
    // For each asking thread, the batch it is in (batches.size(): none) and the mount point it counts
    // as stuck on; under the StuckAsks' mutex.
    std::vector<std::size_t> current;
    std::vector<std::optional<std::string>> stuckOn;
};

FactsAsking::FactsAsking(const std::vector<FoundFile>& files, KeptFacts& kept, FactsRule rule)
    : m_kept(kept)
{
    if (m_kept.size() != files.size()) {
        m_kept.reset(files.size());
    }
    m_asks = std::make_shared<Asks>(files, m_kept.m_facts, KeptFacts::notAsked, rule);
    const std::size_t threads = std::min<std::size_t>(
        m_asks->batches.size(), std::clamp<std::size_t>(std::size_t{2} * usableProcessors(),
                                                        tuning::leastFactsThreads, tuning::mostFactsThreads));
    for (std::size_t t = 0; t < threads; ++t) {
        m_asks->progress.push_back(std::make_unique<ReadProgress>());
        m_asks->asking.push_back(true);
    }
    m_asks->current.assign(threads, m_asks->batches.size());
    m_asks->stuckOn.resize(threads);
}

FactsAsking::~FactsAsking()
{
    stop();
}

void FactsAsking::start()
{
    const std::size_t threads = m_asks->asking.size();
    std::size_t started = 0;
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            EngineThread("sort-facts", [asks = m_asks, t] {
                // An exception that left the thread would end the program.
                try {
                    asks->ask(t);
                } catch (const std::bad_alloc&) {
                    asks->outOfMemory = true;
                }
                asks->answered(t);
                const std::lock_guard lock(asks->mutex);
                asks->asking[t] = false;
                asks->changed.notify_all();
            }).detach();
            ++started;
        } catch (const std::exception&) {
            // No thread to be had, or no room to start one: the others ask the files.
            const std::lock_guard lock(m_asks->mutex);
            m_asks->asking[t] = false;
        }
    }
    const std::lock_guard lock(m_asks->mutex);
    m_asks->startsTried = true;
    m_asks->noAsker = threads > 0 && started == 0;
    m_asks->changed.notify_all();
}

FactsAsking::End FactsAsking::finish()
{
    Asks& asks = *m_asks;
    bool wentOn = false;
    bool noAsker = false;
    {
        std::unique_lock lock(asks.mutex);
        asks.changed.wait(lock, [this] { return overLocked(); });
        wentOn = asks.goOn && asks.batchesDone < asks.batches.size();
        noAsker = asks.noAsker;
    }
    // No more answers are needed; those it goes on without leave their file system stuck.
    asks.stop = true;
    if (wentOn) {
        asks.countStuck();
    }
    // What was asked before the asking was stopped is kept all the same, so that the next asks the rest.
    keepWhatWasAsked();
    if (asks.outOfMemory) {
        return End::OutOfMemory;
    }
    return noAsker ? End::NoThread : End::Answered;
}

bool FactsAsking::waitFor(std::chrono::milliseconds slice)
{
    std::unique_lock lock(m_asks->mutex);
    return m_asks->changed.wait_for(lock, slice, [this] { return overLocked(); });
}

bool FactsAsking::overLocked() const
{
    const Asks& asks = *m_asks;
    return asks.stop || (asks.startsTried &&
                         (asks.goOn || asks.batchesDone == asks.batches.size() ||
                          std::none_of(asks.asking.begin(), asks.asking.end(), [](bool a) { return a; })));
}

bool FactsAsking::silentFor(std::chrono::milliseconds patience) const
{
    const std::lock_guard lock(m_asks->mutex);
    bool anyAsking = false;
    for (std::size_t t = 0; t < m_asks->asking.size(); ++t) {
        if (m_asks->asking[t]) {
            anyAsking = true;
            if (!m_asks->progress[t]->silentFor(patience)) {
                return false;
            }
        }
    }
    return anyAsking;
}

void FactsAsking::goOnWithoutTheSilent()
{
    const std::lock_guard lock(m_asks->mutex);
    m_asks->goOn = true;
    m_asks->changed.notify_all();
}

void FactsAsking::stop()
{
    const std::lock_guard lock(m_asks->mutex);
    m_asks->stop = true;
    m_asks->changed.notify_all();
}

void FactsAsking::keepWhatWasAsked()
{
    std::vector<FileFacts>& kept = m_kept.m_facts;
    for (std::size_t b = 0; b < m_asks->batches.size(); ++b) {
        // A batch not done is asked again by the next asking.
        if (!m_asks->batchDone[b].load(std::memory_order_acquire)) {
            continue;
        }
        const Asks::Batch& batch = m_asks->batches[b];
        for (std::size_t k = batch.first; k < batch.end; ++k) {
            kept[m_asks->asked[k]] = m_asks->known[k] != 0 ? m_asks->facts[k] : FileFacts{KeptFacts::gone, 0};
        }
    }
}

} // namespace engine
