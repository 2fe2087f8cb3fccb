/*
 * Keeps folders in two maps: one sorted by place, whose first entry is taken next, and one from
 * path to place, which takeFirst and remove leave alone. Nothing here locks.
 */
#include "WalkOrderQueue.h"

namespace fslists {

void WalkOrderQueue::add(const Place& parent, std::vector<std::string>& subfolders)
{
    // The walk enters a folder's subfolders from the last to the first.
    const auto count = static_cast<std::uint32_t>(subfolders.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        Place place = parent;
        // Three subfolders under {2} get {2,2}, {2,1} and {2,0}, so the last listed sorts first.
        place.push_back(count - 1 - i);
        m_places[subfolders[i]] = place;
        // This empties the caller's string, so m_places has to be filled before it.
        m_waiting.emplace(std::move(place), std::move(subfolders[i]));
    }
}

WalkOrderQueue::Waiting WalkOrderQueue::takeFirst()
{
    auto first = m_waiting.begin();
    Waiting taken{first->first, std::move(first->second)};
    m_waiting.erase(first);
    return taken;
}

std::optional<WalkOrderQueue::Place> WalkOrderQueue::placeOf(const std::string& path) const
{
    const auto known = m_places.find(path);
    if (known == m_places.end()) {
        return std::nullopt;
    }
    return known->second;
}

void WalkOrderQueue::remove(const Place& place)
{
    m_waiting.erase(place);
}

void WalkOrderQueue::merge(WalkOrderQueue& other)
{
    // Entries whose key is already here stay behind in other.
    m_waiting.merge(other.m_waiting);
    m_places.merge(other.m_places);
}

void WalkOrderQueue::clear()
{
    m_waiting.clear();
    m_places.clear();
}

} // namespace fslists
