#include "fslists/WildcardPattern.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Row {
    std::string_view pattern;
    std::string_view name;
    bool expected;
};

// Shows the failing row with its bytes escaped, since some rows hold bytes that are not UTF-8.
std::string describe(const Row& row)
{
    const auto escape = [](std::string_view text) {
        std::string out;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7F) {
                out += c;
            } else {
                static const char digits[] = "0123456789abcdef";
                out += "\\x";
                out += digits[byte >> 4];
                out += digits[byte & 0xF];
            }
        }
        return out;
    };
    return "pattern \"" + escape(row.pattern) + "\" name \"" + escape(row.name) + "\" expected " +
           (row.expected ? "match" : "no match");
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

} // namespace
