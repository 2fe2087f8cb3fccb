#pragma once

#include "FolderPath.h"

#include <cstddef>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

/**
 * The folders waiting to be read ahead of a depth-first walk, in the order the walk will enter
 * them (inWalkOrder). A folder taken off the queue leaves its place held, and its subfolders take
 * that place once they are found, so that they come after it and before its later siblings, as in
 * the walk; no step compares or copies a path, however deep. Folders are told apart by their
 * FolderPath objects. It also finds a waiting folder, so that the walk can take one it reached first
 * off the queue and put its subfolders in its place.
 */
class WalkOrderQueue {
private:
    struct Entry {
        FolderPath::Shared folder;
        // Taken off the queue: the entry only holds the place of the folder's subfolders.
        bool taken = false;
    };
    using Entries = std::list<Entry>;
    using Index = std::unordered_map<const FolderPath*, Entries::iterator>;

public:
    /**
     * Where a folder taken off the queue stood, for its subfolders. Good only in the queue that gave
     * it, until it is filled, and only while that queue is not cleared or swapped away.
     */
    using Place = Entries::iterator;

    struct Waiting {
        Place place;
        FolderPath::Shared folder;
    };

    /**
     * The subfolders of a few folders, gathered where the queue is not at hand (with no lock held):
     * joining the queue then only links them in.
     */
    class Found {
    public:
        /**
         * Adds the subfolders, in their listing's order, of the folder taken off the queue at place, or
         * of one that never was on it (nothing: they go last); the place is given up even with none.
         */
        void add(std::optional<Place> place, const std::vector<FolderPath::Shared>& subfolders);
        /** How many subfolders wait to join. */
        std::size_t size() const { return m_count; }
        /** Forgets what was gathered, places and all, as when it is for a walk that has ended. */
        void clear()
        {
            m_batches.clear();
            m_count = 0;
        }

    private:
        friend class WalkOrderQueue;
        struct Batch {
            std::optional<Place> place;
            Entries entries;
            std::vector<Index::node_type> index;
        };
        std::vector<Batch> m_batches;
        std::size_t m_count = 0;
    };

    /** Links in everything found, each batch in its place, which it gives up; found is left empty. */
    void join(Found& found);
    /** Whether no folder waits. */
    bool empty() const { return m_index.empty(); }
    /** How many folders wait. */
    std::size_t size() const { return m_index.size(); }
    /** Takes the waiting folder the walk will enter first, holding its place; the queue must not be empty. */
    Waiting takeFirst();
    /** Whether folder waits. */
    bool contains(const FolderPath* folder) const { return m_index.count(folder) != 0; }
    /** Takes a waiting folder off the queue, as when the walk reads it itself, and gives its place. */
    std::optional<Place> remove(const FolderPath* folder);
    /** Lets go of a place held with no subfolders to take it, as for a folder not read after all. */
    void giveUp(Place place) { m_entries.erase(place); }
    /** Swaps everything, held places included, with other: a walk's queue leaves in one step. */
    void swap(WalkOrderQueue& other) noexcept
    {
        m_entries.swap(other.m_entries);
        m_index.swap(other.m_index);
    }

private:
    Entries::iterator firstWaiting();

    // Waiting folders and held places, in walk order; folders being read hold places at the front.
    Entries m_entries;
    // Every waiting folder's entry.
    Index m_index;
};

} // namespace engine
