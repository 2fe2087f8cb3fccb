#include "ResultSort.h"

#include "NameOrder.h"
#include "Processors.h"
#include "SideBySide.h"
#include "Tuning.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace engine {

namespace {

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

// The name a found file or folder sorts by: a folder's (held as its path with an empty name) is the
// last step of its path.
std::string_view nameOf(const FoundFile& file)
{
    if (!file.name.empty() || file.folder.size() < 2) {
        return file.name;
    }
    const std::string_view path = file.folder.substr(0, file.folder.size() - 1);
    return path.substr(path.rfind('/') + 1);
}

// The name a file sorts by within key: by folder, a found folder heads its own folder's files, before
// them; by any other key, it sorts by its own name among the files.
std::string_view sortNameOf(const FoundFile& file, ResultOrder key)
{
    return key == ResultOrder::Folder ? file.name : nameOf(file);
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
// case: extensions that differ only by case go together, their files ordered by name. Found folders
// have none (a dot in a folder's name begins no type), and rank first, before every file.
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
    for (std::size_t i = 0; i < files.size(); ++i) {
        ranks.push_back(files[i].name.empty() ? 0 : *rankOfFile[i] + 1);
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

// The items of a sort by name, folder or extension; those made until stop is set.
std::vector<SortItem> itemsByText(const std::vector<FoundFile>& files, ResultOrder key,
                                  const std::atomic<bool>& stop)
{
    std::vector<SortItem> items;
    items.reserve(files.size());
    const auto index = [](std::size_t i) {
        return static_cast<std::uint32_t>(i);
    };
    // Folders and extensions are few beside files: each is ranked once, and files compare by rank.
    std::vector<std::uint64_t> ranks;
    if (key == ResultOrder::Folder) {
        ranks = folderRanks(files);
    } else if (key == ResultOrder::Extension) {
        ranks = extensionRanks(files);
    }
    // The rank takes the top bits of the first number, and the name's first bytes the rest, so that
    // most comparisons end in the numbers.
    const std::uint64_t mostRank = ranks.empty() ? 0 : *std::max_element(ranks.begin(), ranks.end());
    const auto rankBits = static_cast<unsigned>(std::bit_width(mostRank));
    const std::size_t nameBytesInFirst = (64 - rankBits) / 8;
    for (std::size_t i = 0; i < files.size() && !stop; ++i) {
        const std::string_view name = sortNameOf(files[i], key);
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
    }
    return items;
}

// The order of items sorted, then the files gone.
ResultSort::Outcome inOrder(const std::vector<SortItem>& items, const std::vector<std::uint32_t>& gone)
{
    ResultSort::Outcome result;
    result.gone = gone.size();
    result.order.reserve(items.size() + gone.size());
    for (const SortItem& item : items) {
        result.order.push_back(item.index);
    }
    result.order.insert(result.order.end(), gone.begin(), gone.end());
    return result;
}

} // namespace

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
    if (key == ResultOrder::Size || key == ResultOrder::Modified) {
        m_asking = std::make_unique<FactsAsking>(m_files, *m_kept);
    }
    // An exception that left the thread would end the program.
    try {
        m_sorter = EngineThread("result-sort", [this, key] {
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
    if (m_asking) {
        m_asking->start();
    }
}

ResultSort::~ResultSort()
{
    m_stop = true;
    if (m_asking) {
        m_asking->stop();
    }
}

bool ResultSort::waitFor(std::chrono::milliseconds slice)
{
    std::unique_lock lock(m_done->mutex);
    return m_done->changed.wait_for(lock, slice, [&] { return m_done->finished; });
}

bool ResultSort::silentFor(std::chrono::milliseconds patience) const
{
    return m_asking && m_asking->silentFor(patience);
}

void ResultSort::goOnWithoutTheSilent()
{
    if (m_asking) {
        m_asking->goOnWithoutTheSilent();
    }
}

ResultSort::Outcome ResultSort::take()
{
    const std::lock_guard lock(m_done->mutex);
    return std::move(m_done->order);
}

void ResultSort::sort(ResultOrder key)
{
    if (m_asking) {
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
    std::vector<SortItem> items = itemsByText(m_files, key, m_stop);
    if (m_stop) {
        return;
    }
    const auto& files = m_files;
    sortSideBySide(items, [&](const SortItem& a, const SortItem& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        if (a.second != b.second) {
            return a.second < b.second;
        }
        const std::string_view aName = sortNameOf(files[a.index], key);
        const std::string_view bName = sortNameOf(files[b.index], key);
        if (aName != bName) {
            return nameLess(aName, bName);
        }
        return a.index < b.index;
    });
    Outcome result = inOrder(items, {});
    if (m_stop) {
        return;
    }
    finish(std::move(result));
}

void ResultSort::sortByFacts(ResultOrder key)
{
    const FactsAsking::End end = m_asking->finish();
    if (m_stop) {
        return;
    }
    if (end == FactsAsking::End::OutOfMemory) {
        throw std::bad_alloc();
    }
    if (end == FactsAsking::End::NoThread) {
        finish(Outcome{{}, 0, false, true});
        return;
    }
    std::vector<SortItem> items;
    items.reserve(m_files.size());
    std::vector<std::uint32_t> gone;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const std::optional<FileFacts> facts = m_kept->at(i);
        if (!facts) {
            gone.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        if (key == ResultOrder::Size) {
            // A folder's own size is that of its list of names, not of what it holds: found folders
            // come before every file, in the order found.
            const bool isFolder = m_files[i].name.empty();
            items.push_back(SortItem{isFolder ? 0U : 1U,
                                     isFolder ? 0U : static_cast<std::uint64_t>(facts->size),
                                     static_cast<std::uint32_t>(i)});
        } else {
            // The sign bit flipped, dates before 1970 order as numbers without a sign do.
            items.push_back(
                SortItem{static_cast<std::uint64_t>(facts->modifiedNs) ^ (std::uint64_t{1} << 63U), 0,
                         static_cast<std::uint32_t>(i)});
        }
    }
    sortSideBySide(items, [](const SortItem& a, const SortItem& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return a.second != b.second ? a.second < b.second : a.index < b.index;
    });
    Outcome result = inOrder(items, gone);
    if (m_stop) {
        return;
    }
    finish(std::move(result));
}

void ResultSort::finish(Outcome result)
{
    const std::lock_guard lock(m_done->mutex);
    m_done->order = std::move(result);
    m_done->finished = true;
    m_done->changed.notify_all();
}

} // namespace engine
