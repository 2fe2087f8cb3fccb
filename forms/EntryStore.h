#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

/** Texts kept back to back in one buffer, so that millions of entries cost no allocation each. */
class EntryStore {
public:
    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }

    /** The entry at index, which must be below size(). */
    std::string_view at(std::size_t index) const
    {
        const std::uint64_t begin = index == 0 ? 0 : m_ends[index - 1];
        return std::string_view(m_bytes).substr(begin, m_ends[index] - begin);
    }

    /** Appends an entry; throws std::bad_alloc when memory runs out, leaving the store as it was. */
    void append(std::string_view entry)
    {
        const std::size_t oldSize = m_bytes.size();
        m_bytes.append(entry);
        try {
            m_ends.push_back(m_bytes.size());
        } catch (...) {
            m_bytes.resize(oldSize);
            throw;
        }
    }

    void clear()
    {
        m_bytes.clear();
        m_ends.clear();
    }

private:
    std::string m_bytes;
    std::vector<std::uint64_t> m_ends;
};

} // namespace forms
