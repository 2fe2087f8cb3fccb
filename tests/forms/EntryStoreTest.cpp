#include "forms/EntryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Entries of every size and shape the store meets: empty ones, runs of paths in one folder, folders
// that come back after another, a folder of the same length after another, a folder inside the one
// before, names with no "/" or nothing after it, and one longer than any block, so that entries fall
// across the ends of blocks and a block of their own.
std::vector<std::string> entriesOfEverySize()
{
    std::vector<std::string> entries;
    for (int i = 0; i < 60000; ++i) {
        const std::string folder = "/w/" + std::string(static_cast<std::size_t>(i / 7 % 97), 'x');
        switch (i % 1000) {
        case 0:
            entries.emplace_back();
            break;
        case 1:
            entries.push_back("no slash " + std::to_string(i));
            break;
        case 2:
            entries.push_back(folder + "/");
            break;
        case 3:
            entries.push_back(folder + "/inner/" + std::to_string(i));
            break;
        case 4:
            entries.emplace_back("/");
            break;
        case 5:
            entries.push_back("/v" + folder.substr(2) + "/" + std::to_string(i));
            break;
        default:
            entries.push_back(folder + "/" + std::to_string(i));
        }
        if (i == 30000) {
            entries.emplace_back(std::size_t{5} << 20, 'L');
            entries.push_back("/w/" + std::string(std::size_t{3} << 20, 'h') + "/after a long head");
        }
    }
    return entries;
}

TEST(EntryStoreTest, EveryEntryReadsBackAsStoredAcrossBlocksAndAfterAClear)
{
    const std::vector<std::string> entries = entriesOfEverySize();
    forms::EntryStore store;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& entry : entries) {
            store.append(entry);
        }
        ASSERT_EQ(store.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ASSERT_EQ(store.at(i).text(), entries[i]) << "entry " << i << " of round " << round;
        }
        store.clear();
        EXPECT_EQ(store.size(), 0U);
    }
}

} // namespace

// Going back up a chain thousands deep, each folder's files kept their own copy of its path, so the
// heads alone took the square of the depth in memory.
TEST(EntryStoreTest, AHeadThatStartsTheOneBeforeIsKeptOnceForBoth)
{
    std::string deepest = "/c";
    constexpr int levels = 200000;
    for (int level = 0; level < levels; ++level) {
        deepest += "/dddddddddddddddddddd";
    }
    forms::EntryStore store;
    std::vector<std::string> appended;
    for (const std::size_t cut : {deepest.size(), deepest.size() / 2 / 21 * 21 + 2, std::size_t{2}}) {
        appended.push_back(deepest.substr(0, cut) + "/file");
        store.append(appended.back());
    }
    // A head that does not start the one before is a copy of its own.
    appended.emplace_back("/other/file");
    store.append(appended.back());
    ASSERT_EQ(store.size(), appended.size());
    for (std::size_t i = 0; i < appended.size(); ++i) {
        EXPECT_EQ(store.at(i).text(), appended[i]);
    }
    EXPECT_EQ(store.at(1).head.data(), store.at(0).head.data());
    EXPECT_EQ(store.at(2).head.data(), store.at(0).head.data());
    EXPECT_NE(store.at(3).head.data(), store.at(0).head.data());

    // Renamed into the folder whose head is the start of its own, a file takes that head.
    forms::EntryStore renamed;
    renamed.append("/a/b/f1");
    renamed.append("/a/f2");
    renamed.replace(0, "/a/g");
    EXPECT_EQ(renamed.at(0).text(), "/a/g");
    EXPECT_EQ(renamed.at(1).text(), "/a/f2");
}
