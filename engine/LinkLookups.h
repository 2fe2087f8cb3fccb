#pragma once

#include "EntryGathering.h"

#include <string_view>

namespace engine {

/**
 * Tells of each link among gathered (gathered.links), the entries of the folder at folder open as
 * dirFd, whether it leads to a folder: such a link becomes EntryKind::Other, any other stays a file.
 * A link's target may lie on another file system than the folder's, one that never answers (a planted
 * link into a dead share), so the targets are looked up on threads of their own while the calling
 * thread waits, noting meanwhile in its read's progress that its own file system has answered. A
 * look-up that has not answered for the read's patience is left to its thread, its link stays a file,
 * and the others are looked up anew; for as long as it stays stuck, the file system its target lies on
 * by name counts as one that does not answer, and links into it are files at once. So a folder waits
 * the patience at most once for each such file system, and at most tuning::mostLinkLookupThreads
 * threads are ever stuck or busy in look-ups. Never throws but std::bad_alloc.
 */
void tellLinkKinds(int dirFd, std::string_view folder, GatheredEntries& gathered);

} // namespace engine
