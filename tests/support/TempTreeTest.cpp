/*
 * Checks that a tree deeper than a full path can express is made completely, and that the
 * destructor removes it.
 */
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using testing_support::TempTree;

TEST(TempTreeTest, AChainPastPathMaxIsMadeFolderByFolderAndGoesWithTheTree)
{
    // Each level adds 201 bytes, a slash and 200 letters, so 30 levels give 6030 bytes, past the
    // 4096 of PATH_MAX on Linux, while each single name stays within the usual limit of 255.
    constexpr int depth = 30;
    const std::string name(200, 'd');
    std::string root;
    {
        TempTree tree;
        root = tree.path();
        const std::string bottom = tree.chain("deep", name, depth, "bottom.txt");
        EXPECT_GT(bottom.size(), std::size_t{PATH_MAX});
        std::string expected = tree.path("deep");
        for (int level = 0; level < depth; ++level) {
            expected += "/" + name;
        }
        EXPECT_EQ(bottom, expected);

        // Down by descriptor, as no call can take the whole path.
        int folder = open(tree.path("deep").c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < depth && folder >= 0; ++level) {
            const int below = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            close(folder);
            folder = below;
        }
        ASSERT_GE(folder, 0);
        EXPECT_EQ(faccessat(folder, "bottom.txt", F_OK, 0), 0);
        // Nothing lies below the last level, so the chain has exactly depth folders.
        EXPECT_EQ(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY), -1);
        EXPECT_EQ(errno, ENOENT);
        close(folder);
    }
    // The tree went out of scope above, so its destructor has run by now.
    EXPECT_NE(access(root.c_str(), F_OK), 0);
}

} // namespace
