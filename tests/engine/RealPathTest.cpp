/*
 * Checks a path resolver that makes its file system calls through a function the caller hands in.
 * One test runs those calls for real and compares each result with what the C library resolves.
 * The other answers in their place, recording the folder each call is made on and failing those on
 * one folder.
 */
#include "engine/RealPath.h"
#include "TempTree.h"
#include "engine/FolderCalls.h"
#include "engine/PosixFolderReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testing_support::TempTree;

// The path the C library resolves, or path itself where it cannot.
std::string libraryRealPath(const std::string& path)
{
    std::array<char, PATH_MAX> buffer{};
    // Loops, dangling links and missing names make realpath return null, so the expected value for
    // them is the path as given.
    return realpath(path.c_str(), buffer.data()) != nullptr ? std::string(buffer.data()) : path;
}

TEST(RealPathTest, LookUpsOneNameAtATimeResolveAsTheLibraryDoes)
{
    TempTree tree;
    tree.folder("a/b").file("a/file");
    tree.link("a", "relative").link(tree.path("a"), "absolute").link("relative", "twice");
    tree.link("loop2", "loop1").link("loop1", "loop2").link("nowhere", "dangling");
    // A link's target is read from the folder holding it, so this one climbs out of the tree and
    // comes back in by the tree's own name.
    tree.link("../" + tree.path().substr(tree.path().rfind('/') + 1) + "/a/b", "up");
    engine::PosixFolderReader reader;
    engine::FolderCalls calls(reader);
    const engine::FileSystemCall call = [&calls](const std::string& path, std::function<int()> task) {
        return calls.run(path, std::move(task));
    };
    // "up/.." must give "a", since ".." applies after the link is followed to "a/b"; cutting the
    // text would give the tree's root.
    for (const char* relative :
         {"a/b", "a/./b/../b", "relative/b", "absolute/b/..", "twice/file", "up", "up/..", "loop1", "loop1/x",
          "dangling", "missing/x", "a/file", "a/file/..", "a/file/x", "relative/../relative"}) {
        const std::string path = tree.path(relative);
        EXPECT_EQ(engine::realPathByLookUps(path, {}, call), libraryRealPath(path)) << relative;
    }
}

// A source that led through links into a share that did not answer held the window's thread for good.
TEST(RealPathTest, EachLookUpIsMadeOnTheFolderItLooksInOrTheMountItReachesAndOneUnansweredGivesNothing)
{
    TempTree tree;
    tree.folder("share/x/y").link(tree.path("share/x"), "to-share").file("shared");
    const std::vector<std::string> mountPoints = {tree.path("share")};
    std::vector<std::string> asked;
    const std::string silent = tree.path("share/x");
    const engine::FileSystemCall silentFolder = [&](const std::string& path,
                                                    const std::function<int()>& task) {
        asked.push_back(path);
        // The task is not run for the silent folder; the error code alone stands for its result.
        return path == silent ? ETIMEDOUT : task();
    };
    EXPECT_EQ(engine::realPathByLookUps(tree.path("to-share/y"), mountPoints, silentFolder), std::nullopt);
    const std::vector<std::string> last(asked.end() - 3, asked.end());
    // The mount point is asked about on itself, "x" is then looked up in it, and "y" in "share/x",
    // where the walk ends.
    EXPECT_EQ(last, (std::vector<std::string>{tree.path("share"), tree.path("share"), silent}));
    EXPECT_EQ(engine::realPathByLookUps(tree.path("shared"), mountPoints, silentFolder), tree.path("shared"));
    // "shared" only begins like the mount point "share", so it is looked up in the tree's root.
    EXPECT_EQ(asked.back(), tree.path());
}

} // namespace
