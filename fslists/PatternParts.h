#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fslists {

/** What one ";"-separated part of a search pattern is about. */
enum class PartKind {
    // "NAME" or "A/B": files.
    Files,
    // "NAME/" or "A/B/": folders found, as results.
    FindsFolders,
    // "!NAME/" or "!A/B/": folders never entered.
    SkipsFolders,
};

/** One part of a search pattern, its path cut into names. */
struct PatternPart {
    PartKind kind = PartKind::Files;
    // Set for a part that starts with "/": its path is matched from the start folder on, where any
    // other part matches the end of a path.
    bool anchored = false;
    // The names between the "/", each trimmed of blanks: one for a part without "/".
    std::vector<std::string> names;
    // Set for a part with an empty name ("/" or "!/" alone, "a//b"), which finds nothing.
    bool wrong = false;
    // The part as typed, trimmed of blanks.
    std::string text;
};

/**
 * Splits a pattern at ";" into its parts, each trimmed of spaces and tabs, leaving out empty ones.
 * Never fails: a part that cannot be read as a path is returned marked wrong.
 */
std::vector<PatternPart> splitPatternParts(std::string_view pattern);

/** Whether a name of a path part is "**", which stands for any number of folders: two or more stars. */
bool isAnyFolders(std::string_view name);

} // namespace fslists
