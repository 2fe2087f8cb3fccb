#include "engine/WalkOrderQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using engine::WalkOrderQueue;

std::vector<std::string> takeAll(WalkOrderQueue& queue)
{
    std::vector<std::string> taken;
    while (!queue.empty()) {
        taken.push_back(queue.takeFirst().path);
    }
    return taken;
}

TEST(WalkOrderQueueTest, FoldersComeOutInTheOrderADepthFirstWalkFromTheLastSubfolderEntersThem)
{
    WalkOrderQueue queue;
    std::vector<std::string> top = {"/t/a", "/t/b", "/t/c"};
    queue.add({}, top);
    // c is entered first; what is found below it comes before b, however late it is added.
    const WalkOrderQueue::Waiting first = queue.takeFirst();
    EXPECT_EQ(first.path, "/t/c");
    std::vector<std::string> belowC = {"/t/c/1", "/t/c/2"};
    queue.add(first.place, belowC);
    const WalkOrderQueue::Waiting second = queue.takeFirst();
    EXPECT_EQ(second.path, "/t/c/2");
    std::vector<std::string> belowC2 = {"/t/c/2/deep"};
    queue.add(second.place, belowC2);
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"/t/c/2/deep", "/t/c/1", "/t/b", "/t/a"}));
}

TEST(WalkOrderQueueTest, AFolderTheWalkReachedFirstLeavesTheQueueAndGivesItsPlaceForWhatIsBelowIt)
{
    WalkOrderQueue queue;
    std::vector<std::string> top = {"/t/a", "/t/b"};
    queue.add({}, top);
    const std::optional<WalkOrderQueue::Place> placeOfB = queue.remove("/t/b");
    ASSERT_TRUE(placeOfB);
    EXPECT_FALSE(queue.remove("/t/b"));
    EXPECT_FALSE(queue.remove("/t/never"));
    std::vector<std::string> belowB = {"/t/b/x"};
    queue.add(*placeOfB, belowB);
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"/t/b/x", "/t/a"}));
    // A folder taken off the queue is no longer found in it.
    EXPECT_FALSE(queue.remove("/t/a"));

    std::vector<std::string> again = {"/t/c"};
    queue.add({}, again);
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.remove("/t/c"));
}

TEST(WalkOrderQueueTest, AQueueFilledElsewhereJoinsInWalkOrder)
{
    WalkOrderQueue queue;
    std::vector<std::string> top = {"/t/a", "/t/b"};
    queue.add({}, top);
    WalkOrderQueue belowB;
    std::vector<std::string> found = {"/t/b/x", "/t/b/y"};
    belowB.add({0}, found);
    queue.merge(belowB);
    EXPECT_TRUE(belowB.empty());
    EXPECT_EQ(queue.size(), 4U);
    // What joined is found by its path too.
    const std::optional<WalkOrderQueue::Place> placeOfY = queue.remove("/t/b/y");
    ASSERT_TRUE(placeOfY);
    std::vector<std::string> belowY = {"/t/b/y/deep"};
    queue.add(*placeOfY, belowY);
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"/t/b", "/t/b/y/deep", "/t/b/x", "/t/a"}));
}

TEST(WalkOrderQueueTest, FoldersWithThousandsOfSiblingsComeOutInWalkOrder)
{
    // Ranks in the thousands and the tens of thousands, at two levels.
    WalkOrderQueue queue;
    constexpr int siblings = 20000;
    std::vector<std::string> top;
    top.reserve(siblings);
    for (int i = 0; i < siblings; ++i) {
        top.push_back("/t/" + std::to_string(i));
    }
    queue.add({}, top);
    std::vector<std::string> expected;
    for (int i = siblings - 1; i >= 0; --i) {
        expected.push_back("/t/" + std::to_string(i));
    }
    // Below the folder entered 200th and the one entered 17,000th, folders of their own.
    for (const int entered : {200, 17000}) {
        const std::string parent = "/t/" + std::to_string(siblings - 1 - entered);
        constexpr int belowEach = 300;
        std::vector<std::string> below;
        below.reserve(belowEach);
        for (int i = 0; i < belowEach; ++i) {
            below.push_back(parent + "/" + std::to_string(i));
        }
        // They take the parent's place, which the walk read itself, last first.
        const auto at = expected.erase(std::find(expected.begin(), expected.end(), parent));
        expected.insert(at, below.rbegin(), below.rend());
        const std::optional<WalkOrderQueue::Place> place = queue.remove(parent);
        ASSERT_TRUE(place);
        queue.add(*place, below);
    }
    EXPECT_EQ(takeAll(queue), expected);
}

} // namespace
