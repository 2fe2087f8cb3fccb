/*
 * Cuts a search pattern at ";" and reads each piece that is not blank, taking off its marks in a
 * fixed order, the last "/", then "!", then the first "/", before the rest is cut into names.
 */
#include "PatternParts.h"
#include "WildcardPattern.h"

#include <algorithm>

namespace fslists {

namespace {

PatternPart readPart(std::string_view text)
{
    PatternPart part;
    part.text = text;
    if (text.find('/') == std::string_view::npos) {
        // "!foo" is the plain name it always was: only a folder part can skip.
        part.names.emplace_back(text);
        return part;
    }
    std::string_view path = text;
    if (path.ends_with('/')) {
        path.remove_suffix(1);
        part.kind = PartKind::FindsFolders;
        // Tested only once a last "/" is gone: "!/a/" skips folders and is anchored with the name
        // "a", while "!/a" stays Files with the names "!" and "a".
        if (path.starts_with('!')) {
            part.kind = PartKind::SkipsFolders;
            path = trimPatternPart(path.substr(1));
        }
    }
    if (path.starts_with('/')) {
        part.anchored = true;
        path.remove_prefix(1);
    }
    if (path.empty()) {
        part.wrong = true;
        return part;
    }
    while (true) {
        const std::size_t slash = path.find('/');
        const std::string_view name = trimPatternPart(path.substr(0, slash));
        // An empty name is kept and the loop goes on: "a//b" gives "a", "" and "b", marked wrong.
        if (name.empty()) {
            part.wrong = true;
        }
        part.names.emplace_back(name);
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return part;
}

} // namespace

bool isAnyFolders(std::string_view name)
{
    return name.size() >= 2 && std::all_of(name.begin(), name.end(), [](char byte) { return byte == '*'; });
}

std::vector<PatternPart> splitPatternParts(std::string_view pattern)
{
    std::vector<PatternPart> parts;
    while (true) {
        const std::size_t semicolon = pattern.find(';');
        // With no ";" left, semicolon is npos and substr takes the whole rest.
        const std::string_view text = trimPatternPart(pattern.substr(0, semicolon));
        if (!text.empty()) {
            parts.push_back(readPart(text));
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        pattern.remove_prefix(semicolon + 1);
    }
    return parts;
}

} // namespace fslists
