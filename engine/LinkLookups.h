#pragma once

#include "EntryGathering.h"

#include <string_view>

namespace engine {

/**
 * Tells of each link among gathered (gathered.links), the entries of the folder at folder open as
 * dirFd, whether it leads to a folder: such a link becomes EntryKind::Other, any other stays a file.
 * Each is first looked up on the calling thread confined to the folder's own mount (openat2 with
 * RESOLVE_NO_XDEV), which asks nothing of any other file system and so costs no more than the read
 * of the folder itself; since the kernel refuses a confined look-up's jump to the root even within
 * one mount, an absolute target is asked again by its text from the root where the root is on that
 * mount. The links whose look-up that refuses (the target, or a link on the way to it, lies on
 * another mount, which may never answer: a planted link into a dead share), and every link where
 * the kernel cannot confine a look-up, are looked up on threads of their own while the calling
 * thread waits, noting meanwhile in its read's progress that its own file system has answered. A
 * look-up that has not answered for the read's patience is left to its thread, its link stays a
 * file, and the others are looked up anew; for as long as it stays stuck, the file system its
 * target lies on by name counts as one that does not answer, and links into it that leave the
 * folder's mount are files at once. So a folder waits the patience at most once for each such file
 * system, and at most tuning::mostLinkLookupThreads threads are ever stuck or busy in look-ups.
 * Never throws but std::bad_alloc.
 */
void tellLinkKinds(int dirFd, std::string_view folder, GatheredEntries& gathered);

} // namespace engine
