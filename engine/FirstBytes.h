#pragma once

#include <cstddef>
#include <string>

namespace engine {

/**
 * Reads up to most of the first bytes of the file at path into bytes, to tell its type by: 0, or the
 * errno why not. The folders on the way are opened with no link followed, as the walk opens them; a
 * link at the end is followed as opening the file would follow it, unless it or a link it leads to may
 * have been planted (as linkAt tells: EACCES). Only a regular file is read (EINVAL for a pipe, socket, device
 * or folder), and none is opened before it is known to be one, so that nothing waits for a writer or wakes a
 * device. An empty file gives no bytes and is not opened: files of the kernel's own (in /proc) show as empty
 * and are not for reading. EINVAL too for a path that is not absolute or does not end with a file's name.
 */
int readFirstBytes(const std::string& path, std::size_t most, std::string& bytes);

} // namespace engine
