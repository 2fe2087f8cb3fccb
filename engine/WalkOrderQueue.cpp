/*
 * Keeps the waiting folders in a map sorted by place, with an index by path whose keys are views
 * into the strings of that map. Each change touches both, and an index entry must go while the
 * string it looks into still lives.
 */
#include "WalkOrderQueue.h"

#include "WalkOrder.h"

namespace engine {

void WalkOrderQueue::add(const Place& parent, std::vector<std::string>& subfolders)
{
    std::uint32_t rank = 0;
    // The last subfolder gets rank 0: below {2}, the listing a, b, c gives c {2, 0}, b {2, 1} and
    // a {2, 2}.
    for (std::string& subfolder : inWalkOrder(subfolders)) {
        Place place = parent;
        place.push_back(rank++);
        const auto [added, isNew] = m_waiting.emplace(std::move(place), std::move(subfolder));
        if (isNew) {
            m_byPath.emplace(added->second, added);
        }
    }
}

WalkOrderQueue::Waiting WalkOrderQueue::takeFirst()
{
    auto node = m_waiting.extract(m_waiting.begin());
    // Done before the path is moved out below, since the lookup compares against a view of that
    // very string.
    m_byPath.erase(node.mapped());
    return Waiting{std::move(node.key()), std::move(node.mapped())};
}

std::optional<WalkOrderQueue::Place> WalkOrderQueue::remove(const std::string& path)
{
    const auto found = m_byPath.find(path);
    if (found == m_byPath.end()) {
        return std::nullopt;
    }
    auto node = m_waiting.extract(found->second);
    m_byPath.erase(found);
    return std::move(node.key());
}

void WalkOrderQueue::merge(WalkOrderQueue& other)
{
    // Nodes move from queue to queue as they are, so no path is copied and the views stay good.
    while (!other.m_waiting.empty()) {
        auto node = other.m_waiting.extract(other.m_waiting.begin());
        auto byPath = other.m_byPath.extract(node.mapped());
        const auto inserted = m_waiting.insert(std::move(node));
        // When the place is already taken here, the other queue's folder and its index entry are
        // both dropped.
        if (inserted.inserted && !byPath.empty()) {
            byPath.mapped() = inserted.position;
            m_byPath.insert(std::move(byPath));
        }
    }
}

void WalkOrderQueue::clear()
{
    m_byPath.clear();
    m_waiting.clear();
}

} // namespace engine
