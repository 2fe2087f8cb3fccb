/*
 * Checks a queue of folders that gives them back in depth-first order, the last subfolder first,
 * whatever the order they were added in. Each waiting folder has a place, which the caller passes
 * on when adding what was found below it. Folders can also be taken out by path, so order and path
 * lookup must stay in step.
 */
#include "fslists/WalkOrderQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fslists::WalkOrderQueue;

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
    // The empty place stands above the top folders, so these are ordered among themselves only.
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
    // x takes its turn from b's place, ahead of a, although b itself has already left the queue.
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"/t/b/x", "/t/a"}));
    // A folder taken off the queue is no longer found in it.
    EXPECT_FALSE(queue.remove("/t/a"));

    std::vector<std::string> again = {"/t/c"};
    queue.add({}, again);
    // Clearing has to empty the lookup by path too, or the remove() below would still find "/t/c".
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
    // A place holds one position for each level, counted from the last folder: y is last below b,
    // and b is last at the top, hence {0, 0}.
    EXPECT_EQ(*placeOfY, (WalkOrderQueue::Place{0, 0}));
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"/t/b", "/t/b/x", "/t/a"}));
}

} // namespace
