#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

/**
 * The real path of path, an absolute one, with links and "." and ".." steps resolved as far as it
 * exists, worked out on a thread of its own; path as written, made normal, when it cannot be
 * resolved or its file system has not answered within patience (a share whose server went away).
 */
std::string realPathWithin(const std::string& path, std::chrono::milliseconds patience);

/**
 * Runs task, a call on the file system at or below path, and gives what it returns (0 or an errno),
 * or ETIMEDOUT or ECANCELED when the wait for it ended first: FolderCalls::run, and the task must own
 * all it uses.
 */
using FileSystemCall = std::function<int(const std::string& path, std::function<int()> task)>;

/**
 * The real path of path, an absolute one, found one name at a time: each look-up is made through call
 * on the folder it looks in, or on the name itself where that is one of mountPoints (a look-up there
 * waits on the file system mounted on it), so that once a look-up has gone unanswered, every later one
 * in the same folder or below fails at once while that one is pending, and a thread stays stuck on
 * each silent folder at most. Nothing when a look-up did not answer; path itself when it cannot be
 * resolved (a missing name, a loop of links, a name that is no folder where one is needed).
 */
std::optional<std::string> realPathByLookUps(const std::string& path,
                                             const std::vector<std::string>& mountPoints,
                                             const FileSystemCall& call);

} // namespace engine
