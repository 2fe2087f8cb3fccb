#pragma once

#include <optional>
#include <string>
#include <string_view>

/**
 * The word a pattern looks for when it is a plain word: one part (parts are split at ";" and trimmed
 * of spaces and tabs, the empty ones left out) with no wildcard ("*", "?") and no "/". Such a pattern
 * finds only names that are that word, which a user who types it may not mean. Nothing for any other
 * pattern.
 */
std::optional<std::string> plainWordOf(std::string_view pattern);
