#include "fslists/NameOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Sorts names as a folder's entries are sorted, and gives them back in that order.
std::vector<std::string> sortedAsEntries(const std::vector<std::string>& names)
{
    std::string bytes;
    std::vector<fslists::FolderEntry> entries;
    for (const std::string& name : names) {
        entries.push_back(fslists::FolderEntry{static_cast<std::uint32_t>(bytes.size()),
                                               static_cast<std::uint32_t>(name.size()),
                                               fslists::EntryKind::File});
        bytes += name;
    }
    fslists::sortByName(entries, bytes);
    std::vector<std::string> sorted;
    for (const fslists::FolderEntry& entry : entries) {
        sorted.push_back(bytes.substr(entry.nameOffset, entry.nameLength));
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
    std::sort(expected.begin(), expected.end(), fslists::nameLess);
    EXPECT_EQ(sortedAsEntries(names), expected);
    EXPECT_EQ(expected.front(), "10");
    EXPECT_EQ(expected.back(), "\xff");
}

// Made from a fixed seed: names with long common beginnings, some of them differing in case only.
std::vector<std::string> randomNames(std::size_t count)
{
    std::mt19937 random(7);
    const std::string alphabet = "aAbB_.\xff";
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = i % 2 == 0 ? "common" : "";
        for (auto length = random() % 17; length > 0; --length) {
            name += alphabet[random() % alphabet.size()];
        }
        names.push_back(name.empty() ? "x" : name);
    }
    return names;
}

TEST(NameOrderTest, ManyNamesWithLongCommonBeginningsSortAsTheirNamesCompare)
{
    // A folder of a few thousand, and a huge one, which is sorted in parts on several threads.
    for (const std::size_t count : {3000, 100000}) {
        const std::vector<std::string> names = randomNames(count);
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end(), fslists::nameLess);
        EXPECT_EQ(sortedAsEntries(names), expected) << count;
    }
}

} // namespace
