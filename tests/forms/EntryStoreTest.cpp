#include "forms/EntryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Entries of every size the store meets: empty ones, paths, and one longer than any block, so that
// entries fall across the ends of blocks and a block of its own.
std::vector<std::string> entriesOfEverySize()
{
    std::vector<std::string> entries;
    for (int i = 0; i < 60000; ++i) {
        entries.push_back(i % 1000 == 0 ? std::string()
                                        : "/w/" + std::string(static_cast<std::size_t>(i % 97), 'x') +
                                              std::to_string(i));
        if (i == 30000) {
            entries.emplace_back(std::size_t{5} << 20, 'L');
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
            ASSERT_EQ(store.at(i), entries[i]) << "entry " << i << " of round " << round;
        }
        store.clear();
        EXPECT_EQ(store.size(), 0U);
    }
}

} // namespace
