/*
 * Checks the path functions that work on text alone: bringing a path to its one normal spelling,
 * joining a child, splitting into ancestors, and testing whether one folder lies within another.
 */
#include "fslists/PathSyntax.h"

#include <gtest/gtest.h>

namespace {

TEST(PathSyntaxTest, EveryFolderHasOneSpellingAndOnlyTheRootEndsWithASlash)
{
    // Only whole components "." and ".." are special, so "..docs" and "..." stay names. Going up
    // from the root stays there, and a relative or empty path starts from base.
    const struct {
        const char* path;
        const char* base;
        const char* normal;
    } cases[] = {
        {"/", "/", "/"},
        {"//", "/", "/"},
        {"/home/", "/", "/home"},
        {"/home//ann/./docs/", "/", "/home/ann/docs"},
        {"/home/ann/..", "/", "/home"},
        {"/..", "/", "/"},
        {"/home/ann", "/", "/home/ann"},
        {"/home/.ann/..docs/...", "/", "/home/.ann/..docs/..."},
        {"/home/ann/.", "/", "/home/ann"},
        {"/home/./ann", "/", "/home/ann"},
        {"/home/ann/../bob", "/", "/home/bob"},
        {"/home//ann", "/", "/home/ann"},
        {"docs", "/home/ann", "/home/ann/docs"},
        {"..", "/home/ann", "/home"},
        {"", "/home/ann", "/home/ann"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.path) + " from " + row.base);
        EXPECT_EQ(fslists::normalizePath(row.path, row.base), row.normal);
    }
}

TEST(PathSyntaxTest, ChildrenOfTheRootHaveOneSlash)
{
    EXPECT_EQ(fslists::childPath("/", "etc"), "/etc");
    EXPECT_EQ(fslists::childPath("/home", "ann"), "/home/ann");
}

TEST(PathSyntaxTest, AncestorsRunFromTheRootDown)
{
    EXPECT_EQ(fslists::pathAndAncestors("/"), std::vector<std::string>{"/"});
    EXPECT_EQ(fslists::pathAndAncestors("/home/ann"), (std::vector<std::string>{"/", "/home", "/home/ann"}));
    EXPECT_EQ(fslists::lastComponent("/home/ann"), "ann");
    EXPECT_EQ(fslists::lastComponent("/"), "/");
}

TEST(PathSyntaxTest, WithinMeansTheFolderOrBelowIt)
{
    EXPECT_TRUE(fslists::isWithin("/home/ann", "/home"));
    EXPECT_TRUE(fslists::isWithin("/home", "/home"));
    // "/homes" begins with the text "/home", but the match has to end at a slash or at the end of
    // the path.
    EXPECT_FALSE(fslists::isWithin("/homes", "/home"));
    // The root already ends with a slash, so looking for one more after it would miss its
    // children.
    EXPECT_TRUE(fslists::isWithin("/homes", "/"));
}

} // namespace
