#include "fslists/WildcardPattern.h"

#include "ReferenceMatcher.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The spellings of one character that compare equal without case; the last rows are bytes that
// are not UTF-8 on their own, though two of them in a row may make a character.
const std::vector<std::vector<std::string_view>> characterSpellings = {
    {"a", "A"},
    {"b", "B"},
    {"i", "I"},
    {"k", "K", "\u212a"}, // Kelvin sign
    {"s", "S", "\u017f"}, // long s
    {"0"},
    {"1"},
    {"."},
    {"é", "É"},
    {"ä", "Ä"},
    {"ß", "ẞ"},
    {"σ", "Σ", "ς"},
    {"ω", "Ω", "\u2126"}, // ohm sign
    {"ж", "Ж"},
    {"ǆ", "ǅ", "Ǆ"},
    {"İ"},
    {"ı"},
    {"€"},
    {"😀"},
    {"\xff"},
    {"\xc3"},
    {"\xa9"},
    {"\x80"},
    {"\xe2\x82"},
    {"\xc0\xaf"},
    {"\xed\xa0\x80"},
    {"\xf4\x90\x80\x80"},
};

// What only patterns hold besides characters.
const std::vector<std::string_view> patternPieces = {"*", "*", "*",  "?",  "?", ";",
                                                     "/", " ", "\t", ".*", "[", "\\"};

// Makes names and patterns from a fixed seed, so every run tries the same pairs.
class PairMaker {
public:
    /** A name of up to eight characters. */
    std::string name()
    {
        std::string name;
        m_groups.clear();
        for (std::size_t count = below(9); count > 0; --count) {
            const std::size_t group = below(characterSpellings.size());
            m_groups.push_back(group);
            name += spelling(group);
        }
        return name;
    }

    /**
     * A pattern: half of them drawn at random, the other half made from the last name, with its
     * letters in other cases and some of its characters replaced by wildcards, so that many match.
     */
    std::string pattern()
    {
        std::string pattern;
        if (below(2) == 0) {
            for (std::size_t count = below(11); count > 0; --count) {
                pattern += below(2) == 0 ? spelling(below(characterSpellings.size()))
                                         : patternPieces[below(patternPieces.size())];
            }
            return pattern;
        }
        if (below(4) == 0) {
            pattern += spelling(below(characterSpellings.size()));
            pattern += patternPieces[below(patternPieces.size())];
            pattern += ";";
        }
        pattern += below(3) == 0 ? " " : "";
        for (const std::size_t group : m_groups) {
            switch (below(8)) {
            case 0:
                pattern += "?";
                break;
            case 1:
                pattern += "*";
                break;
            case 2:
                pattern += "*";
                pattern += spelling(group);
                break;
            default:
                pattern += spelling(group);
            }
        }
        pattern += below(4) == 0 ? ".*" : "";
        pattern += below(3) == 0 ? "\t;" : "";
        return pattern;
    }

    /**
     * A pattern of many parts: mostly extensions ("*." and characters) and whole names, some of
     * any shape among them; and beside it a name made from one of those extensions or whole names
     * in other cases, half the time with a character more, so that many match and many nearly do.
     */
    std::pair<std::string, std::string> manyPartPair()
    {
        std::string pattern;
        std::vector<std::vector<std::size_t>> words;
        std::vector<bool> extension;
        for (std::size_t parts = 1 + below(60); parts > 0; --parts) {
            const std::size_t kind = below(5);
            if (kind == 4) {
                pattern += pattern.empty() ? "" : ";";
                name();
                pattern += this->pattern();
                continue;
            }
            std::vector<std::size_t> word;
            for (std::size_t count = 1 + below(3); count > 0; --count) {
                word.push_back(below(characterSpellings.size()));
            }
            pattern += pattern.empty() ? "" : ";";
            pattern += kind < 3 ? "*." : "";
            for (const std::size_t group : word) {
                pattern += spelling(group);
            }
            words.push_back(std::move(word));
            extension.push_back(kind < 3);
        }
        std::string name;
        if (words.empty()) {
            return {pattern, this->name()};
        }
        const std::size_t chosen = below(words.size());
        if (extension[chosen]) {
            for (std::size_t count = below(3); count > 0; --count) {
                name += spelling(below(characterSpellings.size()));
            }
            name += ".";
        }
        for (const std::size_t group : words[chosen]) {
            name += spelling(group);
        }
        if (below(2) == 0) {
            name += spelling(below(characterSpellings.size()));
        }
        return {pattern, name};
    }

private:
    std::size_t below(std::size_t bound)
    {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }

    std::string_view spelling(std::size_t group)
    {
        const std::vector<std::string_view>& spellings = characterSpellings[group];
        return spellings[below(spellings.size())];
    }

    std::mt19937 m_random{20240611};
    std::vector<std::size_t> m_groups;
};

// Asks both matchers about pairs, pattern first, from nextPair, failing at the first they disagree on.
template <typename NextPair> void expectAgreementOn(int pairs, NextPair nextPair)
{
    int matches = 0;
    for (int i = 0; i < pairs; ++i) {
        const auto [pattern, name] = nextPair();
        const bool matched = fslists::WildcardPattern(pattern).matches(name);
        const bool expected = testing_support::referenceMatches(pattern, name);
        if (matched != expected) {
            FAIL() << "pattern " << testing::PrintToString(pattern) << " name "
                   << testing::PrintToString(name) << ": WildcardPattern says "
                   << (matched ? "match" : "no match") << ", the simple matcher says "
                   << (expected ? "match" : "no match");
        }
        matches += matched ? 1 : 0;
    }
    // Pairs that nearly all match or nearly all fail would leave most of the matcher untried.
    EXPECT_GT(matches, pairs / 5);
    EXPECT_LT(matches, pairs * 4 / 5);
}

TEST(MatcherReferenceTest, AgreesWithASimpleMatcherOnRandomPatternsAndNames)
{
    PairMaker maker;
    expectAgreementOn(100'000, [&maker] {
        std::string name = maker.name();
        std::string pattern = maker.pattern();
        return std::pair{std::move(pattern), std::move(name)};
    });
}

TEST(MatcherReferenceTest, AgreesWithASimpleMatcherOnPatternsOfManyExtensionsAndNames)
{
    PairMaker maker;
    expectAgreementOn(4'000, [&maker] { return maker.manyPartPair(); });
}

} // namespace
