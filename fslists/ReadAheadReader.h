#pragma once

#include "FolderReader.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fslists {

/**
 * Reads through another reader, and spares it work in two ways. It keeps the listings of the
 * folder read last and of its ancestors, and hands them out again while their folders are
 * unchanged, or while the walk that read them goes on, so that the folder and file lists read a
 * folder once per visit. And while told to read ahead, worker threads read the folders that a
 * depth-first walk will enter next, in the order it will enter them, at most mostAhead ahead of
 * it; a folder the workers have not reached is read by the caller itself. One thread, the
 * walk's, calls read, stamp and readAhead; the workers only call the inner reader.
 */
class ReadAheadReader : public FolderReader {
public:
    /** The most folders being read ahead, or read ahead and not yet taken, at any time. */
    static constexpr std::size_t mostAhead = 4096;

    /**
     * Reads through inner (which must be thread-safe) with workers threads; never reads ahead
     * into neverEnter (the mount points of pseudo file systems).
     */
    ReadAheadReader(FolderReader& inner, unsigned workers, std::vector<std::string> neverEnter);
    ~ReadAheadReader() override;
    ReadAheadReader(const ReadAheadReader&) = delete;
    ReadAheadReader& operator=(const ReadAheadReader&) = delete;

    SharedListing read(const std::string& path, ReadError& error) override;
    std::optional<FolderStamp> stamp(const std::string& path) override;
    void readAhead(const std::string& folder, bool includeHidden) override;

private:
    // Where a folder comes in the walk: the ranks, from the top, of it and its ancestors among
    // their siblings in the order the walk enters them. Compared as sequences, a folder comes
    // after its ancestors and before its later siblings, as in the walk.
    using WalkPlace = std::vector<std::uint32_t>;

    struct Result {
        SharedListing listing;
        ReadError error;
    };

    bool takeReadAhead(const std::string& path, Result& result, std::optional<WalkPlace>& place);
    bool takeFromStash(const std::string& path, Result& result);
    std::size_t aheadCount() const { return m_ready.size() + m_reading.size() + m_stashed; }
    std::vector<std::string> subfoldersToRead(const std::string& folder, const FolderListing& listing,
                                              bool includeHidden) const;
    void schedule(const WalkPlace& parent, std::vector<std::string>& subfolders);
    void work();

    FolderReader& m_inner;
    const std::vector<std::string> m_neverEnter;

    // The listings of the folder read last and of those of its ancestors read on the way to it,
    // each with the generation of the read-ahead it was read in (0: none): a walk takes a folder
    // as it found it.
    struct Kept {
        std::string path;
        SharedListing listing;
        std::uint64_t generation = 0;
    };
    std::vector<Kept> m_chain;

    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_resultReady;
    // Folders to read ahead, the one the walk enters first at the front.
    std::map<WalkPlace, std::string> m_toRead;
    // The place of every folder waiting, being read or read ahead.
    std::unordered_map<std::string, WalkPlace> m_places;
    std::unordered_set<std::string> m_reading;
    std::unordered_map<std::string, Result> m_ready;
    // Read-ahead results the caller has moved out of m_ready in one go, so that it takes the
    // shared lock once for many folders; m_stashed is their number as the workers last saw it.
    std::unordered_map<std::string, Result> m_stash;
    std::size_t m_stashed = 0;
    // The folder the caller waits for, if any.
    std::string m_awaited;
    std::uint64_t m_generation = 0;
    bool m_active = false;
    bool m_includeHidden = false;
    bool m_stopping = false;
    std::size_t m_idleWorkers = 0;
    std::vector<std::thread> m_workers;
};

/** How many threads to read ahead with on this machine: one core is left for the window, at most four. */
unsigned readAheadWorkers();

} // namespace fslists
