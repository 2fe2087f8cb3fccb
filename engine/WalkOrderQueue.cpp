/*
 * Keeps the folders to read in the order a walk comes to them, as a list with an index by folder
 * pointer. A folder taken or removed leaves its place in the list, where join later puts the
 * subfolders that add gathered for it.
 */
#include "WalkOrderQueue.h"

#include "WalkOrder.h"

namespace engine {

void WalkOrderQueue::Found::add(std::optional<Place> place, const std::vector<FolderPath::Shared>& subfolders)
{
    Batch batch{place, {}, {}};
    Index index;
    batch.index.reserve(subfolders.size());
    for (const FolderPath::Shared& subfolder : inWalkOrder(subfolders)) {
        batch.entries.push_back(Entry{subfolder, false});
        index.emplace(subfolder.get(), std::prev(batch.entries.end()));
        // The index node is allocated here, so that join only has to move it over.
        batch.index.push_back(index.extract(subfolder.get()));
    }
    m_count += subfolders.size();
    m_batches.push_back(std::move(batch));
}

void WalkOrderQueue::join(Found& found)
{
    for (Found::Batch& batch : found.m_batches) {
        // Splicing keeps the entries' iterators good, so the index nodes made with them still hold.
        if (batch.place) {
            // With A taken from A, B and its subfolders A1, A2 found, the list becomes A2, A1, B.
            m_entries.splice(*batch.place, batch.entries);
            m_entries.erase(*batch.place);
        } else {
            m_entries.splice(m_entries.end(), batch.entries);
        }
        for (Index::node_type& node : batch.index) {
            m_index.insert(std::move(node));
        }
    }
    found.clear();
}

WalkOrderQueue::Entries::iterator WalkOrderQueue::firstWaiting()
{
    // Only the places of folders being read come before it, a few.
    auto entry = m_entries.begin();
    // Needs an entry still waiting: with none, this would run past the end.
    while (entry->taken) {
        ++entry;
    }
    return entry;
}

WalkOrderQueue::Waiting WalkOrderQueue::takeFirst()
{
    const Place place = firstWaiting();
    // Goes before the move below, which empties the pointer that is the key.
    m_index.erase(place->folder.get());
    place->taken = true;
    return Waiting{place, std::move(place->folder)};
}

std::optional<WalkOrderQueue::Place> WalkOrderQueue::remove(const FolderPath* folder)
{
    const auto found = m_index.find(folder);
    if (found == m_index.end()) {
        return std::nullopt;
    }
    const Place place = found->second;
    m_index.erase(found);
    place->taken = true;
    place->folder.reset();
    return place;
}

} // namespace engine
