#pragma once

#include "FolderReader.h"
#include "WalkFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/**
 * The one place listings are kept: that of the folder read last and those of its ancestors read
 * on the way to it, each with the walk it was read in (0: none), so that going back up and listing
 * a folder's files again read nothing. It also judges whether a kept listing is still good.
 */
class KeptListings {
public:
    /** A kept listing's folder as the walk that read it knows it (null: none did), and its path's length. */
    struct KeptFolder {
        const WalkFolder* folder = nullptr;
        std::size_t pathLength = 0;
    };

    /**
     * The kept listing of path while it is still good: read during the walk under way (walk, 0 when
     * there is none), or its folder unchanged since it was read, as reader stamps it now. Null when
     * there is none or it is no longer good, and then it is forgotten. Every kept listing of a folder
     * that is neither path nor one of its ancestors is forgotten first, since the lists have left it.
     * The first sameStart bytes of path, which the caller knows are those of the deepest kept path
     * (see deepestMark), are not compared again; a larger sameStart gives a wrong answer.
     */
    SharedListing stillGood(const std::string& path, std::uint64_t walk, FolderReader& reader,
                            std::size_t sameStart = 0);
    /**
     * Keeps the listing of path, read during walk (or 0), below the last one kept that path lies
     * within; those it does not lie within are forgotten.
     */
    void keep(std::string_view path, SharedListing listing, std::uint64_t walk);
    /**
     * As keep, for a path that stillGood found nothing kept for when the count of changes was
     * changesThen: while nothing was kept or forgotten since, those listings it does not lie within
     * are known forgotten, and are not compared with it again.
     */
    void keepAfterMiss(std::string_view path, SharedListing listing, std::uint64_t walk,
                       std::uint64_t changesThen, SharedWalkFolder folder = nullptr);
    /** The folder of the listing kept last, where there is one. */
    KeptFolder lastFolder() const
    {
        return m_chain.empty() ? KeptFolder{}
                               : KeptFolder{m_chain.back().folder.get(), m_chain.back().pathLength};
    }
    /**
     * The folder of the deepest kept listing that path lies within, where there is one; the first
     * sameStart bytes of path are as for stillGood. Forgets nothing.
     */
    KeptFolder deepestFolderWithin(std::string_view path, std::size_t sameStart) const;
    /** How many times a listing was kept or forgotten. */
    std::uint64_t changes() const { return m_changes; }
    /**
     * Changes whenever the deepest kept path is set anew, never to 0: a path kept or found good lies
     * at the start of the deepest one for as long as this stays as it was just after.
     */
    std::uint64_t deepestMark() const { return m_deepestMark; }
    /** Marks the listing kept last, which must be there, as read during walk, which knows it as folder. */
    void markLastAsOf(std::uint64_t walk, SharedWalkFolder folder);

private:
    // Each kept listing's folder is an ancestor of the one kept after it, so every kept path is the
    // start of the deepest one: a listing keeps only its path's length, and a deep chain costs the
    // deepest path once rather than every path down to it.
    struct Kept {
        std::size_t pathLength = 0;
        SharedListing listing;
        std::uint64_t walk = 0;
        SharedWalkFolder folder;
    };

    std::string_view pathOf(const Kept& kept) const
    {
        return std::string_view(m_deepest).substr(0, kept.pathLength);
    }
    // Forgets the listings path does not lie within, from the end.
    // The first sameStart bytes of path are known to be those of the deepest path.
    void leaveFor(std::string_view path, std::size_t sameStart = 0);
    Kept* find(const std::string& path, std::size_t sameStart);
    void forget();

    // The path of the listing kept last, or of one below it since forgotten.
    std::string m_deepest;
    std::uint64_t m_deepestMark = 1;
    std::vector<Kept> m_chain;
    std::uint64_t m_changes = 0;
};

} // namespace engine
