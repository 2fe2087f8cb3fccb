#include "window/ListFile.h"
#include "FileSizeLimit.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(ListFileTest, AWriteThatFailsPartWayThroughALongListGivesTheWritesOwnReason)
{
    // The reason given was "Writing canceled by application", which cancelling the write had set.
    testing_support::TempTree tree;
    tree.file("found.txt");
    std::ofstream(tree.path("found.txt")) << "kept\n";
    std::optional<QString> failure;
    {
        const testing_support::FileSizeLimit fullDisk(4096);
        ASSERT_TRUE(fullDisk.set());
        // Enough entries that the list is written in several pieces, the first failing.
        std::string entry(200, 'x');
        failure = writeListFile(QString::fromStdString(tree.path("found.txt")), 50'000,
                                [&](std::size_t) { return entry; });
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("File too large"))) << failure->toStdString();
    std::ifstream kept(tree.path("found.txt"));
    std::ostringstream contents;
    contents << kept.rdbuf();
    EXPECT_EQ(contents.str(), "kept\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no partial file is left";
}

// What took the target's place while the list was written was replaced, though the save was refused on it.
TEST(ListFileTest, ANamedPipePutInTheTargetsPlaceDuringTheWriteIsLeftAsItIs)
{
    testing_support::TempTree tree;
    tree.file("found.txt");
    const std::string target = tree.path("found.txt");
    const std::optional<QString> failure =
        writeListFile(QString::fromStdString(target), 2, [&](std::size_t i) {
            if (i == 1) {
                std::filesystem::remove(target);
                tree.fifo("found.txt");
            }
            return std::string("entry");
        });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->toStdString(), target + " is a named pipe, not a file.");
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(target)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no partial file is left";
}

} // namespace
