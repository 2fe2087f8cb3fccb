#include "engine/KeptListings.h"

#include "engine/ListingSource.h"

#include "engine/Tuning.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

using engine::KeptListings;

// Tells each folder's stamp as the test sets it; reads nothing.
class StampedFolders : public engine::FolderReader {
public:
    engine::SharedListing read(const std::string& /*path*/, engine::ReadError& /*error*/) override
    {
        return nullptr;
    }
    std::optional<engine::FolderStamp> stamp(const std::string& path) override
    {
        const auto found = stamps.find(path);
        return found == stamps.end() ? std::nullopt : std::optional(found->second);
    }

    std::map<std::string, engine::FolderStamp> stamps;
};

// A listing read at readNs of a folder last changed at changedNs.
std::shared_ptr<engine::FolderListing> listingRead(std::int64_t readNs, std::int64_t changedNs)
{
    auto listing = std::make_shared<engine::FolderListing>();
    listing->readNs = readNs;
    listing->stamp = engine::FolderStamp{1, 2, changedNs, changedNs};
    return listing;
}

TEST(KeptListingsTest, AWalkFindsTheFolderReadLastAndItsAncestorsAsItReadThem)
{
    StampedFolders unstamped;
    KeptListings kept;
    const auto top = listingRead(0, 0);
    const auto left = listingRead(0, 0);
    kept.keep("/t", top, 1);
    kept.keep("/t/left", left, 1);
    kept.keep("/t/left/deep", listingRead(0, 0), 1);

    // Going back up finds each ancestor as it was kept, asking nothing of the folders.
    EXPECT_EQ(kept.stillGood("/t/left", 1, unstamped), left);
    // The folder below it, left behind, is gone.
    EXPECT_EQ(kept.stillGood("/t/left/deep", 1, unstamped), nullptr);
    // A sibling is not kept, and looking for it forgets the branch it is not on; the top stays.
    EXPECT_EQ(kept.stillGood("/t/right", 1, unstamped), nullptr);
    EXPECT_EQ(kept.stillGood("/t/left", 1, unstamped), nullptr);
    EXPECT_EQ(kept.stillGood("/t", 1, unstamped), top);
    // A name that only begins like a kept folder is not below it.
    EXPECT_EQ(kept.stillGood("/tx", 1, unstamped), nullptr);
    EXPECT_EQ(kept.stillGood("/t", 1, unstamped), nullptr);
}

// A listing kept after a look-up that found nothing skips comparing the kept paths again only while
// nothing was kept or forgotten since: otherwise a folder kept meanwhile on another branch stayed
// kept as an ancestor of one it is not above.
TEST(KeptListingsTest, AListingKeptAfterAMissLeavesWhatWasKeptMeanwhileOnAnotherBranch)
{
    StampedFolders unstamped;
    KeptListings kept;
    const auto top = listingRead(0, 0);
    kept.keep("/t", top, 1);
    kept.keep("/t/left", listingRead(0, 0), 1);

    std::uint64_t changesThen = 0;
    ASSERT_EQ(kept.stillGood("/t/right", 1, unstamped), nullptr);
    changesThen = kept.changes();
    const auto right = listingRead(0, 0);
    kept.keepAfterMiss("/t/right", right, 1, changesThen);
    EXPECT_EQ(kept.stillGood("/t/right", 1, unstamped), right);
    EXPECT_EQ(kept.stillGood("/t", 1, unstamped), top);

    ASSERT_EQ(kept.stillGood("/t/down", 1, unstamped), nullptr);
    changesThen = kept.changes();
    kept.keep("/u", listingRead(0, 0), 1);
    const auto down = listingRead(0, 0);
    kept.keepAfterMiss("/t/down", down, 1, changesThen);
    EXPECT_EQ(kept.stillGood("/t/down", 1, unstamped), down);
    // Kept for /t, the listing of /u would be handed out as the top's.
    EXPECT_EQ(kept.stillGood("/t", 1, unstamped), nullptr);
}

TEST(KeptListingsTest, OutsideItsWalkAListingIsGoodOnlyWhileItsFolderIsUnchangedSinceASettledRead)
{
    constexpr std::int64_t readNs = 100 * engine::tuning::settleNs;
    const std::int64_t settled = readNs - engine::tuning::settleNs - 1;
    const std::int64_t unsettled = readNs - engine::tuning::settleNs + 1;
    const struct {
        const char* what;
        std::int64_t changedNs;
        std::uint64_t keptIn;
        std::uint64_t asked;
        bool stampedNowAsRead;
        bool good;
    } cases[] = {
        {"unchanged, settled, no walk", settled, 0, 0, true, true},
        {"unchanged, settled, read in an earlier walk", settled, 1, 2, true, true},
        {"changed since", settled, 0, 0, false, false},
        {"changed in the tick of the read", unsettled, 0, 0, true, false},
        {"changed since, but read in this walk", settled, 3, 3, false, true},
    };
    for (const auto& row : cases) {
        StampedFolders folders;
        const auto listing = listingRead(readNs, row.changedNs);
        folders.stamps["/t"] = listing->stamp;
        if (!row.stampedNowAsRead) {
            folders.stamps["/t"].modifiedNs += 1;
        }
        KeptListings kept;
        kept.keep("/t", listing, row.keptIn);
        EXPECT_EQ(kept.stillGood("/t", row.asked, folders) != nullptr, row.good) << row.what;
        // One that is no longer good is forgotten.
        EXPECT_EQ(kept.stillGood("/t", row.asked, folders) != nullptr, row.good) << row.what;
    }
}

TEST(KeptListingsTest, TheListingKeptLastCanBeMarkedAsReadInAWalk)
{
    StampedFolders unstamped;
    KeptListings kept;
    const auto listing = listingRead(0, 0);
    kept.keep("/t", listing, 0);
    kept.markLastAsOf(5, nullptr);
    EXPECT_EQ(kept.stillGood("/t", 5, unstamped), listing);
}

// Hands out one listing a folder, settled and unchanged since it was read, so that a look-up that is
// handed the wrong kept listing shows.
class OneListingAFolder : public engine::FolderReader {
public:
    engine::SharedListing read(const std::string& path, engine::ReadError& /*error*/) override
    {
        return listingOf(path);
    }
    std::optional<engine::FolderStamp> stamp(const std::string& /*path*/) override { return folderStamp; }

    engine::SharedListing listingOf(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        engine::SharedListing& listing = m_listings[path];
        if (!listing) {
            auto made = std::make_shared<engine::FolderListing>();
            made->readNs = 100 * engine::tuning::settleNs;
            made->stamp = folderStamp;
            listing = std::move(made);
        }
        return listing;
    }

    const engine::FolderStamp folderStamp{1, 2, 0, 0};

private:
    std::mutex m_mutex;
    std::map<std::string, engine::SharedListing> m_listings;
};

// A list that says how much of its path it shares with the one it read last must still get the
// listing of its own folder where the kept one only looks alike in that much, or was replaced since.
TEST(KeptListingsTest, ALookUpToldWhatItSharesWithTheLastGetsItsOwnFolder)
{
    const struct {
        const char* what;
        const char* first;
        // Read by someone else between the two, or null.
        const char* between;
        const char* next;
        std::size_t sameStart;
    } cases[] = {
        {"a step down", "/t", nullptr, "/t/aa", 2},
        {"back up", "/t/aa", nullptr, "/t", 2},
        {"a sibling of the same length", "/t/aa", nullptr, "/t/bb", 3},
        {"a jump to a path of the same length", "/t/aa/x", nullptr, "/u/bb/x", 0},
        {"the same path after another was read from elsewhere", "/t/aa", "/t/bb", "/t/aa", 5},
        {"a step down after another was read from elsewhere", "/t/aa", "/t/bb", "/t/aa/c", 5},
    };
    for (const auto& row : cases) {
        OneListingAFolder folders;
        engine::ListingSource source(folders);
        engine::ReadError error;
        ASSERT_NE(source.read(row.first, error), nullptr) << row.what;
        const std::uint64_t mark = source.pathMark();
        if (row.between != nullptr) {
            ASSERT_NE(source.read(row.between, error), nullptr) << row.what;
        }
        EXPECT_EQ(source.read(row.next, error, {mark, row.sameStart}).get(),
                  folders.listingOf(row.next).get())
            << row.what;
        // Whatever the look-up kept, the first folder is still told apart from the next.
        EXPECT_EQ(source.read(row.first, error).get(), folders.listingOf(row.first).get()) << row.what;
    }
}

} // namespace
