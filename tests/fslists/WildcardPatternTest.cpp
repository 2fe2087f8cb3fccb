#include "fslists/WildcardPattern.h"
#include "EscapedBytes.h"
#include "ThreadExitDestructors.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

namespace {

struct Row {
    std::string_view pattern;
    std::string_view name;
    bool expected;
};

// Shows the failing row with its bytes escaped, since some rows hold bytes that are not UTF-8.
std::string describe(const Row& row)
{
    return "pattern \"" + testing_support::escapedBytes(row.pattern) + "\" name \"" +
           testing_support::escapedBytes(row.name) + "\" expected " + (row.expected ? "match" : "no match");
}

template <std::size_t N> void expectRows(const Row (&rows)[N])
{
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row));
        EXPECT_EQ(fslists::WildcardPattern(row.pattern).matches(row.name), row.expected);
    }
}

TEST(WildcardPatternTest, StarsAndQuestionMarksAreTheOnlyWildcards)
{
    const Row rows[] = {
        {"*.c", "main.c", true},
        {"*.c", "x.cc", false},
        {"*.c", "c", false},
        {"*", "archive.tar.gz", true},
        {"*", ".hidden", true},
        {"??", "a", false},
        {"??", "ab", true},
        {"??", "abc", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"note*", "note", true},
        {"note*", "notes.txt", true},
        {"note*", "anote", false},
        {"*note", "my note", true},
        {"[a].txt", "[a].txt", true},
        {"[a].txt", "a.txt", false},
        {"a\\b", "a\\b", true},
        {"a\\b", "ab", false},
        {"a+b(1)^$.txt", "a+b(1)^$.txt", true},
        {"a+b(1)^$.txt", "aab(1).txt", false},
    };
    expectRows(rows);
}

TEST(WildcardPatternTest, StarsGiveBackCharactersWhenTheRestFailsToMatch)
{
    const Row rows[] = {
        {"*a*b*c", "xaybzc", true},
        {"*a*b*c", "abcabc", true},
        {"*a*b*c", "cba", false},
        {"*a*b*c", "aabbcx", false},
        {"*ab*ab", "abxabab", true},
        {"a*a", "aaaa", true},
        {"a*a", "a", false},
        // What follows a star may not reuse characters matched before it.
        {"ab*ba", "aba", false},
        {"ab*ba", "abba", true},
        {"*?*?", "x", false},
        {"*?*?", "xy", true},
        {"*.tar.gz", "a.tar.tar.gz", true},
        {"*.tar.gz", "a.tar.gz.bak", false},
    };
    expectRows(rows);
}

TEST(WildcardPatternTest, ManyStarsAgainstALongNameFinishQuickly)
{
    // Backtracking by recursion would try every way of sharing the name among the stars and never
    // finish here.
    const std::string name(400, 'a');
    const fslists::WildcardPattern pattern("*a*a*a*a*a*a*a*a*a*a*a*a*b");
    EXPECT_FALSE(pattern.matches(name));
    EXPECT_TRUE(pattern.matches(name + "b"));
}

TEST(WildcardPatternTest, LettersCompareWithoutCaseInEveryScript)
{
    const Row rows[] = {
        {"*.TXT", "note.txt", true},
        {"readme", "README", true},
        {"résumé.*", "RÉSUMÉ.pdf", true},
        {"ÄRGER.TXT", "ärger.txt", true},
        {"*σ", "ΟΔΟΣ", true},
        {"*.K", "kelvin.k", true},
        {"*.k", "kelvin.\u212a", true},
        {"*.ss", "x.\u017fS", true},
        {"*.c", "\xff.C", true},
        {"*.c", "a.\xc3", false},
        {"resume.pdf", "résumé.pdf", false},
        {"é", "e", false},
    };
    expectRows(rows);
}

TEST(WildcardPatternTest, AQuestionMarkTakesOneUtf8CharacterWhateverItsLength)
{
    const Row rows[] = {
        {"?.c", "ab.c", false},
        // Characters of two, three and four bytes.
        {"?.c", "é.c", true},
        {"?.txt", "€.txt", true},
        {"?.txt", "😀.txt", true},
        {"??.txt", "😀.txt", false},
        // A star gives back whole characters too.
        {"*?", "é", true},
        {"*??", "é", false},
        {"*é", "ééé", true},
    };
    expectRows(rows);
}

TEST(WildcardPatternTest, BytesOutsideUtf8AreCharactersThatOnlyMatchThemselves)
{
    const Row rows[] = {
        {"*.txt", "caf\xe9.txt", true},
        {"caf?.txt", "caf\xe9.txt", true},
        {"caf??.txt", "caf\xe9.txt", false},
        {"caf\xe9*", "caf\xe9.txt", true},
        // The same letter spelt in UTF-8 is a different character.
        {"caf\xe9*", "caf\xc3\xa9.txt", false},
        // Stray bytes are not letters of some other encoding, so they have no case.
        {"caf\xc9.txt", "caf\xe9.txt", false},
        // A star steps over whole characters, never landing inside one.
        {"*\xa9", "caf\xc3\xa9", false},
        // Overlong forms, surrogates and cut-off sequences count byte by byte.
        {"??", "\xc0\xaf", true},
        {"?", "\xc0\xaf", false},
        {"???", "\xe0\x80\xaf", true},
        {"????", "\xf0\x80\x80\xaf", true},
        {"???", "\xed\xa0\x80", true},
        {"a??", "a\xe2\x82", true},
        {"a?", "a\xe2\x82", false},
        {"?", "\xf4\x90\x80\x80", false},
        {"????", "\xf4\x90\x80\x80", true},
    };
    expectRows(rows);
}

TEST(WildcardPatternTest, ANameCutOffInsideACharacterIsNotReadPastItsEnd)
{
    // Names are often views into a larger buffer, where the bytes after the view would complete the
    // character.
    for (const std::string_view whole : {"a\xc3\xa9", "a\xe2\x82\xac", "a\xf0\x9f\x98\x80"}) {
        const std::string buffer(whole);
        const std::string_view name = std::string_view(buffer).substr(0, buffer.size() - 1);
        SCOPED_TRACE(describe({name, name, true}));
        EXPECT_TRUE(fslists::WildcardPattern(std::string(name)).matches(name));
        // Each byte left of the cut-off character is a character of its own.
        EXPECT_TRUE(fslists::WildcardPattern(std::string(name.size(), '?')).matches(name));
    }
}

TEST(WildcardPatternTest, APatternEndingInDotStarAlsoTakesNamesWithoutADot)
{
    const Row rows[] = {
        {"*.*", "Makefile", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".bashrc", true},
        {"read*.*", "readme", true},
        {"read*.*", "readme.md", true},
        {"read*.*", "rea", false},
        {"read*.*", "xreadme", false},
        {"a.*", "a", true},
        {"a.*", "ab", false},
        {"?.*", "ab", false},
        // "?" alone matches ".", but that name has a dot, so only the whole part counts.
        {"?.*", ".", false},
        {"*.md", "README", false},
    };
    expectRows(rows);
}

TEST(WildcardPatternTest, ThePatternMadeByDefaultListsEveryFile)
{
    const fslists::WildcardPattern pattern;
    EXPECT_TRUE(pattern.matches("Makefile"));
    EXPECT_TRUE(pattern.matches("a.txt"));
    EXPECT_TRUE(pattern.matches("caf\xe9"));
}

TEST(WildcardPatternTest, SemicolonsSeparatePatternsAndBlanksAroundThemDoNotCount)
{
    const Row rows[] = {
        {"*.txt; *.md", "a.txt", true},       {"*.txt; *.md", "b.md", true},
        {"*.txt; *.md", "c.rs", false},       {" \t*.md\t ", "b.md", true},
        {"*.txt;;  ;*.md;", "b.md", true},    {"*.txt;;  ;*.md;", "c.rs", false},
        {"my file.txt", "my file.txt", true}, {"my file.txt", "myfile.txt", false},
    };
    expectRows(rows);
}

TEST(WildcardPatternTest, APartWithASlashMatchesNothing)
{
    const Row rows[] = {
        {"a/b", "a/b", false},      {"a/b", "ab", false},     {"*/*", "x", false},
        {"*/*;*.md", "b.md", true}, {"*/*;*.md", "x", false},
    };
    expectRows(rows);
}

TEST(WildcardPatternTest, ExtensionsAndWholeNamesAmongManyPartsMatchAsEachPartAloneWould)
{
    const Row rows[] = {
        {"*.e1;*.e2;*.TXT", "notes.txt", true},
        {"*.e1;*.txt", "notes.txt.bak", false},
        {"*.e1;*.e2", "b.e12", false},
        {"*.e1;*.e2", "b.E2", true},
        {"*.tar.gz;*.zip", "a.TAR.GZ", true},
        {"*.tar.gz;*.zip", "a.gz", false},
        {"*.gz;*.zip", "a.tar.gz", true},
        {"*..x;*.y", "a..x", true},
        {"*..x;*.y", "a.x", false},
        {"*.x;*.y", ".x", true},
        {"*.x;*.y", "x", false},
        {"*.;*.x", "a.", true},
        {"*.;*.x", "a", false},
        {"*.é;*.x", "file.É", true},
        {"*.Σ;*.x", "file.ς", true},
        {"*.k;*.x", "file.\u212a", true},
        {"*.\u212a;*.x", "file.K", true},
        {"*.\xff;*.x", "a.\xff", true},
        // The stray byte 0xFF is not the letter U+00FF, and a lone lead byte is no letter at all.
        {"*.\xff;*.x", "a.\xc3\xbf", false},
        {"*.\xc3;*.x", "a.\xc3\xa9", false},
        {"*.\xc3;*.x", "\xa9.\xc3", true},
        {"README;Makefile", "readme", true},
        {"README;Makefile", "readme.txt", false},
        {"README;Makefile", "Makefile2", false},
        {"ÉTÉ;x", "été", true},
        {"a.\xff;x", "A.\xff", true},
        {"a.\xff;x", "A.\xc3\xbf", false},
        // Parts of other shapes keep their own rules beside the ones looked up.
        {"*.e1;b.*", "b", true},
        {"*.e1;*.e1.*", "b.e1x", false},
        {"*.e1;*.e1.*", "b.e1", true},
        {"*.e?;x", "a.E7", true},
        {"*.txt;*.*", "noext", true},
        {"*.txt; ;;", "a.TXT", true},
        {"*.txt;a/b", "a/b", false},
    };
    expectRows(rows);
    // Many parts of those shapes are looked up rather than matched one by one: the same rows hold.
    std::string fillers;
    for (int i = 0; i < 10; ++i) {
        fillers += ";*.q" + std::to_string(i) + ";q" + std::to_string(i);
    }
    for (const Row& row : rows) {
        const std::string pattern = std::string(row.pattern) + fillers;
        SCOPED_TRACE(describe(row) + " with ten more extensions and names");
        EXPECT_EQ(fslists::WildcardPattern(pattern).matches(row.name), row.expected);
    }
}

TEST(WildcardPatternTest, TenThousandExtensionsMatchTheirOwnNamesOnly)
{
    std::string text;
    for (int i = 0; i < 10'000; ++i) {
        text += "*.e" + std::to_string(i) + ";";
    }
    const fslists::WildcardPattern pattern(text);
    for (const std::string_view name : {"file.e0", "FILE.E5000", "a.b.e9999", ".e42"}) {
        EXPECT_TRUE(pattern.matches(name)) << name;
    }
    for (const std::string_view name : {"file.e10000", "file.e", "e1", "file.e1x", "file.e-1"}) {
        EXPECT_FALSE(pattern.matches(name)) << name;
    }
}

// A name is folded for the lookup on the stack up to the longest name a file can have, and past that
// in a buffer of its own: names on either side of that length match as shorter ones do.
TEST(WildcardPatternTest, NamesAroundTheLongestAFileCanHaveAreLookedUpAsShorterOnes)
{
    std::string extensions;
    for (int i = 0; i < 10; ++i) {
        extensions += "*.e" + std::to_string(i) + ";";
    }
    const fslists::WildcardPattern withExtensions(extensions + "*.Tail");
    const fslists::WildcardPattern withNames(extensions + "Whole");
    for (const std::size_t length : {254U, 255U, 256U, 257U, 4000U}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        // Only extensions: folded from the first dot on.
        const std::string dotted = "a." + std::string(length - 7, 'x') + ".tail";
        EXPECT_TRUE(withExtensions.matches(dotted));
        EXPECT_FALSE(withExtensions.matches(dotted.substr(0, length - 1) + "x"));
        // Whole names too: folded from the start.
        const std::string plain = std::string(length - 3, 'y') + ".E7";
        EXPECT_TRUE(withNames.matches(plain));
        EXPECT_FALSE(withNames.matches(plain.substr(0, length - 1) + "8x"));
    }
}

// The matcher folded names into a thread_local buffer, and the C library, with no memory to note its
// destructor, ended the program.
TEST(WildcardPatternTest, ManyPartsAreLookedUpRegisteringNoThreadDestructor)
{
    std::string text = "README";
    for (int i = 0; i < 10; ++i) {
        text += ";*.e" + std::to_string(i);
    }
    const fslists::WildcardPattern pattern(text);
    const int before = testing_support::threadExitDestructorsRegistered();
    bool asExpected = false;
    // A thread of its own, whose first match this is.
    std::thread([&] {
        asExpected = pattern.matches("notes.E3") && pattern.matches("readme") && !pattern.matches("notes.e");
    }).join();
    EXPECT_TRUE(asExpected);
    EXPECT_EQ(testing_support::threadExitDestructorsRegistered(), before);
}

TEST(WildcardPatternTest, APatternWithNoPartsListsEveryFile)
{
    for (const std::string_view text : {"", "   ", " \t ", ";", "; ;", ";;\t;"}) {
        SCOPED_TRACE("pattern \"" + std::string(text) + "\"");
        const fslists::WildcardPattern pattern(text);
        for (const std::string_view name : {"Makefile", "a.txt", ".hidden", "caf\xe9"}) {
            EXPECT_TRUE(pattern.matches(name)) << name;
        }
    }
}

TEST(WildcardPatternTest, ThePatternMatchingNothingTakesNoName)
{
    const fslists::WildcardPattern pattern = fslists::WildcardPattern::matchingNothing();
    for (const std::string_view name : {"Makefile", "a.txt", ".hidden", "caf\xe9", ""}) {
        EXPECT_FALSE(pattern.matches(name)) << name;
    }
}

} // namespace
