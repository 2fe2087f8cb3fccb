#include "engine/NameOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Entries as a read of a folder, or of a part of one, gives them, with their names in a buffer of
// their own; names in folders are folders, the others files.
struct Gathered {
    std::string names;
    std::vector<engine::FolderEntry> entries;

    explicit Gathered(const std::vector<std::string>& named, const std::vector<std::string>& folders = {})
    {
        for (const std::string& name : named) {
            const bool folder = std::find(folders.begin(), folders.end(), name) != folders.end();
            entries.push_back(engine::FolderEntry{
                static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()),
                folder ? engine::EntryKind::Folder : engine::EntryKind::File});
            names += name;
        }
    }
};

// Sorts names as a folder's entries are sorted, and gives them back in that order.
std::vector<std::string> sortedAsEntries(const std::vector<std::string>& names)
{
    Gathered gathered(names);
    engine::sortByName(gathered.entries, gathered.names);
    std::vector<std::string> sorted;
    for (const engine::FolderEntry& entry : gathered.entries) {
        sorted.push_back(gathered.names.substr(entry.nameOffset, entry.nameLength));
    }
    return sorted;
}

TEST(NameOrderTest, EntriesSortAsTheirNamesCompare)
{
    // Names that differ first at, just before and just past the eighth and the sixteenth byte, in
    // case only, in length only, and in bytes past ASCII; bytes just outside "A" to "Z", and bytes
    // past ASCII whose low seven bits are capitals, none of which fold.
    const std::vector<std::string> names = {"abcdefgh",
                                            "abcdefghi",
                                            "ABCDEFGH",
                                            "abcdefgH",
                                            "abcdefg",
                                            "abcdefgz",
                                            "abcdefghz",
                                            "abcdefghA",
                                            "ab",
                                            "a",
                                            "b",
                                            "Ab",
                                            "aB",
                                            "_",
                                            "10",
                                            "9",
                                            "\xff",
                                            "\xc3\xa9",
                                            "\xc3\x89",
                                            "zz\xff",
                                            "ZZ",
                                            "a.c",
                                            "a.C",
                                            "A.c",
                                            "numbered_000001.c",
                                            "numbered_000001.C",
                                            "numbered_00000.c",
                                            "numbered_0000010",
                                            "numbered_000001",
                                            "Numbered_000001.c",
                                            "numbered_0000011",
                                            "@",
                                            "[",
                                            "`",
                                            "{",
                                            "\xc1",
                                            "\xda",
                                            "\xdb",
                                            "\xe0",
                                            "abcdefg\xc1",
                                            "abcdefgA@[Z"};
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), engine::nameLess);
    EXPECT_EQ(sortedAsEntries(names), expected);
    EXPECT_EQ(expected.front(), "10");
    EXPECT_EQ(expected.back(), "\xff");
}

// Made from a fixed seed: count names, each once as in a folder, with long common beginnings, some
// of them differing in case only.
std::vector<std::string> randomNames(std::size_t count)
{
    std::mt19937 random(7);
    const std::string alphabet = "aAbB_.\xff";
    std::set<std::string> made;
    std::vector<std::string> names;
    while (names.size() < count) {
        std::string name = names.size() % 2 == 0 ? "common" : "";
        for (auto length = 1 + random() % 17; length > 0; --length) {
            name += alphabet[random() % alphabet.size()];
        }
        if (made.insert(name).second) {
            names.push_back(name);
        }
    }
    return names;
}

// The names of a listing's entries in its order, and whether its names lie in that order too.
std::vector<std::string> namesListed(const engine::FolderListing& listing, bool& laidOutInOrder)
{
    std::vector<std::string> names;
    std::string inOrder;
    for (const engine::FolderEntry& entry : listing.entries) {
        names.emplace_back(listing.nameOf(entry));
        inOrder += names.back();
    }
    laidOutInOrder = inOrder == listing.names;
    return names;
}

TEST(NameOrderTest, ManyNamesWithLongCommonBeginningsSortIntoAListingAsTheirNamesCompare)
{
    // A folder of a few thousand, and a huge one, which is sorted in slices on several threads.
    for (const std::size_t count : {3000, 100000}) {
        const std::vector<std::string> names = randomNames(count);
        const Gathered gathered(names);
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end(), engine::nameLess);
        engine::FolderListing listing;
        engine::sortIntoListing(gathered.entries, gathered.names, listing);
        bool laidOutInOrder = false;
        EXPECT_EQ(namesListed(listing, laidOutInOrder), expected) << count;
        EXPECT_TRUE(laidOutInOrder) << count;
    }
}

TEST(NameOrderTest, RunsMergeIntoOneListingInNameOrderWithANameReadTwiceListedOnce)
{
    // Parts of a folder, as read side by side: the entry where one part ends is also the first of
    // the next ("m.c"), names that agree in their first sixteen bytes, a part that read nothing.
    const Gathered first({"zeta", "M.c", "numbered_0000000002", "a", "m.c"}, {"a"});
    const Gathered second({"m.c", "Numbered_0000000001", "b", "numbered_0000000003"},
                          {"numbered_0000000003"});
    const Gathered empty({});
    const Gathered last({"\xc3\xa9", "A"});
    std::vector<engine::SortedRun> runs;
    for (const Gathered* run : {&first, &second, &empty, &last}) {
        runs.emplace_back(run->entries, run->names);
    }
    engine::FolderListing listing;
    engine::mergeIntoListing(runs, listing);
    bool laidOutInOrder = false;
    EXPECT_EQ(namesListed(listing, laidOutInOrder),
              (std::vector<std::string>{"A", "a", "b", "M.c", "m.c", "Numbered_0000000001",
                                        "numbered_0000000002", "numbered_0000000003", "zeta", "\xc3\xa9"}));
    EXPECT_TRUE(laidOutInOrder);
    std::vector<engine::EntryKind> kinds;
    for (const engine::FolderEntry& entry : listing.entries) {
        kinds.push_back(entry.kind);
    }
    using enum engine::EntryKind;
    EXPECT_EQ(kinds, (std::vector<engine::EntryKind>{File, Folder, File, File, File, File, File, Folder, File,
                                                     File}));
}

TEST(NameOrderTest, RunsOfAHugeFolderMergeInPiecesSideBySideWithNamesReadTwiceListedOnce)
{
    // Large enough to be merged in pieces on several threads; names read twice fall in different
    // pieces, so that the pieces after them must close the gap.
    const std::vector<std::string> names = randomNames(100000);
    std::vector<std::string> evens;
    std::vector<std::string> odds;
    for (std::size_t i = 0; i < names.size(); ++i) {
        (i % 2 == 0 ? evens : odds).push_back(names[i]);
    }
    for (const std::string twice : {"...", "common", "commonA", "commonb_", "\xff\xff"}) {
        evens.push_back(twice);
        odds.push_back(twice);
    }
    const Gathered first(evens);
    const Gathered second(odds);
    const std::vector<engine::SortedRun> runs{engine::SortedRun(first.entries, first.names),
                                              engine::SortedRun(second.entries, second.names)};
    engine::FolderListing listing;
    engine::mergeIntoListing(runs, listing);

    std::set<std::string> once(evens.begin(), evens.end());
    once.insert(odds.begin(), odds.end());
    std::vector<std::string> expected(once.begin(), once.end());
    std::sort(expected.begin(), expected.end(), engine::nameLess);
    bool laidOutInOrder = false;
    EXPECT_EQ(namesListed(listing, laidOutInOrder), expected);
    EXPECT_TRUE(laidOutInOrder);
}

} // namespace
