#include "NameOrder.h"

#include <algorithm>
#include <cstdint>

namespace fslists {

namespace {

unsigned char foldAscii(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return (value >= 'A' && value <= 'Z') ? static_cast<unsigned char>(value - 'A' + 'a') : value;
}

// Eight bytes of a name from first on, folded as nameLess folds them, as one number that orders as
// they do. Names hold no zero bytes, so the zeros after a short name put it before every longer
// name it begins, as nameLess does.
std::uint64_t keyAt(std::string_view name, std::size_t first)
{
    constexpr std::size_t keyBytes = 8;
    std::uint64_t key = 0;
    for (std::size_t i = first; i < first + keyBytes; ++i) {
        key = (key << 8U) | (i < name.size() ? foldAscii(name[i]) : 0U);
    }
    return key;
}

// The first sixteen bytes of a name as two such numbers: most names in a folder differ within
// them, even in folders of numbered files.
struct KeyedEntry {
    std::uint64_t high;
    std::uint64_t low;
    FolderEntry entry;
};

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
    constexpr std::size_t mostKeptEntries = 64 * 1024;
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
    std::sort(keyed.begin(), keyed.end(), [names](const KeyedEntry& a, const KeyedEntry& b) {
        if (a.high != b.high) {
            return a.high < b.high;
        }
        if (a.low != b.low) {
            return a.low < b.low;
        }
        return nameLess(names.substr(a.entry.nameOffset, a.entry.nameLength),
                        names.substr(b.entry.nameOffset, b.entry.nameLength));
    });
    std::transform(keyed.begin(), keyed.end(), entries.begin(),
                   [](const KeyedEntry& sorted) { return sorted.entry; });
}

} // namespace fslists
