#include "EntryStore.h"

#include <algorithm>
#include <cstring>

namespace forms {

void EntryStore::append(std::string_view entry)
{
    // Room first, so that nothing can fail once the entry is half stored.
    if (m_starts.size() == m_starts.capacity()) {
        const std::size_t capacity = m_starts.capacity() * 2 + 1024;
        m_starts.reserve(capacity);
        m_lengths.reserve(capacity);
    }
    if (entry.size() > m_roomInBlock || m_next == nullptr) {
        // An entry longer than a block gets a block of its own.
        const std::size_t bytes = std::max(blockBytes, entry.size());
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        m_next = m_blocks.back().get();
        m_roomInBlock = bytes;
    }
    std::memcpy(m_next, entry.data(), entry.size());
    m_starts.push_back(m_next);
    m_lengths.push_back(static_cast<std::uint32_t>(entry.size()));
    m_next += entry.size();
    m_roomInBlock -= entry.size();
}

void EntryStore::clear()
{
    m_blocks.clear();
    m_roomInBlock = 0;
    m_next = nullptr;
    m_starts.clear();
    m_lengths.clear();
}

} // namespace forms
