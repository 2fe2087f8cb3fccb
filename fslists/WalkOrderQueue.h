#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace fslists {

/**
 * The folders waiting to be read ahead of a depth-first walk, in the order the walk will enter
 * them: a folder's subfolders from the last to the first, each one's own below it before the next.
 * It also remembers where each folder it was given comes in the walk, after it left the queue,
 * so that the subfolders of one read elsewhere can be put in their place too.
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

    /** Adds the subfolders, in their listing's order, of the folder at parent (empty: the start). */
    void add(const Place& parent, std::vector<std::string>& subfolders);
    /** Whether no folder waits. */
    bool empty() const { return m_waiting.empty(); }
    /** How many folders wait. */
    std::size_t size() const { return m_waiting.size(); }
    /**
     * Moves every folder of other, waiting or not, into this queue without copying it, so that a
     * queue filled elsewhere is joined in a few steps; a folder this queue already knows keeps its
     * place here.
     */
    void merge(WalkOrderQueue& other);
    /** Takes the waiting folder the walk will enter first; the queue must not be empty. */
    Waiting takeFirst();
    /** Where a folder given to the queue comes in the walk, waiting or not; nothing if never given. */
    std::optional<Place> placeOf(const std::string& path) const;
    /** Takes a waiting folder off the queue, as when the walk reads it itself; its place stays known. */
    void remove(const Place& place);
    /** Forgets every folder, waiting or not, as for a new walk. */
    void clear();

private:
    std::map<Place, std::string> m_waiting;
    std::unordered_map<std::string, Place> m_places;
};

} // namespace fslists
