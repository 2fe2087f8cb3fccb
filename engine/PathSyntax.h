#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/** Whether path is the root "/", the only folder path that ends with "/". */
inline bool isRoot(std::string_view path)
{
    return path == "/";
}

/**
 * The folder path in its one spelling: absolute, single slashes, "." and ".." resolved by name,
 * no trailing "/" but for the root. A relative path is taken from base.
 */
std::string normalizePath(std::string_view path, std::string_view base = "/");

/**
 * Whether path names a subfolder or an ancestor of the folder at normal, a path as normalizePath
 * makes them, spelt as normalizePath would spell it: the steps a walk takes are, and need no
 * normalizing of a path that may be thousands of folders long. The first sameStart bytes, which the
 * caller knows path and normal share, are not compared again; a sameStart larger than what they
 * really share gives a wrong answer.
 */
bool isNormalStepFrom(std::string_view path, std::string_view normal, std::size_t sameStart = 0);

/** The path of the entry name inside the folder at dir. */
std::string childPath(std::string_view dir, std::string_view name);

/** The folder itself and its ancestors, from the root down ("/", "/home", "/home/ann"). */
std::vector<std::string> pathAndAncestors(std::string_view path);

/** The last component of a path; the root names itself. */
std::string_view lastComponent(std::string_view path);

/**
 * Whether path is folder or lies below it. Their first known bytes, which the caller knows are alike,
 * are not compared again.
 */
bool isWithin(std::string_view path, std::string_view folder, std::size_t known = 0);

} // namespace engine
