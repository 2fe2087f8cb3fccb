#include "engine/ReadAhead.h"
#include "DelegatingFolderReader.h"
#include "FailingFolderReader.h"
#include "TempTree.h"
#include "engine/ListingSource.h"
#include "engine/PathSyntax.h"
#include "engine/PosixFolderReader.h"
#include "engine/Processors.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::FailingFolderReader;
using testing_support::TempTree;

std::vector<std::string> namesOf(const engine::SharedListing& listing)
{
    std::vector<std::string> names;
    for (const engine::FolderEntry& entry : listing->entries) {
        names.emplace_back(listing->nameOf(entry));
    }
    return names;
}

class ReadAheadTest : public testing::Test {
protected:
    ReadAheadTest()
    {
        for (const char* folder : {"a/x", "a/y", "b", "c/z/deep", ".hidden/inside"}) {
            m_tree.folder(folder).file(std::string(folder) + "/file.txt");
        }
    }

    // Reads every folder below start in the walk's order: last subfolder first, depth first.
    template <typename Reader>
    void walk(Reader& reader, const std::string& start, std::vector<std::string>& order)
    {
        engine::ReadError error;
        const engine::SharedListing listing = reader.read(start, error);
        ASSERT_TRUE(listing) << start;
        order.push_back(start);
        for (auto entry = listing->entries.rbegin(); entry != listing->entries.rend(); ++entry) {
            const std::string name(listing->nameOf(*entry));
            if (entry->kind == engine::EntryKind::Folder && name.front() != '.') {
                walk(reader, engine::childPath(start, name), order);
            }
        }
    }

    TempTree m_tree;
    FailingFolderReader m_inner;
};

TEST_F(ReadAheadTest, AWalkReadsEachFolderOnceAndSeesWhatItWouldUnaided)
{
    std::vector<std::string> unaided;
    walk(m_inner, m_tree.path(), unaided);

    FailingFolderReader counted;
    counted.backdateStamps();
    engine::ListingSource source(counted, {3, 0});
    const engine::ReadAhead readAhead(source, m_tree.path(), engine::WalkRule());
    std::vector<std::string> aided;
    walk(source, m_tree.path(), aided);
    EXPECT_EQ(aided, unaided);
    for (const std::string& folder : aided) {
        EXPECT_EQ(counted.readsOf(folder), 1) << folder;
    }
    for (const std::string& folder : aided) {
        engine::ReadError error;
        EXPECT_EQ(namesOf(source.read(folder, error)), namesOf(m_inner.read(folder, error))) << folder;
    }
    // Hidden folders are not read ahead unless asked for.
    EXPECT_EQ(counted.readsOf(m_tree.path(".hidden")), 0);
}

TEST_F(ReadAheadTest, AFolderThatFailsAheadFailsWhenRead)
{
    m_inner.failOn(m_tree.path("c/z"), EACCES);
    engine::ListingSource source(m_inner, {2, 0});
    {
        const engine::ReadAhead readAhead(
            source, m_tree.path(),
            engine::WalkRule{false, engine::PseudoMountPoints({m_tree.path("b")}), nullptr});
        engine::ReadError error;
        EXPECT_TRUE(source.read(m_tree.path("c"), error));
        EXPECT_FALSE(source.read(m_tree.path("c/z"), error));
        EXPECT_EQ(error.path, m_tree.path("c/z"));
        EXPECT_EQ(error.errnum, EACCES);
    }
    // A folder never to be entered is read only when asked for.
    EXPECT_EQ(m_inner.readsOf(m_tree.path("b")), 0);
}

// A search that skips folders must not have the workers read them, nor anything in them: "y" is
// skipped wherever it is, "z" only right below "c", which the skips know by the standing carried down.
TEST_F(ReadAheadTest, FoldersTheWalkSkipsAreNeverReadAheadNorAnythingBelowThem)
{
    m_tree.folder("b/z").file("b/z/file.txt");
    class SkipsYAndCZ final : public engine::FolderSkips {
    public:
        std::optional<State> subfolder(State folder, std::string_view name) const override
        {
            const State belowC = 1;
            const State elsewhere = 2;
            if (name == "y" || (folder == belowC && name == "z")) {
                return std::nullopt;
            }
            return folder == startState && name == "c" ? belowC : elsewhere;
        }
    };
    FailingFolderReader counted;
    counted.backdateStamps();
    engine::ListingSource source(counted, {3, 0});
    {
        const engine::ReadAhead readAhead(source, m_tree.path(),
                                          engine::WalkRule{false, {}, std::make_shared<SkipsYAndCZ>()});
        for (const char* entered : {"", "c", "b", "b/z", "a", "a/x"}) {
            engine::ReadError error;
            EXPECT_TRUE(source.read(m_tree.path(entered), error)) << entered;
            EXPECT_EQ(counted.readsOf(m_tree.path(entered)), 1) << entered;
        }
    }
    for (const char* skipped : {"a/y", "c/z", "c/z/deep"}) {
        EXPECT_EQ(counted.readsOf(m_tree.path(skipped)), 0) << skipped;
    }
}

// A worker that ran out of memory in a read ended the program with an uncaught std::bad_alloc.
TEST_F(ReadAheadTest, AFolderAWorkerHadNoMemoryToReadIsReadByTheWalk)
{
    std::vector<std::string> unaided;
    walk(m_inner, m_tree.path(), unaided);

    FailingFolderReader reader;
    reader.throwOnFirstReadOf(m_tree.path("a/x"));
    reader.throwOnFirstReadOf(m_tree.path("c"));
    engine::ListingSource source(reader, {2, 0});
    const engine::ReadAhead readAhead(source, m_tree.path(), engine::WalkRule());
    // The walk comes to them only once the workers have given them up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((reader.readsOf(m_tree.path("a/x")) == 0 || reader.readsOf(m_tree.path("c")) == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(reader.readsOf(m_tree.path("c")), 1);
    std::vector<std::string> aided;
    walk(source, m_tree.path(), aided);
    EXPECT_EQ(aided, unaided);
    EXPECT_EQ(reader.readsOf(m_tree.path("a/x")), 2);
    EXPECT_EQ(reader.readsOf(m_tree.path("c")), 2);
    for (const std::string& folder : aided) {
        engine::ReadError error;
        EXPECT_EQ(namesOf(source.read(folder, error)), namesOf(m_inner.read(folder, error))) << folder;
    }
}

TEST_F(ReadAheadTest, OutsideAWalkTheFolderReadLastAndItsAncestorsAreReadAgainOnlyOnceTheyChanged)
{
    m_inner.backdateStamps();
    engine::ListingSource source(m_inner, {1, 0});
    engine::ReadError error;
    source.read(m_tree.path(), error);
    source.read(m_tree.path("a"), error);
    source.read(m_tree.path("a/x"), error);
    source.read(m_tree.path("a"), error);
    source.read(m_tree.path(), error);
    EXPECT_EQ(m_inner.readsOf(m_tree.path()), 1);
    EXPECT_EQ(m_inner.readsOf(m_tree.path("a")), 1);

    m_tree.file("a/new.txt");
    const engine::SharedListing changed = source.read(m_tree.path("a"), error);
    EXPECT_EQ(m_inner.readsOf(m_tree.path("a")), 2);
    EXPECT_EQ(namesOf(changed), (std::vector<std::string>{"new.txt", "x", "y"}));
}

// A kept listing went on telling a link as leading to a folder after its target had been replaced by a
// file, since the folder holding the link had not changed: the second search missed the file.
TEST_F(ReadAheadTest, AKeptListingIsUsedOnlyWhileItsLinksStillLeadWhereTheyLed)
{
    m_tree.folder("T/x").link("../T/x", "a/lnk");
    m_inner.backdateStamps();
    engine::ListingSource source(m_inner, {1, 0});
    engine::ReadError error;
    const auto kindOfLink = [&] {
        const engine::SharedListing listing = source.read(m_tree.path("a"), error);
        for (const engine::FolderEntry& entry : listing->entries) {
            if (listing->nameOf(entry) == "lnk") {
                return entry.kind;
            }
        }
        return engine::EntryKind::Folder;
    };
    EXPECT_EQ(kindOfLink(), engine::EntryKind::Other);
    // While the link leads where it did, its folder is taken as kept.
    source.read(m_tree.path("a/x"), error);
    EXPECT_EQ(kindOfLink(), engine::EntryKind::Other);
    EXPECT_EQ(m_inner.readsOf(m_tree.path("a")), 1);
    std::filesystem::remove(m_tree.path("T/x"));
    m_tree.file("T/x");
    EXPECT_EQ(kindOfLink(), engine::EntryKind::File);
    EXPECT_EQ(m_inner.readsOf(m_tree.path("a")), 2);
    // The folder with no link in it is still taken as kept.
    source.read(m_tree.path(), error);
    source.read(m_tree.path("c"), error);
    source.read(m_tree.path(), error);
    EXPECT_EQ(m_inner.readsOf(m_tree.path()), 1);
}

// Reads for real, slowly, and notes which threads read.
class SlowFolderReader : public testing_support::DelegatingFolderReader {
public:
    engine::SharedListing read(const std::string& path, engine::ReadError& error) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            const std::lock_guard lock(m_mutex);
            m_readers.insert(std::this_thread::get_id());
        }
        return DelegatingFolderReader::read(path, error);
    }

    std::size_t readerCount()
    {
        const std::lock_guard lock(m_mutex);
        return m_readers.size();
    }

private:
    std::mutex m_mutex;
    std::set<std::thread::id> m_readers;
};

// Counts that every read waited for its file system, or that none did.
long everyReadWaits()
{
    thread_local long waits = 0;
    return ++waits;
}
long noReadWaits()
{
    return 0;
}

TEST_F(ReadAheadTest, MoreWorkersReadAheadOnlyWhileReadsWaitForTheFileSystem)
{
    for (int i = 0; i < 40; ++i) {
        m_tree.folder("many/f" + std::to_string(i));
    }
    // How many threads read during a walk with one steady worker and three that join it.
    const auto readersOfAWalk = [&](const engine::ReadAheadThreads& threads) {
        SlowFolderReader slow;
        engine::ListingSource source(slow, threads);
        const engine::ReadAhead readAhead(source, m_tree.path("many"), engine::WalkRule());
        std::vector<std::string> order;
        walk(source, m_tree.path("many"), order);
        EXPECT_EQ(order.size(), 41U);
        return slow.readerCount();
    };
    // The steady worker, and the thread that makes the walk's own reads of the folders it reached first.
    EXPECT_LE(readersOfAWalk({1, 3, 0, &noReadWaits}), 2U);
    EXPECT_GT(readersOfAWalk({1, 3, 0, &everyReadWaits}), 2U);
    // Those for long reads join while reads wait and each takes long, as these do.
    EXPECT_LE(readersOfAWalk({1, 0, 3, &noReadWaits}), 2U);
    EXPECT_GT(readersOfAWalk({1, 0, 3, &everyReadWaits}), 2U);
}

TEST_F(ReadAheadTest, AWalkNeverWaitsForAFolderNoWorkerWillTake)
{
    // Workers only for slow reads, and reads that never wait: no one takes the queue.
    engine::ListingSource source(m_inner, {0, 2, 0, [] {
                                               return 0L;
                                           }});
    engine::ReadAhead readAhead(source, m_tree.path(), engine::WalkRule());
    EXPECT_EQ(readAhead.awaitRead(m_tree.path("c"), std::chrono::milliseconds(50)),
              engine::ReadAheadWait::Ready);
    std::vector<std::string> order;
    walk(source, m_tree.path(), order);
    EXPECT_EQ(order.size(), 8U);
}

std::size_t openDescriptors()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// The workers keep folders open to open their subfolders from; kept after the walk, they would keep
// a volume busy, so that it could not be unmounted.
TEST_F(ReadAheadTest, NoFolderIsLeftOpenOnceTheWalkHasEnded)
{
    for (int i = 0; i < 30; ++i) {
        m_tree.folder("many/f" + std::to_string(i) + "/sub");
    }
    engine::PosixFolderReader reader;
    engine::ListingSource source(reader, {3, 0});
    const std::size_t before = openDescriptors();
    {
        const engine::ReadAhead readAhead(source, m_tree.path(), engine::WalkRule());
        std::vector<std::string> order;
        walk(source, m_tree.path(), order);
        EXPECT_GT(openDescriptors(), before);
    }
    const auto ended = std::chrono::steady_clock::now();
    while (openDescriptors() > before && std::chrono::steady_clock::now() - ended < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(ReadAheadTest, WhatTheWalkGaveBackIsFreedWhenTheWalkEnds)
{
    engine::ListingSource source(m_inner, {2, 0});
    std::weak_ptr<const engine::FolderListing> given;
    {
        engine::ReadAhead readAhead(source, m_tree.path(), engine::WalkRule());
        engine::ReadError error;
        engine::SharedListing listing = source.read(m_tree.path("a"), error);
        ASSERT_TRUE(listing);
        given = listing;
        source.read(m_tree.path("b"), error);
        source.giveBack(std::move(listing));
        EXPECT_FALSE(given.expired()) << "freed before the walk ended, by the walk's own thread";
    }
    EXPECT_TRUE(given.expired());
}

// A program started with taskset on a big machine runs on the processors it was given.
TEST(ReadAheadWorkersTest, TheProcessorsCountedAreThoseTheThreadMayRunOnAndAFewStillReadAhead)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned counted = engine::usableProcessors();
    // A small machine still reads ahead with several workers: on two processors, one worker took
    // the walk 1.6 times as long as four.
    const unsigned workers = engine::ReadAheadThreads::forThisMachine().steady;
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(counted, 1U);
    EXPECT_GE(workers, 4U);
    EXPECT_EQ(engine::usableProcessors(), static_cast<unsigned>(CPU_COUNT(&before)));
}

// Reads for real, but a read of the chosen folder never returns, as on a hung network mount.
class StuckFolderReader : public testing_support::DelegatingFolderReader {
public:
    explicit StuckFolderReader(std::string stuckOn)
        : m_stuckOn(std::move(stuckOn))
    {
    }

    engine::SharedListing read(const std::string& path, engine::ReadError& error) override
    {
        if (path == m_stuckOn) {
            m_entered.set_value();
            // Touches nothing of this object while it waits: the test ends with the thread still here.
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        }
        return DelegatingFolderReader::read(path, error);
    }

    /** Ready once a worker is stuck in the read. */
    std::future<void> entered() { return m_entered.get_future(); }

private:
    const std::string m_stuckOn;
    std::promise<void> m_entered;
};

// The reader's end joined its workers, so closing the window hung while one was stuck in a read.
TEST_F(ReadAheadTest, EndingTheWorkersDoesNotWaitForOneStuckInARead)
{
    // Kept for the stuck worker, which is still in its read when this test is over.
    static std::vector<std::unique_ptr<StuckFolderReader>> keptForStuckWorkers;
    auto* stuck =
        keptForStuckWorkers.emplace_back(std::make_unique<StuckFolderReader>(m_tree.path("c"))).get();
    std::future<void> entered = stuck->entered();
    auto source = std::make_unique<engine::ListingSource>(*stuck, engine::ReadAheadThreads{2, 0});
    {
        const engine::ReadAhead readAhead(*source, m_tree.path(), engine::WalkRule());
        ASSERT_EQ(entered.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "no worker began reading the folder";
    }

    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> endedInTime = ended->get_future();
    std::thread([ended, doomed = source.release()] {
        delete doomed;
        ended->set_value();
    }).detach();
    EXPECT_EQ(endedInTime.wait_for(std::chrono::seconds(3)), std::future_status::ready)
        << "the workers' end waited for the stuck one";
}

} // namespace
