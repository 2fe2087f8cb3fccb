#include "NameOrder.h"

#include "Processors.h"
#include "SideBySide.h"
#include "ThreadScratch.h"
#include "Tuning.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {

namespace {

unsigned char foldAscii(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return (value >= 'A' && value <= 'Z') ? static_cast<unsigned char>(value - 'A' + 'a') : value;
}

} // namespace

// Names hold no zero bytes, so the zeros after a short name put it before every longer name it
// begins, as nameLess does. The eight bytes are folded together, as one word.
std::uint64_t nameKeyAt(std::string_view name, std::size_t first)
{
    constexpr std::size_t keyBytes = 8;
    std::uint64_t bytes = 0;
    if (first < name.size()) {
        std::memcpy(&bytes, name.data() + first, std::min(keyBytes, name.size() - first));
    }
    // In each byte below 0x80, the top bit of these sums says whether it is at least "A", and
    // whether it is past "Z"; no sum carries into the next byte.
    constexpr std::uint64_t eachByte = 0x0101010101010101U;
    constexpr std::uint64_t topBits = eachByte * 0x80U;
    const std::uint64_t low7 = bytes & ~topBits;
    const std::uint64_t atLeastA = low7 + eachByte * (0x80U - 'A');
    const std::uint64_t pastZ = low7 + eachByte * (0x80U - 'Z' - 1);
    const std::uint64_t upper = atLeastA & ~pastZ & ~bytes & topBits;
    const std::uint64_t folded = bytes | (upper >> 2U);
    // The name's first byte must weigh most.
    return std::endian::native == std::endian::little ? __builtin_bswap64(folded) : folded;
}

namespace {

KeyedEntry keyedFor(const FolderEntry& entry, std::string_view names)
{
    const std::string_view name = names.substr(entry.nameOffset, entry.nameLength);
    return KeyedEntry{nameKeyAt(name, 0), nameKeyAt(name, 8), entry};
}

// Whether a, whose name lies in aNames, goes before b, whose name lies in bNames.
bool goesBefore(const KeyedEntry& a, std::string_view aNames, const KeyedEntry& b, std::string_view bNames)
{
    if (a.high != b.high) {
        return a.high < b.high;
    }
    if (a.low != b.low) {
        return a.low < b.low;
    }
    return nameLess(aNames.substr(a.entry.nameOffset, a.entry.nameLength),
                    bNames.substr(b.entry.nameOffset, b.entry.nameLength));
}

// Orders keyed entries whose names lie in names.
class KeyedLess {
public:
    explicit KeyedLess(std::string_view names)
        : m_names(names)
    {
    }

    bool operator()(const KeyedEntry& a, const KeyedEntry& b) const
    {
        return goesBefore(a, m_names, b, m_names);
    }

private:
    std::string_view m_names;
};

// Fills keyed, which is empty, with entries, whose names lie in names, sorted.
void keyAndSort(std::span<const FolderEntry> entries, std::string_view names, std::vector<KeyedEntry>& keyed)
{
    keyed.reserve(entries.size());
    for (const FolderEntry& entry : entries) {
        keyed.push_back(keyedFor(entry, names));
    }
    std::sort(keyed.begin(), keyed.end(), KeyedLess(names));
}

// On how many threads side by side a folder of this many entries is sorted or merged: one, unless
// it is huge, for the window may be waiting for it.
std::size_t threadsFor(std::size_t entries)
{
    return entries < tuning::entriesWorthSortThreads
               ? 1
               : std::min<std::size_t>(usableProcessors(), tuning::mostSortThreads);
}

// Where a merge stands in one run, and where it stops.
struct RunHead {
    const KeyedEntry* next;
    const KeyedEntry* end;
    std::string_view names;
};

// What a merge wrote.
struct Written {
    std::size_t entries = 0;
    std::size_t nameBytes = 0;
};

// Merges what heads have left into out and the names from outNames on, at offset namesBase of the
// listing's names. A name met again right after itself is written once.
Written mergeHeads(std::vector<RunHead> heads, FolderEntry* out, char* outNames, std::size_t namesBase)
{
    std::erase_if(heads, [](const RunHead& head) { return head.next == head.end; });
    // The name a few entries on in a run is asked for early, so that the misses of the names,
    // which lie where the folder gave them, overlap; the same for the run itself.
    Written written;
    const KeyedEntry* last = nullptr;
    while (!heads.empty()) {
        std::size_t first = 0;
        for (std::size_t i = 1; i < heads.size(); ++i) {
            if (goesBefore(*heads[i].next, heads[i].names, *heads[first].next, heads[first].names)) {
                first = i;
            }
        }
        RunHead& head = heads[first];
        const KeyedEntry& next = *head.next;
        const auto left = static_cast<std::size_t>(head.end - head.next);
        if (left > tuning::mergeKeyLookAhead) {
            __builtin_prefetch(head.next + tuning::mergeKeyLookAhead);
        }
        if (left > tuning::mergeNameLookAhead) {
            __builtin_prefetch(head.names.data() + head.next[tuning::mergeNameLookAhead].entry.nameOffset);
        }
        const std::string_view name = head.names.substr(next.entry.nameOffset, next.entry.nameLength);
        const bool again = last != nullptr && last->high == next.high && last->low == next.low &&
                           name == std::string_view(outNames + written.nameBytes - last->entry.nameLength,
                                                    last->entry.nameLength);
        if (!again) {
            name.copy(outNames + written.nameBytes, name.size());
            out[written.entries] = FolderEntry{static_cast<std::uint32_t>(namesBase + written.nameBytes),
                                               next.entry.nameLength, next.entry.kind, next.entry.isLink};
            ++written.entries;
            written.nameBytes += name.size();
            last = &next;
        }
        if (++head.next == head.end) {
            heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(first));
        }
    }
    return written;
}

// Where each of pieces pieces of a merge of runs starts in each run: piece by piece, run by run,
// and a last row of the runs' ends. The pieces are cut at entries sampled from all runs, so that
// they come out about the same size; entries that are equal fall in the same piece.
std::vector<std::vector<std::size_t>> pieceStarts(std::span<const SortedRun> runs, std::size_t pieces)
{
    struct Sample {
        const KeyedEntry* keyed;
        std::string_view names;
    };
    std::vector<Sample> samples;
    if (pieces > 1) {
        for (const SortedRun& run : runs) {
            const std::size_t count = tuning::samplesPerRunAndPiece * pieces;
            for (std::size_t i = 1; i < count && !run.keyed().empty(); ++i) {
                samples.push_back(Sample{&run.keyed()[run.keyed().size() * i / count], run.names()});
            }
        }
    }
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
        return goesBefore(*a.keyed, a.names, *b.keyed, b.names);
    });
    std::vector<std::vector<std::size_t>> starts(pieces + 1, std::vector<std::size_t>(runs.size(), 0));
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::vector<KeyedEntry>& keyed = runs[r].keyed();
        starts[pieces][r] = keyed.size();
        for (std::size_t piece = 1; piece < pieces && !samples.empty(); ++piece) {
            const Sample& cut = samples[samples.size() * piece / pieces];
            const auto at = std::lower_bound(
                keyed.begin(), keyed.end(), cut, [&](const KeyedEntry& entry, const Sample& bound) {
                    return goesBefore(entry, runs[r].names(), *bound.keyed, bound.names);
                });
            starts[piece][r] = static_cast<std::size_t>(at - keyed.begin());
        }
    }
    return starts;
}

// Where each of the pieces cut at starts writes: its first entry and name byte, and a last row of
// where they all end.
std::vector<Written> plannedWrites(std::span<const SortedRun> runs,
                                   const std::vector<std::vector<std::size_t>>& starts, std::size_t pieces)
{
    std::vector<Written> planned(pieces + 1);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        planned[piece + 1] = planned[piece];
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const std::vector<KeyedEntry>& keyed = runs[r].keyed();
            planned[piece + 1].entries += starts[piece + 1][r] - starts[piece][r];
            for (std::size_t i = starts[piece][r]; i < starts[piece + 1][r]; ++i) {
                planned[piece + 1].nameBytes += keyed[i].entry.nameLength;
            }
        }
    }
    return planned;
}

// A piece that met a name twice wrote less than planned: the pieces after it move up, and the
// listing is cut to what was written.
void closeGaps(const std::vector<Written>& planned, const std::vector<Written>& written,
               FolderListing& listing)
{
    Written end;
    for (std::size_t piece = 0; piece < written.size(); ++piece) {
        const Written& at = planned[piece];
        if (end.entries != at.entries) {
            const std::size_t shift = at.nameBytes - end.nameBytes;
            for (std::size_t i = 0; i < written[piece].entries; ++i) {
                FolderEntry entry = listing.entries[at.entries + i];
                entry.nameOffset -= static_cast<std::uint32_t>(shift);
                listing.entries[end.entries + i] = entry;
            }
            std::memmove(listing.names.data() + end.nameBytes, listing.names.data() + at.nameBytes,
                         written[piece].nameBytes);
        }
        end.entries += written[piece].entries;
        end.nameBytes += written[piece].nameBytes;
    }
    listing.entries.resize(end.entries);
    listing.names.resize(end.nameBytes);
}

} // namespace

bool nameLess(std::string_view left, std::string_view right)
{
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char a = foldAscii(left[i]);
        const unsigned char b = foldAscii(right[i]);
        if (a != b) {
            return a < b;
        }
    }
    if (left.size() != right.size()) {
        return left.size() < right.size();
    }
    return left < right;
}

void sortByName(std::vector<FolderEntry>& entries, std::string_view names)
{
    // Kept from one sort to the next, unless a huge folder made it huge.
    ThreadScratch own;
    std::vector<KeyedEntry>& keyed = threadScratchOr(own).keyed;
    keyed.clear();
    if (keyed.capacity() > tuning::mostKeptEntries && entries.size() <= tuning::mostKeptEntries) {
        keyed = std::vector<KeyedEntry>();
    }
    keyAndSort(entries, names, keyed);
    std::transform(keyed.begin(), keyed.end(), entries.begin(),
                   [](const KeyedEntry& sorted) { return sorted.entry; });
}

SortedRun::SortedRun(std::span<const FolderEntry> entries, std::string_view names)
    : m_names(names)
{
    keyAndSort(entries, names, m_keyed);
}

void mergeIntoListing(std::span<const SortedRun> runs, FolderListing& listing)
{
    std::size_t entries = 0;
    for (const SortedRun& run : runs) {
        entries += run.keyed().size();
    }
    const std::size_t pieces = threadsFor(entries);
    const std::vector<std::vector<std::size_t>> starts = pieceStarts(runs, pieces);
    const std::vector<Written> planned = plannedWrites(runs, starts, pieces);
    listing.entries.resize(planned[pieces].entries);
    listing.names.resize(planned[pieces].nameBytes);
    std::vector<Written> written(pieces);
    sideBySide(pieces, [&](std::size_t piece) {
        std::vector<RunHead> heads;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const KeyedEntry* keyed = runs[r].keyed().data();
            heads.push_back(RunHead{keyed + starts[piece][r], keyed + starts[piece + 1][r], runs[r].names()});
        }
        written[piece] =
            mergeHeads(std::move(heads), listing.entries.data() + planned[piece].entries,
                       listing.names.data() + planned[piece].nameBytes, planned[piece].nameBytes);
    });
    closeGaps(planned, written, listing);
}

void sortIntoListing(std::span<const FolderEntry> entries, std::string_view names, FolderListing& listing)
{
    const std::size_t slices = threadsFor(entries.size());
    std::vector<SortedRun> runs(slices);
    sideBySide(slices, [&](std::size_t slice) {
        const std::size_t first = entries.size() * slice / slices;
        const std::size_t end = entries.size() * (slice + 1) / slices;
        runs[slice] = SortedRun(entries.subspan(first, end - first), names);
    });
    mergeIntoListing(runs, listing);
}

} // namespace engine
