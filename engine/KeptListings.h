#pragma once

#include "FolderReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/**
 * The listings of the folder read last and of those of its ancestors read on the way to it, each
 * with the read-ahead generation it was read in (0: none), so that going back up and listing a
 * folder's files again read nothing.
 */
class KeptListings {
public:
    struct Kept {
        std::string path;
        SharedListing listing;
        std::uint64_t generation = 0;
    };

    /**
     * The kept listing of path, if any; every kept listing of a folder that is neither path nor one
     * of its ancestors is forgotten first, since the walk has left it.
     */
    const Kept* find(const std::string& path);
    /** Keeps the listing of path, a folder below the last one kept (or the first). */
    void keep(std::string path, SharedListing listing, std::uint64_t generation);
    /** Forgets the listing kept last. */
    void forgetLast();
    /** Marks the listing kept last as read in generation. */
    void setLastGeneration(std::uint64_t generation);

private:
    std::vector<Kept> m_chain;
};

} // namespace engine
