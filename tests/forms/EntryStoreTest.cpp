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
