#pragma once

#include "FolderOpening.h"
#include "FolderPath.h"
#include "SpinningMutex.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

/**
 * The descriptors of the folders read last, by their FolderPath, so that a subfolder of one is opened from it
 * with one look-up of its own name rather than from the root a step at a time: on a share that
 * caches nothing, each step of a whole path is one more round trip to its server. A few are kept
 * (fewer when their paths are long), each for a short while, so that the descriptors stay few and a
 * folder moved since gives way to what its path names now; only threads that read ahead of a walk
 * keep them (KeepingDescriptors), and they are let go of once the walk has ended, so that no volume
 * stays busy for them. Thread-safe.
 */
class KeptDescriptors {
public:
    /**
     * Opens folder for reading with no link followed: from its parent's kept descriptor by its bare
     * name (O_NOFOLLOW), else as openFolder does by method, which is also tried when the first fails.
     * The parent is the FolderPath folder was made below, or for a folder made at a whole path, the
     * kept folder at that path's parent. Returns the descriptor, or -1 with errno set.
     */
    int open(const FolderPath& folder, OpenMethod method);
    /**
     * Keeps fd, which it owns from now on, as the descriptor of folder, when the calling thread keeps
     * descriptors (KeepingDescriptors); else closes it.
     */
    void keep(const FolderPath::Shared& folder, int fd);
    /** Closes every kept descriptor. */
    void letGoOfAll();

private:
    struct Kept {
        FolderPath::Shared folder;
        std::shared_ptr<const Descriptor> descriptor;
        std::int64_t keptNs = 0;
    };
    using KeptList = std::list<Kept>;

    // The kept descriptor of folder, or of the folder at path when it is not there, while it is young
    // enough; else null.
    std::shared_ptr<const Descriptor> find(const FolderPath* folder, std::string_view path);
    void forget(KeptList::iterator kept, KeptList& leaving);

    SpinningMutex m_mutex;
    // The most recently kept or used first.
    KeptList m_kept;
    std::unordered_map<const FolderPath*, KeptList::iterator> m_byFolder;
    // What the kept folders' own names take: a folder kept by its whole path holds all of it.
    std::size_t m_pathBytes = 0;
};

/** While this lives, the calling thread keeps the descriptors of the folders it reads (KeptDescriptors). */
class KeepingDescriptors {
public:
    KeepingDescriptors();
    ~KeepingDescriptors();
    KeepingDescriptors(const KeepingDescriptors&) = delete;
    KeepingDescriptors& operator=(const KeepingDescriptors&) = delete;
};

} // namespace engine
