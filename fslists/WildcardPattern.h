#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fslists {

/**
 * A compiled file-name filter: "*" and "?" wildcards, several patterns separated by ";", compared
 * without case one UTF-8 character at a time. A pattern ending in ".*" also takes names without a dot.
 */
class WildcardPattern {
public:
    /** Compiles a pattern; never fails. */
    explicit WildcardPattern(std::string_view pattern = "*.*");

    /** Whether a file name (raw bytes, no directory part) passes the filter. */
    bool matches(std::string_view name) const;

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

    static void findShape(Part& part);
    static bool matchesPart(const Part& part, std::string_view name);

    std::vector<Part> m_parts;
    bool m_matchesEverything = false;
};

} // namespace fslists
