#include "engine/FolderPath.h"
#include "engine/EngineThread.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using engine::FolderPath;

TEST(FolderPathTest, AFolderBelowAnotherSpellsAndMatchesItsWholePath)
{
    const FolderPath::Shared root = FolderPath::at("/");
    const FolderPath::Shared home = FolderPath::below(root, "home");
    const FolderPath::Shared ann = FolderPath::below(home, "ann");
    const FolderPath::Shared start = FolderPath::at("/srv/data");
    const FolderPath::Shared below = FolderPath::below(FolderPath::below(start, "a b"), "\xff.x");
    const struct {
        const FolderPath::Shared& folder;
        std::string path;
    } cases[] = {{root, "/"},
                 {home, "/home"},
                 {ann, "/home/ann"},
                 {start, "/srv/data"},
                 {below, "/srv/data/a b/\xff.x"}};
    for (const auto& [folder, path] : cases) {
        EXPECT_EQ(folder->text(), path);
        EXPECT_EQ(folder->length(), path.size()) << path;
        EXPECT_TRUE(folder->is(path)) << path;
    }
    // Alike in length, each differs in one byte: a name, or where a "/" goes.
    for (const char* other : {"/home/anm", "/homeXann", "/home/ann/", "/hom/eann", "/home/an", "home/ann/"}) {
        EXPECT_FALSE(ann->is(other)) << other;
    }
    EXPECT_FALSE(below->is("/srv/data/a/b/\xff.x"));
    EXPECT_FALSE(root->is(""));
}

// Letting go of the last owner of a chain of folders went one destructor call deeper for each of
// them, and overflowed an engine thread's stack well before 100,000 levels.
TEST(FolderPathTest, AChainOfFoldersFarDeeperThanAStackHoldsGoesAtOnce)
{
    FolderPath::Shared deepest = FolderPath::at("/chain");
    constexpr int levels = 100000;
    for (int level = 0; level < levels; ++level) {
        deepest = FolderPath::below(std::move(deepest), "dddddddddddddddddddd");
    }
    EXPECT_EQ(deepest->length(), std::string("/chain").size() + std::size_t{levels} * 21);
    engine::EngineThread("test", [last = std::move(deepest)]() mutable { last.reset(); }).join();
    EXPECT_FALSE(deepest);
}

} // namespace
