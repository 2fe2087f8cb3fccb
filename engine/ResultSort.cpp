#include "ResultSort.h"

#include "FolderOpening.h"
#include "MountPoints.h"
#include "NameOrder.h"
#include "Nanoseconds.h"
#include "Processors.h"
#include "SideBySide.h"
#include "Tuning.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <new>
#include <numeric>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace engine {

namespace {

// Whether two views of a folder are the same stored one: a folder's files share its view, and the
// view of a folder may be the start of another's.
bool sameView(std::string_view one, std::string_view other)
{
    return one.data() == other.data() && one.size() == other.size();
}

// The folder's path as it is opened: without its last "/", unless it is the root.
std::string openable(std::string_view folder)
{
    if (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    return std::string(folder);
}

std::optional<FileFacts> factsAt(int folderFd, const char* name)
{
    struct statx got {};
    constexpr unsigned wanted = STATX_SIZE | STATX_MTIME;
    // A link is taken for what it leads to; a dangling one for itself.
    if (statx(folderFd, name, AT_STATX_DONT_SYNC, wanted, &got) != 0 &&
        statx(folderFd, name, AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, wanted, &got) != 0) {
        return std::nullopt;
    }
    return FileFacts{static_cast<std::int64_t>(got.stx_size),
                     nanosecondsOf(got.stx_mtime.tv_sec, got.stx_mtime.tv_nsec)};
}

// A found file as a sort compares it: one or two numbers that decide most comparisons, and where it
// was in the order given.
struct SortItem {
    std::uint64_t first;
    std::uint64_t second;
    std::uint32_t index;
};

unsigned char foldAscii(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return (value >= 'A' && value <= 'Z') ? static_cast<unsigned char>(value - 'A' + 'a') : value;
}

// Folder paths a step at a time: "/" weighs least, so that a folder comes right before the folders
// within it; ASCII letters without case first, then the bytes.
bool folderLess(std::string_view left, std::string_view right)
{
    const auto weigh = [](char byte, bool folded) {
        return byte == '/' ? 0 : 1 + (folded ? foldAscii(byte) : static_cast<unsigned char>(byte));
    };
    for (const bool folded : {true, false}) {
        const std::size_t common = std::min(left.size(), right.size());
        for (std::size_t i = 0; i < common; ++i) {
            const int a = weigh(left[i], folded);
            const int b = weigh(right[i], folded);
            if (a != b) {
                return a < b;
            }
        }
        if (left.size() != right.size()) {
            return left.size() < right.size();
        }
    }
    return false;
}

// The extension of a name: what follows its last ".", unless that dot begins the name.
std::string_view extensionOf(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

// For each file, the rank of its folder among all the files' folders in folderLess order.
std::vector<std::uint64_t> folderRanks(const std::vector<FoundFile>& files)
{
    std::vector<std::string_view> folders;
    std::string_view last;
    for (const FoundFile& file : files) {
        if (!sameView(file.folder, last)) {
            folders.push_back(file.folder);
            last = file.folder;
        }
    }
    std::sort(folders.begin(), folders.end(), folderLess);
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // A folder's files come one after another: its rank is looked up once for them all.
    std::vector<std::uint64_t> ranks;
    ranks.reserve(files.size());
    last = {};
    std::uint64_t rank = 0;
    for (const FoundFile& file : files) {
        if (!sameView(file.folder, last)) {
            rank = static_cast<std::uint64_t>(
                std::lower_bound(folders.begin(), folders.end(), file.folder, folderLess) - folders.begin());
            last = file.folder;
        }
        ranks.push_back(rank);
    }
    return ranks;
}

// For each file, the rank of its extension among all the files' extensions, ASCII letters without
// case: extensions that differ only by case go together, their files ordered by name.
std::vector<std::uint64_t> extensionRanks(const std::vector<FoundFile>& files)
{
    // Each file points at its extension's rank, which the map keeps in place as it grows.
    std::unordered_map<std::string, std::uint64_t> rankOf;
    std::vector<const std::uint64_t*> rankOfFile;
    rankOfFile.reserve(files.size());
    std::string extension;
    for (const FoundFile& file : files) {
        extension.assign(extensionOf(file.name));
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char byte) { return static_cast<char>(foldAscii(byte)); });
        rankOfFile.push_back(&rankOf.try_emplace(extension, 0).first->second);
    }
    std::vector<std::string_view> distinct;
    distinct.reserve(rankOf.size());
    for (const auto& [text, rank] : rankOf) {
        distinct.emplace_back(text);
    }
    std::sort(distinct.begin(), distinct.end());
    for (std::size_t r = 0; r < distinct.size(); ++r) {
        rankOf.find(std::string(distinct[r]))->second = r;
    }
    std::vector<std::uint64_t> ranks;
    ranks.reserve(files.size());
    for (const std::uint64_t* rank : rankOfFile) {
        ranks.push_back(*rank);
    }
    return ranks;
}

// Sorts items by less, in slices side by side, then merges the slices in pairs side by side.
template <typename Less> void sortSideBySide(std::vector<SortItem>& items, const Less& less)
{
    const std::size_t slices = items.size() < tuning::entriesWorthSortThreads
                                   ? 1
                                   : std::min<std::size_t>(usableProcessors(), tuning::mostResultSortThreads);
    std::vector<std::size_t> bounds;
    for (std::size_t slice = 0; slice <= slices; ++slice) {
        bounds.push_back(items.size() * slice / slices);
    }
    sideBySide(slices, [&](std::size_t slice) {
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(bounds[slice]),
                  items.begin() + static_cast<std::ptrdiff_t>(bounds[slice + 1]), less);
    });
    std::vector<SortItem> merged(items.size());
    while (bounds.size() > 2) {
        const std::size_t pairs = (bounds.size() - 1) / 2;
        sideBySide(pairs, [&](std::size_t pair) {
            const auto at = [&](std::size_t bound) {
                return static_cast<std::ptrdiff_t>(bounds[bound]);
            };
            std::merge(items.begin() + at(2 * pair), items.begin() + at(2 * pair + 1),
                       items.begin() + at(2 * pair + 1), items.begin() + at(2 * pair + 2),
                       merged.begin() + at(2 * pair), less);
        });
        // A slice left without a partner is carried over as it is.
        if ((bounds.size() - 1) % 2 == 1) {
            std::copy(items.begin() + static_cast<std::ptrdiff_t>(bounds[bounds.size() - 2]), items.end(),
                      merged.begin() + static_cast<std::ptrdiff_t>(bounds[bounds.size() - 2]));
        }
        items.swap(merged);
        std::vector<std::size_t> fewer;
        for (std::size_t bound = 0; bound < bounds.size(); bound += 2) {
            fewer.push_back(bounds[bound]);
        }
        if (fewer.back() != items.size()) {
            fewer.push_back(items.size());
        }
        bounds = std::move(fewer);
    }
}

} // namespace

std::optional<FileFacts> fileFacts(std::string_view folder, std::string_view name)
{
    const Descriptor folderFd(openFolder(openable(folder), OpenMethod::Openat2IfThere));
    if (folderFd.get() < 0) {
        return std::nullopt;
    }
    return factsAt(folderFd.get(), std::string(name).c_str());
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
    auto ask = std::make_shared<FactsAsk>();
    try {
        EngineThread([stuck, ask, folder = path.substr(0, slash + 1), name = path.substr(slash + 1)] {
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

// The facts of the files not asked yet, asked by threads of their own from copies of the files' texts,
// in batches of one folder's files; shared with those threads, which may outlive the sort.
struct ResultSort::Facts {
    struct Batch {
        std::size_t folder;
        std::size_t first;
        std::size_t end;
    };

    // Asks the files not asked yet, but for those in folders on file systems where the asks of an earlier
    // sort are still stuck, which are left to sort as gone.
    Facts(const std::vector<FoundFile>& files, const std::vector<FileFacts>& kept)
    {
        std::vector<std::string> stuckMountPoints;
        {
            const std::lock_guard lock(stuck->mutex);
            for (const auto& [mountPoint, count] : stuck->byMountPoint) {
                if (count.sorts > 0) {
                    stuckMountPoints.push_back(mountPoint);
                }
            }
        }
        const std::optional<MountPoints> mountPoints =
            stuckMountPoints.empty() ? std::nullopt : std::optional<MountPoints>(std::in_place);
        std::string_view lastSeen;
        bool onStuck = false;
        std::string_view lastFolder;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (kept[i].size != KeptFacts::notAsked) {
                continue;
            }
            const FoundFile& file = files[i];
            if (mountPoints && !sameView(file.folder, lastSeen)) {
                lastSeen = file.folder;
                onStuck = std::find(stuckMountPoints.begin(), stuckMountPoints.end(),
                                    mountPoints->holding(file.folder)) != stuckMountPoints.end();
            }
            if (onStuck) {
                continue;
            }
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
            asked.push_back(static_cast<std::uint32_t>(i));
            nameStarts.push_back(names.size());
            // Each name ends with a zero, as a system call takes it.
            names.append(file.name).push_back('\0');
        }
        if (!batches.empty()) {
            batches.back().end = asked.size();
        }
        facts.resize(asked.size());
        known.resize(asked.size(), 0);
        batchDone = std::make_unique<std::atomic<bool>[]>(batches.size());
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
                if (const std::optional<FileFacts> got = factsAt(folderFd, names.data() + nameStarts[i])) {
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

struct ResultSort::Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    Outcome order;
};

ResultSort::ResultSort(std::vector<FoundFile> files, ResultOrder key, KeptFacts* kept)
    : m_files(std::move(files))
    , m_kept(kept != nullptr ? kept : &m_ownFacts)
    , m_done(std::make_shared<Done>())
{
    std::size_t threads = 0;
    if (key == ResultOrder::Size || key == ResultOrder::Modified) {
        if (m_kept->size() != m_files.size()) {
            m_kept->reset(m_files.size());
        }
        m_facts = std::make_shared<Facts>(m_files, m_kept->m_facts);
        // Many asks at once, since on a share each waits for the network far more than for a processor.
        threads = std::min<std::size_t>(m_facts->batches.size(),
                                        std::clamp<std::size_t>(std::size_t{2} * usableProcessors(),
                                                                tuning::leastFactsThreads,
                                                                tuning::mostFactsThreads));
        for (std::size_t t = 0; t < threads; ++t) {
            m_facts->progress.push_back(std::make_unique<ReadProgress>());
            m_facts->asking.push_back(true);
        }
        m_facts->current.assign(threads, m_facts->batches.size());
        m_facts->stuckOn.resize(threads);
    }
    // An exception that left the thread would end the program.
    try {
        m_sorter = EngineThread([this, key] {
            try {
                sort(key);
            } catch (const std::bad_alloc&) {
                finish(Outcome{{}, 0, true, false});
            }
        });
    } catch (const std::system_error&) {
        finish(Outcome{{}, 0, false, true});
        return;
    }
    std::size_t started = 0;
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            EngineThread([facts = m_facts, t] {
                try {
                    facts->ask(t);
                } catch (const std::bad_alloc&) {
                    facts->outOfMemory = true;
                }
                facts->answered(t);
                const std::lock_guard lock(facts->mutex);
                facts->asking[t] = false;
                facts->changed.notify_all();
            }).detach();
            ++started;
        } catch (const std::exception&) {
            // No thread to be had, or no room to start one: the others ask the files.
            const std::lock_guard lock(m_facts->mutex);
            m_facts->asking[t] = false;
        }
    }
    if (m_facts) {
        const std::lock_guard lock(m_facts->mutex);
        m_facts->startsTried = true;
        m_facts->noAsker = threads > 0 && started == 0;
        m_facts->changed.notify_all();
    }
}

ResultSort::~ResultSort()
{
    m_stop = true;
    if (m_facts) {
        const std::lock_guard lock(m_facts->mutex);
        m_facts->stop = true;
        m_facts->changed.notify_all();
    }
}

bool ResultSort::waitFor(std::chrono::milliseconds slice)
{
    std::unique_lock lock(m_done->mutex);
    return m_done->changed.wait_for(lock, slice, [&] { return m_done->finished; });
}

bool ResultSort::silentFor(std::chrono::milliseconds patience) const
{
    if (!m_facts) {
        return false;
    }
    const std::lock_guard lock(m_facts->mutex);
    bool anyAsking = false;
    for (std::size_t t = 0; t < m_facts->asking.size(); ++t) {
        if (m_facts->asking[t]) {
            anyAsking = true;
            if (!m_facts->progress[t]->silentFor(patience)) {
                return false;
            }
        }
    }
    return anyAsking;
}

void ResultSort::goOnWithoutTheSilent()
{
    if (m_facts) {
        const std::lock_guard lock(m_facts->mutex);
        m_facts->goOn = true;
        m_facts->changed.notify_all();
    }
}

ResultSort::Outcome ResultSort::take()
{
    const std::lock_guard lock(m_done->mutex);
    return std::move(m_done->order);
}

void ResultSort::sort(ResultOrder key)
{
    if (m_facts) {
        sortByFacts(key);
        return;
    }
    if (key == ResultOrder::Walk) {
        Outcome result;
        result.order.resize(m_files.size());
        std::iota(result.order.begin(), result.order.end(), 0U);
        finish(std::move(result));
        return;
    }
    std::vector<SortItem> items;
    items.reserve(m_files.size());
    const auto index = [](std::size_t i) {
        return static_cast<std::uint32_t>(i);
    };
    // Folders and extensions are few beside files: each is ranked once, and files compare by rank.
    std::vector<std::uint64_t> ranks;
    if (key == ResultOrder::Folder) {
        ranks = folderRanks(m_files);
    } else if (key == ResultOrder::Extension) {
        ranks = extensionRanks(m_files);
    }
    // The rank takes the top bits of the first number, and the name's first bytes the rest, so that
    // most comparisons end in the numbers.
    const std::uint64_t mostRank = ranks.empty() ? 0 : *std::max_element(ranks.begin(), ranks.end());
    const auto rankBits = static_cast<unsigned>(std::bit_width(mostRank));
    const std::size_t nameBytesInFirst = (64 - rankBits) / 8;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const std::string_view name = m_files[i].name;
        if (key == ResultOrder::Name) {
            items.push_back(SortItem{nameKeyAt(name, 0), nameKeyAt(name, 8), index(i)});
        } else if (rankBits == 64) {
            items.push_back(SortItem{ranks[i], nameKeyAt(name, 0), index(i)});
        } else {
            const std::uint64_t nameBits =
                rankBits == 0 ? nameKeyAt(name, 0) : nameKeyAt(name, 0) >> rankBits;
            const std::uint64_t rankPart = rankBits == 0 ? 0 : ranks[i] << (64 - rankBits);
            items.push_back(SortItem{rankPart | nameBits, nameKeyAt(name, nameBytesInFirst), index(i)});
        }
        if (m_stop) {
            return;
        }
    }
    const auto& files = m_files;
    sortSideBySide(items, [&](const SortItem& a, const SortItem& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        if (a.second != b.second) {
            return a.second < b.second;
        }
        const std::string_view aName = files[a.index].name;
        const std::string_view bName = files[b.index].name;
        if (aName != bName) {
            return nameLess(aName, bName);
        }
        return a.index < b.index;
    });
    Outcome result;
    result.order.reserve(items.size());
    for (const SortItem& item : items) {
        result.order.push_back(item.index);
    }
    if (m_stop) {
        return;
    }
    finish(std::move(result));
}

void ResultSort::sortByFacts(ResultOrder key)
{
    {
        std::unique_lock lock(m_facts->mutex);
        m_facts->changed.wait(lock, [&] {
            return m_facts->stop ||
                   (m_facts->startsTried &&
                    (m_facts->goOn || m_facts->batchesDone == m_facts->batches.size() ||
                     std::none_of(m_facts->asking.begin(), m_facts->asking.end(), [](bool a) { return a; })));
        });
    }
    // The sort needs no more answers; those it goes on without leave their file system stuck.
    m_facts->stop = true;
    bool wentOn = false;
    {
        const std::lock_guard lock(m_facts->mutex);
        wentOn = m_facts->goOn && m_facts->batchesDone < m_facts->batches.size();
    }
    if (wentOn) {
        m_facts->countStuck();
    }
    // What was asked before the sort was ended is kept all the same, so that the next sort asks the rest.
    keepWhatWasAsked();
    if (m_stop) {
        return;
    }
    if (m_facts->outOfMemory) {
        throw std::bad_alloc();
    }
    if (m_facts->noAsker) {
        finish(Outcome{{}, 0, false, true});
        return;
    }
    std::vector<SortItem> items;
    items.reserve(m_files.size());
    std::vector<std::uint32_t> gone;
    const std::vector<FileFacts>& kept = m_kept->m_facts;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const FileFacts& facts = kept[i];
        if (facts.size < 0) {
            gone.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        // The sign bit flipped, dates before 1970 order as numbers without a sign do.
        const std::uint64_t value = key == ResultOrder::Size ? static_cast<std::uint64_t>(facts.size)
                                                             : static_cast<std::uint64_t>(facts.modifiedNs) ^
                                                                   (std::uint64_t{1} << 63U);
        items.push_back(SortItem{value, 0, static_cast<std::uint32_t>(i)});
    }
    sortSideBySide(items, [](const SortItem& a, const SortItem& b) {
        return a.first != b.first ? a.first < b.first : a.index < b.index;
    });
    Outcome result;
    result.gone = gone.size();
    result.order.reserve(m_files.size());
    for (const SortItem& item : items) {
        result.order.push_back(item.index);
    }
    result.order.insert(result.order.end(), gone.begin(), gone.end());
    if (m_stop) {
        return;
    }
    finish(std::move(result));
}

void ResultSort::keepWhatWasAsked()
{
    std::vector<FileFacts>& kept = m_kept->m_facts;
    for (std::size_t b = 0; b < m_facts->batches.size(); ++b) {
        // A batch not done is asked again by the next sort.
        if (!m_facts->batchDone[b].load(std::memory_order_acquire)) {
            continue;
        }
        const Facts::Batch& batch = m_facts->batches[b];
        for (std::size_t k = batch.first; k < batch.end; ++k) {
            kept[m_facts->asked[k]] =
                m_facts->known[k] != 0 ? m_facts->facts[k] : FileFacts{KeptFacts::gone, 0};
        }
    }
}

void ResultSort::finish(Outcome result)
{
    const std::lock_guard lock(m_done->mutex);
    m_done->order = std::move(result);
    m_done->finished = true;
    m_done->changed.notify_all();
}

} // namespace engine
