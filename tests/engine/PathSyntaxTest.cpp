/*
 * Checks how paths are brought to one spelling, recognised as one step from another path, joined,
 * split and compared. Most tests walk a table of rows, and the tests create no folders, so the
 * expected values rest on the text of the paths alone. The step check is tied to normalizing: a
 * path it accepts must come out of normalizePath unchanged, which is what lets a caller leave the
 * normalizing out.
 */
#include "engine/PathSyntax.h"

#include "engine/PathHash.h"

#include <gtest/gtest.h>

namespace {

TEST(PathSyntaxTest, EveryFolderHasOneSpellingAndOnlyTheRootEndsWithASlash)
{
    // ".." at the root stays at the root, while "..docs" and "..." are ordinary names that must
    // survive. An empty path gives the base itself.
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
        EXPECT_EQ(engine::normalizePath(row.path, row.base), row.normal);
    }
}

TEST(PathSyntaxTest, AStepDownOrUpFromANormalPathIsKnownNormalWithoutNormalizing)
{
    // A step down is one level only, but a step up may reach any ancestor, as "/" from "/home/ann"
    // does. False does not mean the path is not normal: "/home/ann/docs/old" is normal yet two
    // levels down, and the folder itself is no step either.
    const struct {
        const char* path;
        const char* from;
        bool step;
    } cases[] = {
        {"/home/ann/docs", "/home/ann", true},
        {"/home", "/home/ann", true},
        {"/", "/home/ann", true},
        {"/etc", "/", true},
        {"/home/ann/.", "/home/ann", false},
        {"/home/ann/..", "/home/ann", false},
        {"/home/ann//docs", "/home/ann", false},
        {"/home/ann/docs/", "/home/ann", false},
        {"/home/ann/docs/old", "/home/ann", false},
        {"/home/", "/home/ann", false},
        {"/home/an", "/home/ann", false},
        {"/home/annex", "/home/ann", false},
        {"/home/ann", "/home/ann", false},
        {"docs", "/home/ann", false},
        {"", "/home/ann", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.path) + " from " + row.from);
        EXPECT_EQ(engine::isNormalStepFrom(row.path, row.from), row.step);
        // Checked for accepted paths only, since some refused ones are normal too.
        if (row.step) {
            EXPECT_EQ(engine::normalizePath(row.path, row.from), row.path);
        }
    }
}

// Bytes a caller knows to be shared are not compared again, but everything after them is: a sibling
// of the same length, a name that only starts like the folder's, or a jump elsewhere is no step.
TEST(PathSyntaxTest, AStepToldWhatItSharesComparesTheRest)
{
    // sameStart counts the leading bytes the caller vouches for. It may be less than what is
    // really shared: with 6, only "/home/" of "/home/ann/docs" is vouched for and "ann" is still
    // to be compared. No row claims more than the two paths share.
    const struct {
        const char* path;
        const char* from;
        std::size_t sameStart;
        bool step;
    } cases[] = {
        {"/home/ann/docs", "/home/ann", 9, true},  {"/home/ann/docs", "/home/ann", 6, true},
        {"/home", "/home/ann", 5, true},           {"/home/bob", "/home/ann", 6, false},
        {"/home/bob/docs", "/home/ann", 6, false}, {"/home/annex/docs", "/home/ann", 6, false},
        {"/home/ann/..", "/home/ann", 9, false},   {"/home/ann/a/b", "/home/ann", 9, false},
        {"/hom", "/home/ann", 4, false},           {"/etc", "/home/ann", 1, false},
        {"/etc/ann/docs", "/home/ann", 1, false},  {"/", "/home/ann", 1, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.path) + " from " + row.from + " sharing " +
                     std::to_string(row.sameStart));
        EXPECT_EQ(engine::isNormalStepFrom(row.path, row.from, row.sameStart), row.step);
        // The count only saves work, so leaving it out must give the same answer.
        EXPECT_EQ(engine::isNormalStepFrom(row.path, row.from), row.step);
    }
}

TEST(PathSyntaxTest, ChildrenOfTheRootHaveOneSlash)
{
    // The root already ends with a slash, so joining must not add a second one there.
    EXPECT_EQ(engine::childPath("/", "etc"), "/etc");
    EXPECT_EQ(engine::childPath("/home", "ann"), "/home/ann");
}

TEST(PathSyntaxTest, AncestorsRunFromTheRootDown)
{
    // The root is its own only entry, listed once with no empty path before it.
    EXPECT_EQ(engine::pathAndAncestors("/"), std::vector<std::string>{"/"});
    EXPECT_EQ(engine::pathAndAncestors("/home/ann"), (std::vector<std::string>{"/", "/home", "/home/ann"}));
    EXPECT_EQ(engine::lastComponent("/home/ann"), "ann");
    EXPECT_EQ(engine::lastComponent("/"), "/");
}

TEST(PathSyntaxTest, WithinMeansTheFolderOrBelowIt)
{
    // A shared beginning is not enough: in "/homes" the byte after "/home" is "s", not a slash.
    // The root needs no further slash, as it is one itself.
    EXPECT_TRUE(engine::isWithin("/home/ann", "/home"));
    EXPECT_TRUE(engine::isWithin("/home", "/home"));
    EXPECT_FALSE(engine::isWithin("/homes", "/home"));
    EXPECT_TRUE(engine::isWithin("/homes", "/"));
}

// The tables of folders by path compare the ends of long paths first and skip comparing a key with
// its own bytes: paths that differ anywhere must still be told apart.
TEST(PathSyntaxTest, PathsCompareEqualExactlyWhenEveryByteIsTheSame)
{
    // Three times bytesHashed keeps the two altered bytes, the second and the last, farther apart
    // than that many bytes, so no single run of that length covers both.
    const std::string deep = "/" + std::string(3 * engine::PathHash::bytesHashed, 'd');
    std::string startDiffers = deep;
    startDiffers[1] = 'e';
    std::string endDiffers = deep;
    endDiffers.back() = 'e';
    // The same bytes in another buffer, so that equality has to be found by comparing and not by
    // the address.
    const std::string copy = "/" + std::string(deep.size() - 1, 'd');
    // The views point into the strings above, which must outlive the table. The shortened rows cut
    // a view, because substr on a std::string would return a temporary and leave the view
    // dangling.
    const struct {
        std::string_view one;
        std::string_view other;
        bool equal;
    } cases[] = {
        {deep, deep, true},
        {deep, copy, true},
        {deep, startDiffers, false},
        {deep, endDiffers, false},
        {deep, std::string_view(deep).substr(0, deep.size() - 1), false},
        {std::string_view(deep).substr(0, 4), std::string_view(copy).substr(0, 4), true},
        {"/a/b", "/a/c", false},
        {"", "", true},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(engine::PathEqual{}(row.one, row.other), row.equal)
            << row.one.size() << " " << row.other.size();
    }
}

} // namespace
