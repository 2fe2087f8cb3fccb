#pragma once

#include "FolderReader.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

/** The lists' sort order: ASCII letters compared without case, ties broken by the bytes. */
bool nameLess(std::string_view left, std::string_view right);

/**
 * Eight bytes of name from first on, folded as nameLess folds them, as one number that orders as they
 * do; bytes past the name's end count as zeros, so a name goes before every longer name it begins.
 */
std::uint64_t nameKeyAt(std::string_view name, std::size_t first);

/** Sorts entries, whose names lie in names, by nameLess. */
void sortByName(std::vector<FolderEntry>& entries, std::string_view names);

/**
 * An entry with the first sixteen bytes of its name folded as nameLess folds them, as two numbers
 * that order as those bytes do: most names in a folder differ within them, and comparing them so
 * spares a trip to the names, which in a large folder misses the cache.
 */
struct KeyedEntry {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    FolderEntry entry;
};

/** Some of a folder's entries, sorted by nameLess on the thread that makes the run. */
class SortedRun {
public:
    SortedRun() = default;
    /** Sorts entries, whose names lie in names; names must outlive the run. */
    SortedRun(std::span<const FolderEntry> entries, std::string_view names);

    const std::vector<KeyedEntry>& keyed() const { return m_keyed; }
    std::string_view names() const { return m_names; }

private:
    std::vector<KeyedEntry> m_keyed;
    std::string_view m_names;
};

/**
 * Gives listing the entries of runs in name order, with their names laid out in that order, the
 * order every list goes through them in. A name met again right after itself, as when it was read
 * at the end of one part of a folder and at the start of the next, is listed once. The runs' names
 * together must fit what a listing addresses.
 */
void mergeIntoListing(std::span<const SortedRun> runs, FolderListing& listing);

/**
 * Gives listing entries, whose names lie in names, in name order, with their names laid out in that
 * order; many are sorted in slices side by side, for the window may be waiting for them.
 */
void sortIntoListing(std::span<const FolderEntry> entries, std::string_view names, FolderListing& listing);

} // namespace engine
