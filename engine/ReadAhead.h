#pragma once

// Reading ahead of a walk. A walk enters folders depth first, each folder's subfolders from the last
// to the first (WalkOrder.h); while it runs, worker threads (ReadAheadWorkers) read the folders it
// will enter next, in that order, so that each is ready when the walk comes to it. A folder's life,
// and which thread moves it on:
//
//   queued ---(a worker takes it)---> being read ---(the worker publishes it)---> ready
//     |                                                                             |
//     | the walk reaches it first:                    the walk takes every ready    |
//     | takes it off the queue and reads it itself    folder at once, into its      |
//     |                                               stash, and enters it there    |
//     v                                                                             v
//   taken by the walk <------------------------------------------------------------+
//     |
//     | the walk leaves it: gives back its listing and result node, in bulk
//     v
//   given back ---(a worker frees the listing and reuses the node)---> gone
//
// A folder is queued by whoever read its parent: a worker, or the walk for a folder it read itself.
// The walk waits (awaitRead) for a folder that is queued or being read, rather than read it again;
// it skips one whose file system has not answered the read for the patience (a share whose server
// went away), and a worker is started to stand in for the one stuck in that read. A folder a worker
// took but has not begun to read, because it waits behind such a read, the walk takes back and reads.
// The states but the stash live in ReadAheadState, under one lock. The walk takes that lock once per
// batch of ready folders and the workers wake only when half of the stash is used, so that neither
// waits on the other for each folder. At most tuning::mostAhead folders are ahead of the walk
// (ReadAheadState::roomAhead). When the walk ends, what is queued, being read or ready for it is
// dropped.
//
// Every table finds a folder by its FolderPath, made once by whoever read its parent; the walk names
// the folder it goes to next by its parent's, as the kept listings hold it (WalkFolder), and one name,
// so that no step of a deep walk compares or copies a whole path.

#include "FolderPath.h"
#include "FolderReader.h"
#include "ListingSource.h"
#include "ReadAheadState.h"
#include "WalkFolder.h"
#include "WalkOrder.h"
#include "WalkOrderQueue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

/** Where a folder the walk will enter stands after awaitRead. */
enum class ReadAheadWait {
    /** Read ahead, or not to be read ahead: the walk may enter it. */
    Ready,
    /** Still queued or being read. */
    Pending,
    /** Being read, with no answer from its file system for the patience: the walk skips it. */
    Unanswered,
};

/**
 * A walk under way through the folders below its start, reading ahead of it through the workers of
 * the lists' source (when it has any). Begun with the start folder and the rule for which folders
 * the walk enters; it ends when it goes out of scope. While it lives, the source hands out each
 * folder the walk entered as it was when the walk entered it. Everything is called on the walk's
 * thread, and the walk ends before its source does.
 */
class ReadAhead {
public:
    /**
     * Begins a walk of source's lists from start, taken as it is now: read anew unless it is
     * unchanged. No other walk of source may be under way. A start that cannot be read begins a walk
     * that reads nothing ahead.
     */
    ReadAhead(ListingSource& source, const std::string& start, WalkRule rule);
    /** Ends the walk: nothing more is read ahead, and what the walk gave back is freed. */
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    /**
     * Waits while the folder at path, one the walk will enter, is still queued or being read, for
     * longest at most, and tells where it stands then. What known says of path is as for
     * ListingSource::read.
     */
    ReadAheadWait awaitRead(const std::string& path, std::chrono::milliseconds longest,
                            KnownStart known = {});
    /** Gives back a listing the walk's lists are done with: a worker frees it, as it was mostly theirs. */
    void giveBack(SharedListing listing);

private:
    friend class ListingSource;

    std::uint64_t number() const { return m_number; }
    // The listing of a folder the walk enters, one the kept listings do not hold: as read ahead, or
    // read now; entered is the folder with its subfolders queued.
    SharedListing read(const std::string& path, ReadError& error, SharedWalkFolder& entered);
    // The folder at path, found from from, the deepest folder of the walk's it lies within, by the
    // names past it; one made anew where they lead off what the walk queued.
    FolderPath::Shared folderAt(std::string_view path, const KeptListings::KeptFolder& from) const;
    bool takeReadAhead(const FolderPath::Shared& folder, const std::string& path, ReadAheadResult& result,
                       std::optional<WalkOrderQueue::Place>& place);
    bool takeFromStash(const FolderPath* folder, ReadAheadResult& result);
    std::optional<ReadAheadWait> standing(const FolderPath& folder, bool& standInNeeded);
    bool takeBack(TakenFolder& taken);
    bool waitWhileBeingRead(std::unique_lock<SpinningMutex>& lock, const FolderPath& folder,
                            const std::string& path, ReadAheadResult& result);
    // The folder with its subfolders, which join found at place (nothing: at the end).
    SharedWalkFolder queueSubfolders(const FolderPath::Shared& folder,
                                     const std::optional<WalkOrderQueue::Place>& place,
                                     const FolderListing& listing, WalkOrderQueue::Found& found);
    void handOverSpent();

    ListingSource& m_source;
    // Null when the source has no workers: the walk then reads every folder itself.
    ReadAheadState* m_state;
    std::shared_ptr<const WalkRule> m_rule;
    std::uint64_t m_number = 0;

    // Ready folders the walk has moved out of the shared ones in one go.
    ReadyResults m_stash;
    // Where awaitRead last found a folder in the stash, for the read of it that comes next; forgotten
    // whenever the stash changes.
    std::optional<ReadyResults::iterator> m_foundInStash;
    std::vector<ReadyResults::node_type> m_spentNodes;
    std::vector<SharedListing> m_spentListings;
    // Folders taken back from workers that had not begun them, with their places, until the walk reads them.
    struct TakenBack {
        FolderPath::Shared folder;
        WalkOrderQueue::Place place;
    };
    std::unordered_map<const FolderPath*, TakenBack> m_takenBack;
};

} // namespace engine
