#pragma once

#include <chrono>
#include <string>

namespace engine {

/**
 * The real path of path, an absolute one, with links and "." and ".." steps resolved as far as it
 * exists, worked out on a thread of its own; path as written, made normal, when it cannot be
 * resolved or its file system has not answered within patience (a share whose server went away).
 */
std::string realPathWithin(const std::string& path, std::chrono::milliseconds patience);

} // namespace engine
