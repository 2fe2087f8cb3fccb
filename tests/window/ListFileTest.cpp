#include "window/ListFile.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace {

TEST(ListFileTest, AWriteThatFailsPartWayThroughALongListGivesTheWritesOwnReason)
{
    // The reason given was "Writing canceled by application", which cancelling the write had set.
    testing_support::TempTree tree;
    tree.file("found.txt");
    std::ofstream(tree.path("found.txt")) << "kept\n";
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = before;
    // The size limit stands in for a full disk: writes past it fail as they would there.
    tight.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // Enough entries that the list is written in several pieces, the first failing.
    std::string entry(200, 'x');
    const std::optional<QString> failure = writeListFile(QString::fromStdString(tree.path("found.txt")),
                                                         50'000, [&](std::size_t) { return entry; });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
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

} // namespace
