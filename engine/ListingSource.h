#pragma once

#include "FolderCalls.h"
#include "FolderReader.h"
#include "KeptListings.h"
#include "ReadAheadThreads.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class ReadAhead;
class ReadAheadWorkers;

/**
 * What a list knows of the path it reads next from a ListingSource: its first sameStart bytes are
 * those of the path it read last, after which the source's pathMark() was mark. A larger sameStart
 * gives a wrong listing.
 */
struct KnownStart {
    std::uint64_t mark = 0;
    std::size_t sameStart = 0;
};

/**
 * Where the folder and file lists get their listings: the engine's front. It keeps the listings of
 * the folder read last and its ancestors (KeptListings) and hands them out again while they are still
 * good; during a walk (a ReadAhead), it hands out what was read ahead of the walk, and each folder
 * the walk entered as it was then. Everything else it reads through its reader, on threads of the
 * engine's own (FolderCalls): the calling thread never waits on a file system itself, and a folder
 * whose file system does not answer fails with ETIMEDOUT. Called on one thread, the window's.
 */
class ListingSource {
public:
    /** Reads through reader, which must be thread-safe where threads read ahead of a walk. */
    explicit ListingSource(FolderReader& reader, const ReadAheadThreads& threads = ReadAheadThreads());
    /** Stops the workers; one stuck in a read is left behind (ReadAheadWorkers). */
    ~ListingSource();
    ListingSource(const ListingSource&) = delete;
    ListingSource& operator=(const ListingSource&) = delete;

    /**
     * The listing of the folder at path: the one kept while it is still good, else the one read
     * ahead during a walk, else read now; null with error set when it cannot be read. What known
     * says is used while nothing has moved the kept listings' path since the read it is about.
     */
    SharedListing read(const std::string& path, ReadError& error, KnownStart known = {});
    /** The mark to give with what the next path shares with the one just read (KnownStart); never 0. */
    std::uint64_t pathMark() const { return m_kept.deepestMark(); }
    /** Gives back a listing a list is done with: during a walk, the workers free it; else it is let go. */
    void giveBack(SharedListing listing);

    /** Runs task on the file system holding path as the window's reads run: see FolderCalls::run. */
    int run(const std::string& path, std::function<int()> task, bool* leftRunning = nullptr)
    {
        return m_calls.run(path, std::move(task), leftRunning);
    }

    /** Sets what the window's thread does while it waits for a file system (null: nothing but wait). */
    void setWhileWaiting(WhileWaiting* whileWaiting) { m_calls.setWhileWaiting(whileWaiting); }
    /** Sets how long a file system may go without an answer before its folder counts as one that does not. */
    void setPatience(std::chrono::milliseconds patience);
    std::chrono::milliseconds patience() const { return m_calls.patience(); }

private:
    friend class ReadAhead;

    // Whether a worker has been stuck in a read of path for the patience.
    bool unansweredAhead(const std::string& path);

    FolderCalls m_calls;
    std::unique_ptr<ReadAheadWorkers> m_workers;
    KeptListings m_kept;
    // The walk under way, which sets and clears this itself; null when none is.
    ReadAhead* m_walk = nullptr;
    std::uint64_t m_walks = 0;
};

} // namespace engine
