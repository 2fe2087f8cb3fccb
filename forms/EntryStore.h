#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace forms {

/**
 * Texts kept back to back in blocks of two megabytes, so that millions of entries cost no
 * allocation each, and growing never copies what is stored nor needs twice its memory for a moment.
 */
class EntryStore {
public:
    std::size_t size() const { return m_starts.size(); }

    /** The entry at index, which must be below size(). */
    std::string_view at(std::size_t index) const { return {m_starts[index], m_lengths[index]}; }

    /** Appends an entry; throws std::bad_alloc when memory runs out, leaving the store as it was. */
    void append(std::string_view entry);

    void clear();

private:
    // The size of a large page, so that a block can be one.
    static constexpr std::size_t blockBytes = std::size_t{2} << 20;

    struct FreeBlock {
        void operator()(char* block) const;
    };
    static char* newBlock(std::size_t bytes);

    std::vector<std::unique_ptr<char[], FreeBlock>> m_blocks;
    std::size_t m_roomInBlock = 0;
    char* m_next = nullptr;
    std::vector<const char*> m_starts;
    std::vector<std::uint32_t> m_lengths;
};

} // namespace forms
