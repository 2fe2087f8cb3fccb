#include "window/CommandLine.h"
#include "RecordingTest.h"
#include "TempTree.h"
#include "window/SystemForm.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(CommandLineTest, TheStartFolderIsTheFolderGivenMadeAbsoluteByteForByte)
{
    const std::string current = "/home/u";
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> startFolder;
    } cases[] = {
        {{"vastro"}, "/home/u"},
        {{"vastro", "/srv/data"}, "/srv/data"},
        {{"vastro", "/srv/data/"}, "/srv/data"},
        {{"vastro", "/"}, "/"},
        {{"vastro", "docs"}, "/home/u/docs"},
        {{"vastro", "./docs/../notes//"}, "/home/u/notes"},
        {{"vastro", ".."}, "/home"},
        {{"vastro", std::string("caf\xe9")}, std::string("/home/u/caf\xe9")},
        {{"vastro", "--", "-odd"}, "/home/u/-odd"},
        {{"vastro", "-"}, "/home/u/-"},
        {{"vastro", "a", "b"}, std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(CommandLine::startFolder(row.arguments, current), row.startFolder)
            << "arguments: " << testing::PrintToString(row.arguments);
    }
}

// Folders are opened without following links, so a start folder reached through one would not open.
TEST(CommandLineTest, AStartFolderGivenThroughALinkIsTakenByItsRealPath)
{
    testing_support::TempTree tree;
    tree.folder("Real/Inner").link(tree.path("Real"), "Shortcut");
    EXPECT_EQ(CommandLine::startFolder({"vastro", "Shortcut/Inner"}, tree.path()), tree.path("Real/Inner"));
    EXPECT_EQ(CommandLine::startFolder({"vastro", "Shortcut/gone"}, tree.path()), tree.path("Real/gone"));
}

TEST(CommandLineTest, HelpTheVersionAndUnknownOptionsAreAnsweredWithoutTheWindow)
{
    const struct {
        std::vector<std::string> arguments;
        bool onlyText;
    } cases[] = {
        {{"vastro", "--help"}, true},
        {{"vastro", "-h"}, true},
        {{"vastro", "--version"}, true},
        {{"vastro", "-v"}, true},
        {{"vastro", "/srv", "-v"}, true},
        {{"vastro"}, false},
        {{"vastro", "/srv"}, false},
        {{"vastro", "--", "-v"}, false},
        {{"vastro", "--bogus"}, true},
        {{"vastro", "-platform", "offscreen", "/srv"}, false},
        {{"vastro", "-style", "x", "-v"}, false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(CommandLine::asksOnlyForText(row.arguments), row.onlyText)
            << "arguments: " << testing::PrintToString(row.arguments);
    }
}

class StartFolderTest : public testing_support::RecordingTest {};

// A folder given on the command line that is missing gets what an unreadable current folder gets.
TEST_F(StartFolderTest, AMissingStartFolderOpensItsNearestAncestorSilently)
{
    testing_support::TempTree tree;
    tree.folder("Work/Maps");
    SystemForm window(tree.path("Work/Maps/gone/deeper"));
    ASSERT_TRUE(window.showAndOpenStartFolder());
    EXPECT_EQ(window.form().dirList.path(), tree.path("Work/Maps"));
    EXPECT_EQ(window.form().fillist.path(), tree.path("Work/Maps"));
}

} // namespace
