#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

/**
 * Whether a file system type, as the mount table names it, is a pseudo file system (proc, sysfs,
 * cgroup, ...): one that holds no files, which the drive list leaves out and no walk enters.
 */
bool isPseudoFileSystemType(std::string_view type);

/**
 * Whether the folder open as fd lies on a pseudo file system that fstatfs can tell (devtmpfs, say,
 * cannot be told from tmpfs so). Each thread remembers its verdict for the last device it asked
 * about, so that the question costs a system call once per device met.
 */
bool onPseudoFileSystem(int fd, std::uint64_t device);

} // namespace engine
