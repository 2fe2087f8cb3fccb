/*
 * Handles folder paths purely as text, never asking the file system, so a ".." step drops the name
 * before it even where that name is a link. normalizePath makes the one spelling the other
 * functions build on: they know the root by comparing with "/" and count on no other folder ending
 * in a slash. No state is kept between calls.
 */
#include "PathSyntax.h"

#include <algorithm>

namespace engine {

namespace {

// Whether an absolute path is already as normalizePath would make it: no empty, "." or ".." steps
// and no slash at the end. The walk's own paths all are, so most paths are only copied.
bool isNormalAbsolute(std::string_view path)
{
    if (path.empty() || path.front() != '/') {
        return false;
    }
    if (path.size() == 1) {
        return true;
    }
    std::size_t position = 1;
    for (;;) {
        const std::size_t end = std::min(path.find('/', position), path.size());
        const std::string_view part = path.substr(position, end - position);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == path.size()) {
            return true;
        }
        // After a slash at the end, as in "/a/", position equals the size, so the next part is
        // empty and the path is refused.
        position = end + 1;
    }
}

} // namespace

std::string normalizePath(std::string_view path, std::string_view base)
{
    if (isNormalAbsolute(path)) {
        return std::string(path);
    }
    std::string joined;
    if (path.empty() || path.front() != '/') {
        joined.assign(base);
        // A base of "/" gives a double slash here, which the loop below drops as an empty step.
        joined.push_back('/');
    }
    joined.append(path);

    std::string normal;
    std::size_t position = 0;
    while (position < joined.size()) {
        const std::size_t end = std::min(joined.find('/', position), joined.size());
        const std::string_view part = std::string_view(joined).substr(position, end - position);
        if (part == "..") {
            // At the root normal is empty and stays so: "/a/../.." ends as "/".
            const std::size_t slash = normal.rfind('/');
            normal.resize(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            normal.push_back('/');
            normal.append(part);
        }
        position = end + 1;
    }
    return normal.empty() ? std::string("/") : normal;
}

bool isNormalStepFrom(std::string_view path, std::string_view normal, std::size_t sameStart)
{
    if (path.empty() || path.front() != '/') {
        return false;
    }
    if (path.size() < normal.size()) {
        // Cut at a slash of a normal path, a path is normal.
        return isWithin(normal, path, sameStart);
    }
    if (path.size() == normal.size() || !isWithin(path, normal, sameStart)) {
        return false;
    }
    // isWithin has made sure that a slash follows normal, so this start is never past the end; the
    // root is that slash itself.
    const std::string_view name = path.substr(isRoot(normal) ? 1 : normal.size() + 1);
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string childPath(std::string_view dir, std::string_view name)
{
    std::string child;
    child.reserve(dir.size() + 1 + name.size());
    child.append(dir);
    if (!isRoot(dir)) {
        child.push_back('/');
    }
    child.append(name);
    return child;
}

std::vector<std::string> pathAndAncestors(std::string_view path)
{
    std::vector<std::string> chain{"/"};
    if (isRoot(path)) {
        return chain;
    }
    // For "/home/ann" the slash at 5 gives "/home", then npos takes the whole path and ends the
    // loop.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        chain.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            return chain;
        }
    }
}

std::string_view lastComponent(std::string_view path)
{
    if (isRoot(path)) {
        return path;
    }
    return path.substr(path.rfind('/') + 1);
}

bool isWithin(std::string_view path, std::string_view folder, std::size_t known)
{
    // The root already ends in its slash, so the check for one after the folder would refuse
    // "/home".
    if (isRoot(folder)) {
        return !path.empty() && path.front() == '/';
    }
    if (path.size() < folder.size()) {
        return false;
    }
    const std::size_t skipped = std::min(known, folder.size());
    // The slash check keeps "/homes" out of "/home".
    return path.substr(skipped, folder.size() - skipped) == folder.substr(skipped) &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace engine
