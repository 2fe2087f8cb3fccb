/*
 * Splits a pattern at ";" and gives back its one non-empty part, or nothing for two parts or a
 * wildcard.
 */
#include "PlainWord.h"

#include <algorithm>

std::optional<std::string> plainWordOf(std::string_view pattern)
{
    std::optional<std::string> word;
    for (std::size_t start = 0; start <= pattern.size();) {
        const std::size_t end = std::min(pattern.find(';', start), pattern.size());
        std::string_view part = pattern.substr(start, end - start);
        const std::size_t first = part.find_first_not_of(" \t");
        part = first == std::string_view::npos ? std::string_view() : part.substr(first);
        // In an empty part find_last_not_of gives npos, and npos + 1 wraps to 0, so the part stays
        // empty.
        part = part.substr(0, part.find_last_not_of(" \t") + 1);
        if (!part.empty()) {
            if (word || part.find_first_of("*?/") != std::string_view::npos) {
                return std::nullopt;
            }
            word = std::string(part);
        }
        start = end + 1;
    }
    return word;
}
