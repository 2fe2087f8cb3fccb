#include "engine/WalkOrderQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using engine::FolderPath;
using engine::WalkOrderQueue;

// The folders of a test, each path made once, below its parent's where that was made first, as
// whoever reads a folder makes its subfolders.
class Folders {
public:
    const FolderPath::Shared& operator()(const std::string& path)
    {
        FolderPath::Shared& folder = m_made[path];
        if (!folder) {
            const std::string parent = path.substr(0, path.rfind('/'));
            const auto made = m_made.find(parent);
            folder = made != m_made.end() && made->second
                         ? FolderPath::below(made->second, path.substr(parent.size() + 1))
                         : FolderPath::at(path);
        }
        return folder;
    }
    std::vector<FolderPath::Shared> all(const std::vector<std::string>& paths)
    {
        std::vector<FolderPath::Shared> folders;
        folders.reserve(paths.size());
        for (const std::string& path : paths) {
            folders.push_back((*this)(path));
        }
        return folders;
    }

private:
    std::map<std::string, FolderPath::Shared> m_made;
};

void join(WalkOrderQueue& queue, std::optional<WalkOrderQueue::Place> place,
          const std::vector<FolderPath::Shared>& subfolders)
{
    WalkOrderQueue::Found found;
    found.add(place, subfolders);
    queue.join(found);
    EXPECT_EQ(found.size(), 0U);
}

std::vector<std::string> takeAll(WalkOrderQueue& queue)
{
    std::vector<std::string> taken;
    while (!queue.empty()) {
        taken.push_back(queue.takeFirst().folder->text());
    }
    return taken;
}

TEST(WalkOrderQueueTest, FoldersComeOutInTheOrderADepthFirstWalkFromTheLastSubfolderEntersThem)
{
    Folders folders;
    WalkOrderQueue queue;
    join(queue, std::nullopt, folders.all({"/t/a", "/t/b", "/t/c"}));
    // c is entered first; what is found below it comes before b, however late it is added.
    const WalkOrderQueue::Waiting first = queue.takeFirst();
    EXPECT_EQ(first.folder->text(), "/t/c");
    join(queue, first.place, folders.all({"/t/c/1", "/t/c/2"}));
    const WalkOrderQueue::Waiting second = queue.takeFirst();
    EXPECT_EQ(second.folder->text(), "/t/c/2");
    join(queue, second.place, folders.all({"/t/c/2/deep"}));
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"/t/c/2/deep", "/t/c/1", "/t/b", "/t/a"}));
}

TEST(WalkOrderQueueTest, FoldersReadSideBySideHaveWhatIsBelowThemComeInTheirOwnPlaces)
{
    Folders folders;
    WalkOrderQueue queue;
    join(queue, std::nullopt, folders.all({"/t/a", "/t/b", "/t/c", "/t/d"}));
    const WalkOrderQueue::Waiting d = queue.takeFirst();
    const WalkOrderQueue::Waiting c = queue.takeFirst();
    const WalkOrderQueue::Waiting b = queue.takeFirst();
    // Read last, c is published first; d found nothing, and b could not be read.
    join(queue, c.place, folders.all({"/t/c/x"}));
    join(queue, d.place, {});
    queue.giveUp(b.place);
    join(queue, std::nullopt, folders.all({"/t/z"}));
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"/t/c/x", "/t/a", "/t/z"}));
}

TEST(WalkOrderQueueTest, AFolderTheWalkReachedFirstLeavesTheQueueAndGivesItsPlaceForWhatIsBelowIt)
{
    Folders folders;
    WalkOrderQueue queue;
    join(queue, std::nullopt, folders.all({"/t/a", "/t/b"}));
    const std::optional<WalkOrderQueue::Place> placeOfB = queue.remove(folders("/t/b").get());
    ASSERT_TRUE(placeOfB);
    EXPECT_FALSE(queue.contains(folders("/t/b").get()));
    EXPECT_FALSE(queue.remove(folders("/t/b").get()));
    EXPECT_FALSE(queue.remove(folders("/t/never").get()));
    // The same path made anew is another folder, one the queue never held.
    EXPECT_FALSE(queue.remove(FolderPath::at("/t/a").get()));
    EXPECT_EQ(queue.size(), 1U);
    join(queue, *placeOfB, folders.all({"/t/b/x"}));
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"/t/b/x", "/t/a"}));
    // A folder taken off the queue is no longer found in it.
    EXPECT_FALSE(queue.remove(folders("/t/a").get()));

    join(queue, std::nullopt, folders.all({"/t/c"}));
    WalkOrderQueue ended;
    ended.swap(queue);
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.remove(folders("/t/c").get()));
    EXPECT_EQ(takeAll(ended), (std::vector<std::string>{"/t/c"}));
}

TEST(WalkOrderQueueTest, FoldersWithThousandsOfSiblingsComeOutInWalkOrder)
{
    // Ranks in the thousands and the tens of thousands, at two levels.
    Folders folders;
    WalkOrderQueue queue;
    constexpr int siblings = 20000;
    std::vector<std::string> top;
    top.reserve(siblings);
    for (int i = 0; i < siblings; ++i) {
        top.push_back("/t/" + std::to_string(i));
    }
    join(queue, std::nullopt, folders.all(top));
    std::vector<std::string> expected(top.rbegin(), top.rend());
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
        const std::optional<WalkOrderQueue::Place> place = queue.remove(folders(parent).get());
        ASSERT_TRUE(place);
        join(queue, *place, folders.all(below));
    }
    EXPECT_EQ(takeAll(queue), expected);
}

} // namespace
