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

// The first eight bytes of a name, folded as nameLess folds them, as one number that orders as
// they do. Names hold no zero bytes, so the zeros after a short name put it before every longer
// name it begins, as nameLess does.
std::uint64_t leadingKey(std::string_view name)
{
    constexpr std::size_t keyBytes = 8;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < keyBytes; ++i) {
        key = (key << 8U) | (i < name.size() ? foldAscii(name[i]) : 0U);
    }
    return key;
}

struct KeyedEntry {
    std::uint64_t key;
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
        keyed.push_back(KeyedEntry{leadingKey(names.substr(entry.nameOffset, entry.nameLength)), entry});
    }
    std::sort(keyed.begin(), keyed.end(), [names](const KeyedEntry& a, const KeyedEntry& b) {
        if (a.key != b.key) {
            return a.key < b.key;
        }
        return nameLess(names.substr(a.entry.nameOffset, a.entry.nameLength),
                        names.substr(b.entry.nameOffset, b.entry.nameLength));
    });
    std::transform(keyed.begin(), keyed.end(), entries.begin(),
                   [](const KeyedEntry& sorted) { return sorted.entry; });
}

} // namespace fslists
