#pragma once

#include "PathHash.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

/**
 * The folders waiting to be read ahead of a depth-first walk, in the order the walk will enter
 * them (inWalkOrder).
 * It also finds a waiting folder by its path, so that the walk can take one it reached first off
 * the queue and put its subfolders in their place.
 */
class WalkOrderQueue {
public:
    // Where a folder comes in the walk: the ranks, from the top, of it and its ancestors among
    // their siblings in the order the walk enters them. Compared as sequences, a folder comes
    // after its ancestors and before its later siblings, as in the walk.
    using Place = std::vector<std::uint32_t>;

    struct Waiting {
        Place place;
        std::string path;
    };

    /** Adds the subfolders, in their listing's order, of the folder at parent (empty: the start), moving
     * their paths. */
    void add(const Place& parent, std::vector<std::string>& subfolders);
    /** Whether no folder waits. */
    bool empty() const { return m_waiting.empty(); }
    /** How many folders wait. */
    std::size_t size() const { return m_waiting.size(); }
    /**
     * Moves every folder of other into this queue without copying it, so that a queue filled
     * elsewhere is joined in a few steps; a folder waiting in both keeps its place here.
     */
    void merge(WalkOrderQueue& other);
    /** The length of the path of the waiting folder the walk will enter first; the queue must not be empty.
     */
    std::size_t firstPathLength() const { return m_waiting.begin()->second.size(); }
    /** Takes the waiting folder the walk will enter first; the queue must not be empty. */
    Waiting takeFirst();
    /** Whether the folder at path waits. */
    bool contains(const std::string& path) const { return m_byPath.count(path) != 0; }
    /** Takes a waiting folder off the queue, as when the walk reads it itself, and gives its place. */
    std::optional<Place> remove(const std::string& path);
    /** Forgets every folder, as for a new walk. */
    void clear();

private:
    using Waitlist = std::map<Place, std::string>;

    Waitlist m_waiting;
    // Every waiting folder by its path, the key a view of the path in its own node.
    std::unordered_map<std::string_view, Waitlist::iterator, PathHash, PathEqual> m_byPath;
};

} // namespace engine
