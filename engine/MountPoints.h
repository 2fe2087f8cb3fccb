#pragma once

#include <string>
#include <string_view>

namespace engine {

/**
 * The mount point of the file system that holds path, an absolute path, by its text: the longest of
 * the mount points in mountInfo (in the format of /proc/self/mountinfo) that path is or lies below;
 * "/" when the table cannot be read. Nothing is asked of the file system itself, so a share whose
 * server went away costs no wait.
 */
std::string mountPointHolding(std::string_view path, const char* mountInfo = "/proc/self/mountinfo");

} // namespace engine
