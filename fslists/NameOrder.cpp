#include "NameOrder.h"

#include "Processors.h"
#include "SideBySide.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fslists {

namespace {

unsigned char foldAscii(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return (value >= 'A' && value <= 'Z') ? static_cast<unsigned char>(value - 'A' + 'a') : value;
}

// Eight bytes of a name from first on, folded as nameLess folds them, as one number that orders as
// they do. Names hold no zero bytes, so the zeros after a short name put it before every longer
// name it begins, as nameLess does. The eight bytes are folded together, as one word.
std::uint64_t keyAt(std::string_view name, std::size_t first)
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

KeyedEntry keyedFor(const FolderEntry& entry, std::string_view names)
{
    const std::string_view name = names.substr(entry.nameOffset, entry.nameLength);
    return KeyedEntry{keyAt(name, 0), keyAt(name, 8), entry};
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
        if (a.high != b.high) {
            return a.high < b.high;
        }
        if (a.low != b.low) {
            return a.low < b.low;
        }
        return nameLess(m_names.substr(a.entry.nameOffset, a.entry.nameLength),
                        m_names.substr(b.entry.nameOffset, b.entry.nameLength));
    }

private:
    std::string_view m_names;
};

// Where a merge stands in one run.
struct RunHead {
    const KeyedEntry* next;
    const KeyedEntry* end;
    std::string_view names;

    std::string_view nameOf(const KeyedEntry& keyed) const
    {
        return names.substr(keyed.entry.nameOffset, keyed.entry.nameLength);
    }
};

bool sameKey(const KeyedEntry& a, const KeyedEntry& b)
{
    return a.high == b.high && a.low == b.low;
}

bool goesBefore(const RunHead& a, const RunHead& b)
{
    if (a.next->high != b.next->high) {
        return a.next->high < b.next->high;
    }
    if (a.next->low != b.next->low) {
        return a.next->low < b.next->low;
    }
    return nameLess(a.nameOf(*a.next), b.nameOf(*b.next));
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
    constexpr std::size_t mostKeptEntries = 4096;
    thread_local std::vector<KeyedEntry> keyed;
    keyed.clear();
    if (keyed.capacity() > mostKeptEntries && entries.size() <= mostKeptEntries) {
        keyed = std::vector<KeyedEntry>();
    }
    keyed.reserve(entries.size());
    for (const FolderEntry& entry : entries) {
        keyed.push_back(keyedFor(entry, names));
    }
    std::sort(keyed.begin(), keyed.end(), KeyedLess(names));
    std::transform(keyed.begin(), keyed.end(), entries.begin(),
                   [](const KeyedEntry& sorted) { return sorted.entry; });
}

SortedRun::SortedRun(std::span<const FolderEntry> entries, std::string_view names)
    : m_names(names)
{
    m_keyed.reserve(entries.size());
    for (const FolderEntry& entry : entries) {
        m_keyed.push_back(keyedFor(entry, names));
        m_nameBytes += entry.nameLength;
    }
    std::sort(m_keyed.begin(), m_keyed.end(), KeyedLess(names));
}

void mergeIntoListing(std::span<const SortedRun> runs, FolderListing& listing)
{
    std::vector<RunHead> heads;
    std::size_t entries = 0;
    std::size_t nameBytes = 0;
    for (const SortedRun& run : runs) {
        if (!run.keyed().empty()) {
            heads.push_back(
                RunHead{run.keyed().data(), run.keyed().data() + run.keyed().size(), run.names()});
        }
        entries += run.keyed().size();
        nameBytes += run.nameBytes();
    }
    listing.entries.clear();
    listing.names.clear();
    listing.entries.reserve(entries);
    listing.names.reserve(nameBytes);
    // The name a few entries on in a run is asked for early, so that the misses of the names,
    // which lie where the folder gave them, overlap.
    constexpr std::size_t lookAhead = 8;
    constexpr std::size_t keyedLookAhead = 32;
    const KeyedEntry* last = nullptr;
    while (!heads.empty()) {
        std::size_t first = 0;
        for (std::size_t i = 1; i < heads.size(); ++i) {
            if (goesBefore(heads[i], heads[first])) {
                first = i;
            }
        }
        RunHead& head = heads[first];
        const KeyedEntry& next = *head.next;
        if (static_cast<std::size_t>(head.end - head.next) > keyedLookAhead) {
            __builtin_prefetch(head.next + keyedLookAhead);
        }
        if (static_cast<std::size_t>(head.end - head.next) > lookAhead) {
            __builtin_prefetch(head.names.data() + head.next[lookAhead].entry.nameOffset);
        }
        const std::string_view name = head.nameOf(next);
        const std::size_t listedAt = listing.names.size();
        if (last == nullptr || !sameKey(*last, next) ||
            name != std::string_view(listing.names).substr(listing.entries.back().nameOffset)) {
            listing.names.append(name);
            listing.entries.push_back(
                FolderEntry{static_cast<std::uint32_t>(listedAt), next.entry.nameLength, next.entry.kind});
            last = &next;
        }
        if (++head.next == head.end) {
            heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(first));
        }
    }
}

void sortIntoListing(std::span<const FolderEntry> entries, std::string_view names, FolderListing& listing)
{
    constexpr std::size_t entriesWorthSlices = std::size_t{64} * 1024;
    constexpr std::size_t mostSlices = 4;
    const std::size_t slices =
        entries.size() < entriesWorthSlices ? 1 : std::min<std::size_t>(usableProcessors(), mostSlices);
    std::vector<SortedRun> runs(slices);
    sideBySide(slices, [&](std::size_t slice) {
        const std::size_t first = entries.size() * slice / slices;
        const std::size_t end = entries.size() * (slice + 1) / slices;
        runs[slice] = SortedRun(entries.subspan(first, end - first), names);
    });
    mergeIntoListing(runs, listing);
}

} // namespace fslists
