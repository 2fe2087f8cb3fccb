#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fslists {

/** A part of a pattern as it counts: trimmed of blanks (spaces and tabs) at both ends. */
std::string_view trimPatternPart(std::string_view part);

/**
 * A compiled file-name filter: "*" and "?" wildcards, several patterns separated by ";", compared
 * without case one UTF-8 character at a time. A pattern ending in ".*" also takes names without a dot.
 */
class WildcardPattern {
public:
    /** Compiles a pattern; never fails. */
    explicit WildcardPattern(std::string_view pattern = "*.*");

    /** A filter that no name passes, for a folder where no part can find a file. */
    static WildcardPattern matchingNothing();

    /** Whether a file name (raw bytes, no directory part) passes the filter. */
    bool matches(std::string_view name) const;

    /** How many parts a name is matched against one by one, which is what a name's cost grows with. */
    std::size_t partsMatchedOneByOne() const { return m_parts.size(); }

private:
    // What a part's tokens come to, for the shapes most patterns have: those are matched without
    // decoding the name.
    enum class Shape {
        // Anything else: matched character by character.
        General,
        // "*" or "*.*": every name.
        Everything,
        // "*" then ASCII characters, as "*.txt": names whose last bytes are those, without case.
        AsciiEnding,
    };

    // One ";"-separated part, decoded and case-folded: code points, wildcards and stray bytes.
    struct Part {
        std::vector<char32_t> tokens;
        // Set for a part ending in ".*": a name without a dot passes when it matches the tokens
        // before that ".*".
        bool alsoWithoutDot = false;
        Shape shape = Shape::General;
        // For AsciiEnding: the lower-case bytes the name must end with.
        std::string ending;
    };

    // Case-folded characters, looked up without copying a name's characters into a string of its own.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::u32string_view text) const
        {
            return std::hash<std::u32string_view>{}(text);
        }
    };
    using FoldedSet = std::unordered_set<std::u32string, FoldedHash, std::equal_to<>>;

    static void findShape(Part& part);
    static bool matchesPart(const Part& part, std::string_view name);
    void lookUpWhereMany();
    bool matchesLookedUp(std::string_view name) const;

    // Parts without wildcards and parts "*.ext" without wildcards after the first dot, which some
    // patterns list by the thousand, are looked up in one go however many there are, when there are
    // more than a few: the tokens of the whole names, and those after the dot of the extensions.
    FoldedSet m_names;
    FoldedSet m_extensions;
    // Every other part, tried one by one.
    std::vector<Part> m_parts;
    bool m_matchesEverything = false;
};

} // namespace fslists
