#pragma once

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
    // One ";"-separated part, decoded and case-folded: code points, wildcards and stray bytes.
    struct Part {
        std::vector<char32_t> tokens;
        // Set for a part ending in ".*": a name without a dot passes when it matches the tokens
        // before that ".*".
        bool alsoWithoutDot = false;
    };

    std::vector<Part> m_parts;
    bool m_matchesEverything = false;
};

} // namespace fslists
