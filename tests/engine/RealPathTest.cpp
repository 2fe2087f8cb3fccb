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
    return realpath(path.c_str(), buffer.data()) != nullptr ? std::string(buffer.data()) : path;
}

TEST(RealPathTest, LookUpsOneNameAtATimeResolveAsTheLibraryDoes)
{
    TempTree tree;
    tree.folder("a/b").file("a/file");
    tree.link("a", "relative").link(tree.path("a"), "absolute").link("relative", "twice");
    tree.link("loop2", "loop1").link("loop1", "loop2").link("nowhere", "dangling");
    tree.link("../" + tree.path().substr(tree.path().rfind('/') + 1) + "/a/b", "up");
    engine::PosixFolderReader reader;
    engine::FolderCalls calls(reader);
    const engine::FileSystemCall call = [&calls](const std::string& path, std::function<int()> task) {
        return calls.run(path, std::move(task));
    };
    for (const char* relative :
         {"a/b", "a/./b/../b", "relative/b", "absolute/b/..", "twice/file", "up", "up/..", "loop1", "loop1/x",
          "dangling", "missing/x", "a/file", "a/file/..", "a/file/x", "relative/../relative"}) {
        const std::string path = tree.path(relative);
        EXPECT_EQ(engine::realPathByLookUps(path, {}, call), libraryRealPath(path)) << relative;
    }
}

// A source that led through links into a share that did not answer held the window's thread for good.
TEST(RealPathTest, ALookUpIsMadeOnTheMountThatHoldsItsNameAndOneUnansweredGivesNothing)
{
    TempTree tree;
    tree.folder("share/x").link(tree.path("share"), "to-share").file("shared");
    const std::vector<std::string> mountPoints = {tree.path("share")};
    std::vector<std::string> asked;
    const engine::FileSystemCall silentShare = [&](const std::string& path,
                                                   const std::function<int()>& task) {
        asked.push_back(path);
        return path == tree.path("share") ? ETIMEDOUT : task();
    };
    EXPECT_EQ(engine::realPathByLookUps(tree.path("to-share/x"), mountPoints, silentShare), std::nullopt);
    EXPECT_EQ(asked.back(), tree.path("share"));
    asked.clear();
    EXPECT_EQ(engine::realPathByLookUps(tree.path("shared"), mountPoints, silentShare), tree.path("shared"));
    EXPECT_EQ(asked, std::vector<std::string>(asked.size(), "/"));
}

} // namespace
