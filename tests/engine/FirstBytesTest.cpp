/*
 * Checks which paths readFirstBytes will read and which errno it gives for the rest. Each test
 * builds a temporary tree, then reads through firstBytesOf, which puts a time limit on the call so
 * that a blocked open fails the test instead of hanging it. Expected results pair an errno, 0 for
 * success, with the bytes read.
 */
#include "engine/FirstBytes.h"
#include "TempTree.h"
#include "engine/WithinLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::TempTree;

constexpr std::size_t most = 4096;

void write(const std::string& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

// What reading a path's first bytes gives: its errno and bytes, or nothing when it did not return in
// a few seconds (an open that waits for a pipe's writer, say).
std::optional<std::pair<int, std::string>> firstBytesOf(const std::string& path)
{
    // The path is captured by copy, as a read that is given up on may still be using it after this
    // function returns.
    return engine::resultWithin<std::pair<int, std::string>>(std::chrono::seconds(5), [path] {
        // Starts non-empty so that a failed read which leaves the old contents in place does not
        // match the empty string expected.
        std::string bytes = "left over";
        const int outcome = engine::readFirstBytes(path, most, bytes);
        return std::make_pair(outcome, bytes);
    });
}

TEST(FirstBytesTest, OnlyARegularFilesFirstBytesAreReadAndNothingElseIsOpened)
{
    TempTree tree;
    tree.file("Work/notes").file("Work/empty").folder("Work/Folder").fifo("Work/pipe").folder("Real");
    write(tree.path("Work/notes"), "plain text\n");
    // Longer than the limit: only the 4096 letters may come back, none of the text after them.
    write(tree.path("Work/long"), std::string(most, 'a') + "past what is read");
    write(tree.path("Real/inside"), "inside a folder reached through a link\n");
    // A relative target is resolved from the link's own folder, so "notes" here means Work/notes.
    tree.link("notes", "Work/to-notes").link("pipe", "Work/to-pipe").link("missing", "Work/dangling");
    tree.link(tree.path("Real"), "Work/ToReal").link("/dev/null", "Work/to-device");
    struct Case {
        const char* relative;
        int outcome;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"Work/notes", 0, "plain text\n"},
        {"Work/long", 0, std::string(most, 'a')},
        {"Work/empty", 0, ""},
        {"Work/to-notes", 0, "plain text\n"},
        {"Work/pipe", EINVAL, ""},
        {"Work/to-pipe", EINVAL, ""},
        {"Work/to-device", EINVAL, ""},
        {"Work/Folder", EINVAL, ""},
        {"Work/dangling", ENOENT, ""},
        {"Work/gone", ENOENT, ""},
        // A folder on the way that is a link is never followed, as the walk never follows one (ELOOP,
        // or ENOTDIR where the kernel opens folders one step at a time).
        {"Work/ToReal/inside", ELOOP, ""},
    };
    for (const Case& row : cases) {
        const std::optional<std::pair<int, std::string>> got = firstBytesOf(tree.path(row.relative));
        ASSERT_TRUE(got) << row.relative << " was waited on";
        EXPECT_TRUE(got->first == row.outcome || (row.outcome == ELOOP && got->first == ENOTDIR))
            << row.relative << ": " << got->first;
        EXPECT_EQ(got->second, row.bytes) << row.relative;
    }
    // The explicit length 6 keeps the null byte and "tes" in the name; without it the string would
    // end at "no".
    for (const std::string& path : {std::string("relative/notes"), std::string(), tree.path("Work/"),
                                    tree.path("Work/.."), tree.path("Work/") + std::string("no\0tes", 6)}) {
        // An empty optional equals no pair, so a read that timed out fails here too.
        EXPECT_EQ(firstBytesOf(path), std::make_pair(EINVAL, std::string())) << path;
    }
}

TEST(FirstBytesTest, ALinkThatAnotherUserMayHavePlantedInASharedFolderIsNotFollowed)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "a link of another user's can be made only as root";
    }
    TempTree tree;
    tree.file("Private/secret").folder("Shared");
    write(tree.path("Private/secret"), "secret\n");
    ASSERT_EQ(chmod(tree.path("Shared").c_str(), 01777), 0);
    tree.link(tree.path("Private/secret"), "Shared/planted").link(tree.path("Private/secret"), "Shared/own");
    // lchown changes the link itself, where chown would follow it and give away the secret file
    // instead.
    ASSERT_EQ(lchown(tree.path("Shared/planted").c_str(), 65534, 65534), 0);
    // This link is root's and lies outside the shared folder, so only the second link in the chain
    // can cause the refusal.
    tree.link(tree.path("Shared/planted"), "Private/through");
    EXPECT_EQ(firstBytesOf(tree.path("Shared/planted")), std::make_pair(EACCES, std::string()));
    EXPECT_EQ(firstBytesOf(tree.path("Private/through")), std::make_pair(EACCES, std::string()))
        << "a link of the user's own leading to the planted one";
    // Same folder and target as the planted link, but owned by the caller: the owner makes the
    // difference.
    EXPECT_EQ(firstBytesOf(tree.path("Shared/own")), std::make_pair(0, std::string("secret\n")));
}

} // namespace
