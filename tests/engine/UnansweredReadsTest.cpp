#include "DelegatingFolderReader.h"
#include "FailingFolderReader.h"
#include "TempTree.h"
#include "UnansweringFolderReader.h"
#include "engine/FolderCalls.h"
#include "engine/ListingSource.h"
#include "engine/PathSyntax.h"
#include "engine/ReadAhead.h"
#include "engine/ReadProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::TempTree;
using testing_support::UnansweringFolderReader;

constexpr std::chrono::milliseconds patience = 200ms;

class UnansweredReadsTest : public testing::Test {
protected:
    UnansweredReadsTest()
    {
        for (int i = 0; i < 10; ++i) {
            m_tree.file("f" + std::to_string(i) + "/in/file.txt");
        }
    }

    // Walks the folders below folder as the search does, waiting for each before it enters it; notes
    // the folders entered and those that did not answer.
    void walk(engine::ListingSource& source, engine::ReadAhead& readAhead, const std::string& folder)
    {
        engine::ReadError error;
        const engine::SharedListing listing = source.read(folder, error);
        ASSERT_TRUE(listing) << folder << ": " << error.errnum;
        m_entered.push_back(folder);
        for (auto entry = listing->entries.rbegin(); entry != listing->entries.rend(); ++entry) {
            if (entry->kind != engine::EntryKind::Folder) {
                continue;
            }
            const std::string subfolder = engine::childPath(folder, listing->nameOf(*entry));
            engine::ReadAheadWait standing = engine::ReadAheadWait::Pending;
            const Clock::time_point began = Clock::now();
            while (standing == engine::ReadAheadWait::Pending && Clock::now() - began < 10s) {
                standing = readAhead.awaitRead(subfolder, 10ms);
            }
            ASSERT_NE(standing, engine::ReadAheadWait::Pending) << subfolder;
            if (standing == engine::ReadAheadWait::Unanswered) {
                m_unanswered.push_back(subfolder);
            } else {
                walk(source, readAhead, subfolder);
            }
        }
    }

    // The folders of the tree but f9 and what lies below it, in the walk's order.
    std::vector<std::string> enteredButF9() const
    {
        std::vector<std::string> folders{m_tree.path()};
        for (int i = 8; i >= 0; --i) {
            folders.push_back(m_tree.path("f" + std::to_string(i)));
            folders.push_back(m_tree.path("f" + std::to_string(i) + "/in"));
        }
        return folders;
    }

    static std::chrono::milliseconds since(Clock::time_point began)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    }

    TempTree m_tree;
    UnansweringFolderReader m_reader;
    std::vector<std::string> m_entered;
    std::vector<std::string> m_unanswered;
};

TEST_F(UnansweredReadsTest, AReadThatDoesNotAnswerFailsAfterThePatienceAndIsNotMadeAgainMeanwhile)
{
    const std::string dead = m_tree.path("f3");
    m_reader.stopAnswering(dead);
    engine::FolderCalls calls(m_reader, patience);
    engine::ReadError error;
    Clock::time_point began = Clock::now();
    EXPECT_FALSE(calls.read(dead, error));
    EXPECT_EQ(error.errnum, ETIMEDOUT);
    EXPECT_GE(since(began), patience);

    // Asked again while the read is pending, the folder fails at once and is not read again, nor is
    // a folder within it, which lies on the same silent file system.
    began = Clock::now();
    EXPECT_FALSE(calls.read(dead, error));
    EXPECT_EQ(error.errnum, ETIMEDOUT);
    EXPECT_FALSE(calls.stamp(dead));
    EXPECT_FALSE(calls.read(dead + "/in", error));
    EXPECT_EQ(error.errnum, ETIMEDOUT);
    EXPECT_LT(since(began), patience);
    EXPECT_EQ(m_reader.callsOf(dead), 1);
    EXPECT_EQ(m_reader.callsOf(dead + "/in"), 0);
    // Other folders answer meanwhile.
    EXPECT_TRUE(calls.read(m_tree.path("f2"), error));

    // Once the pending read has answered, the folder is read again.
    m_reader.release();
    engine::SharedListing listing;
    for (const Clock::time_point released = Clock::now(); !listing && Clock::now() - released < 1s;) {
        listing = calls.read(dead, error);
    }
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->entries.size(), 1U);
}

// A change whose wait ended while it ran was once told apart from none made: the window said the
// file stayed where it was, and the change went on to be made.
TEST_F(UnansweredReadsTest, AChangeLeftRunningWhenItsWaitEndsIsToldApartFromOneNeverMade)
{
    engine::FolderCalls calls(m_reader, patience);
    const auto released = std::make_shared<std::atomic<bool>>(false);
    const auto made = std::make_shared<std::atomic<int>>(0);
    const auto change = [released, made] {
        while (!released->load()) {
            std::this_thread::sleep_for(5ms);
        }
        ++*made;
        return 0;
    };
    const std::string file = m_tree.path("f1/in/file.txt");
    bool leftRunning = false;
    EXPECT_EQ(calls.run(file, change, &leftRunning), ETIMEDOUT);
    EXPECT_TRUE(leftRunning) << "the change was under way when the wait ended";
    // Asked again meanwhile, the change is not made again, and the one under way may still be made.
    EXPECT_EQ(calls.run(file, change, &leftRunning), ETIMEDOUT);
    EXPECT_TRUE(leftRunning);

    // A file in a folder whose read does not answer is not changed at all.
    const std::string dead = m_tree.path("f3");
    m_reader.stopAnswering(dead);
    engine::ReadError error;
    EXPECT_FALSE(calls.read(dead, error));
    EXPECT_EQ(calls.run(dead + "/in/file.txt", change, &leftRunning), ETIMEDOUT);
    EXPECT_FALSE(leftRunning) << "no change of it was made or is under way";

    released->store(true);
    m_reader.release();
    for (const Clock::time_point began = Clock::now(); made->load() == 0 && Clock::now() - began < 2s;) {
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(made->load(), 1) << "only the first change was made";
    EXPECT_EQ(calls.run(file, change, &leftRunning), 0);
    EXPECT_FALSE(leftRunning);
}

// Answers every 40 ms, for longer than the patience in all.
class SlowlyAnsweringFolderReader : public testing_support::DelegatingFolderReader {
public:
    engine::SharedListing read(const std::string& path, engine::ReadError& error) override
    {
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(40ms);
            engine::noteAnswer();
        }
        return DelegatingFolderReader::read(path, error);
    }
};

TEST_F(UnansweredReadsTest, AReadThatGoesOnAnsweringIsWaitedForHoweverLongItTakes)
{
    SlowlyAnsweringFolderReader slow;
    engine::FolderCalls calls(slow, patience);
    engine::ReadError error;
    const Clock::time_point began = Clock::now();
    EXPECT_TRUE(calls.read(m_tree.path("f1"), error));
    EXPECT_GT(since(began), patience);
}

// Notes what the waiting thread was told, and ends the wait once it has lasted endAfter.
class RecordingWhileWaiting : public engine::WhileWaiting {
public:
    explicit RecordingWhileWaiting(std::chrono::milliseconds endAfter)
        : m_endAfter(endAfter)
    {
    }

    bool keepWaiting(const std::string& path, std::chrono::milliseconds waited) override
    {
        paths.push_back(path);
        waits.push_back(waited);
        return waited < m_endAfter;
    }
    void waitOver() override { ++overs; }

    std::vector<std::string> paths;
    std::vector<std::chrono::milliseconds> waits;
    int overs = 0;

private:
    std::chrono::milliseconds m_endAfter;
};

TEST_F(UnansweredReadsTest, TheWaitingThreadIsCalledOnWhileItWaitsAndMayEndTheWait)
{
    const std::string dead = m_tree.path("f3");
    m_reader.stopAnswering(dead);
    engine::FolderCalls calls(m_reader, 10s);
    RecordingWhileWaiting whileWaiting(100ms);
    calls.setWhileWaiting(&whileWaiting);
    engine::ReadError error;
    const Clock::time_point began = Clock::now();
    EXPECT_FALSE(calls.read(dead, error));
    EXPECT_EQ(error.errnum, ECANCELED);
    EXPECT_LT(since(began), 1s);
    ASSERT_GE(whileWaiting.waits.size(), 5U);
    EXPECT_TRUE(std::is_sorted(whileWaiting.waits.begin(), whileWaiting.waits.end()));
    EXPECT_EQ(whileWaiting.paths.front(), dead);
    EXPECT_EQ(whileWaiting.overs, 1);

    // A read that answers at once is over before the waiting thread is called on.
    EXPECT_TRUE(calls.read(m_tree.path("f2"), error));
    EXPECT_EQ(whileWaiting.overs, 1);
}

TEST_F(UnansweredReadsTest, WhatAReadThrowsReachesTheThreadThatWaitsForIt)
{
    testing_support::FailingFolderReader failing;
    engine::FolderCalls calls(failing, patience);
    failing.throwOnNextCall();
    engine::ReadError error;
    EXPECT_THROW(calls.read(m_tree.path("f1"), error), std::bad_alloc);
    EXPECT_TRUE(calls.read(m_tree.path("f1"), error));
}

// One worker, stuck in f9, the first folder the walk enters, with the next few folders taken at
// the same time waiting behind it: the walk used to wait for f9 for ever, and would have waited for
// those as long.
TEST_F(UnansweredReadsTest, AWalkSkipsAFolderThatDoesNotAnswerAndEntersEveryOtherInOrder)
{
    const std::string dead = m_tree.path("f9");
    m_reader.stopAnswering(dead);
    engine::ListingSource source(m_reader, {1, 0});
    source.setPatience(patience);
    {
        engine::ReadAhead readAhead(source, m_tree.path(), engine::WalkRule());
        walk(source, readAhead, m_tree.path());
    }
    EXPECT_EQ(m_entered, enteredButF9());
    EXPECT_EQ(m_unanswered, std::vector<std::string>{dead});

    // The next walk skips the folder at once, with no read of it, while the first read is pending.
    m_entered.clear();
    m_unanswered.clear();
    {
        engine::ReadAhead readAhead(source, m_tree.path(), engine::WalkRule());
        const Clock::time_point began = Clock::now();
        walk(source, readAhead, m_tree.path());
        EXPECT_LT(since(began), patience);
    }
    EXPECT_EQ(m_entered, enteredButF9());
    EXPECT_EQ(m_unanswered, std::vector<std::string>{dead});
    // Nor does opening it wait again.
    engine::ReadError error;
    EXPECT_FALSE(source.read(dead, error));
    EXPECT_EQ(error.errnum, ETIMEDOUT);
    EXPECT_EQ(m_reader.callsOf(dead), 1);
}

// Answers slowly, for longer than the patience in all, when reading one folder.
class OneSlowFolderReader : public testing_support::DelegatingFolderReader {
public:
    explicit OneSlowFolderReader(std::string slow)
        : m_slow(std::move(slow))
    {
    }

    engine::SharedListing read(const std::string& path, engine::ReadError& error) override
    {
        for (int i = 0; path == m_slow && i < 10; ++i) {
            std::this_thread::sleep_for(40ms);
            engine::noteAnswer();
        }
        return DelegatingFolderReader::read(path, error);
    }

private:
    std::string m_slow;
};

// A worker publishes the folders it took together once it has read them all: f9, read first, went
// silent while f8 took long, and the walk skipped it as one that did not answer.
TEST_F(UnansweredReadsTest, AFolderReadAheadWaitsForTheSlowReadOfAFolderTakenWithItWithoutBeingSkipped)
{
    OneSlowFolderReader slow(m_tree.path("f8"));
    engine::ListingSource source(slow, {1, 0});
    source.setPatience(patience);
    {
        engine::ReadAhead readAhead(source, m_tree.path(), engine::WalkRule());
        walk(source, readAhead, m_tree.path());
    }
    EXPECT_TRUE(m_unanswered.empty());
    EXPECT_EQ(m_entered.size(), 21U);
}

} // namespace
