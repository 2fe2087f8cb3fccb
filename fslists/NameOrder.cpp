#include "NameOrder.h"

#include "Processors.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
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

// The first sixteen bytes of a name as two such numbers: most names in a folder differ within
// them, even in folders of numbered files.
struct KeyedEntry {
    std::uint64_t high;
    std::uint64_t low;
    FolderEntry entry;
};

// Sorts in parts, one thread each, then merges the parts, the merges of one round side by side.
template <typename Less> void sortInParts(std::vector<KeyedEntry>& keyed, const Less& less, std::size_t parts)
{
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i <= parts; ++i) {
        bounds.push_back(keyed.size() * i / parts);
    }
    const auto at = [&](std::size_t part) {
        return keyed.begin() + static_cast<std::ptrdiff_t>(bounds[part]);
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t part = 1; part < parts; ++part) {
            helpers.emplace_back([&, part] { std::sort(at(part), at(part + 1), less); });
        }
        std::sort(at(0), at(1), less);
    }
    for (std::size_t width = 1; width < parts; width *= 2) {
        std::vector<std::jthread> helpers;
        for (std::size_t part = 0; part + width < parts; part += 2 * width) {
            const auto first = at(part);
            const auto middle = at(part + width);
            const auto last = at(std::min(part + 2 * width, parts));
            helpers.emplace_back(
                [first, middle, last, &less] { std::inplace_merge(first, middle, last, less); });
        }
    }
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
    // Most names differ in their first bytes: comparing those as numbers held next to the entry
    // spares most comparisons a trip to the names, which in a large folder misses the cache.
    // Kept from one sort to the next, unless a huge folder made it huge.
    constexpr std::size_t mostKeptEntries = 4096;
    thread_local std::vector<KeyedEntry> keyed;
    keyed.clear();
    if (keyed.capacity() > mostKeptEntries && entries.size() <= mostKeptEntries) {
        keyed = std::vector<KeyedEntry>();
    }
    keyed.reserve(entries.size());
    for (const FolderEntry& entry : entries) {
        const std::string_view name = names.substr(entry.nameOffset, entry.nameLength);
        keyed.push_back(KeyedEntry{keyAt(name, 0), keyAt(name, 8), entry});
    }
    const auto less = [names](const KeyedEntry& a, const KeyedEntry& b) {
        if (a.high != b.high) {
            return a.high < b.high;
        }
        if (a.low != b.low) {
            return a.low < b.low;
        }
        return nameLess(names.substr(a.entry.nameOffset, a.entry.nameLength),
                        names.substr(b.entry.nameOffset, b.entry.nameLength));
    };
    // A huge folder is sorted on several processors: the window may be waiting for it.
    constexpr std::size_t entriesWorthParts = std::size_t{64} * 1024;
    constexpr std::size_t mostParts = 4;
    const std::size_t parts =
        keyed.size() >= entriesWorthParts ? std::min<std::size_t>(usableProcessors(), mostParts) : 1;
    bool sortedInParts = false;
    if (parts > 1) {
        try {
            sortInParts(keyed, less, parts);
            sortedInParts = true;
        } catch (const std::system_error&) {
            // No thread to be had: sorted on this one alone.
        }
    }
    if (!sortedInParts) {
        std::sort(keyed.begin(), keyed.end(), less);
    }
    std::transform(keyed.begin(), keyed.end(), entries.begin(),
                   [](const KeyedEntry& sorted) { return sorted.entry; });
}

} // namespace fslists
