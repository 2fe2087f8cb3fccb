#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

/** An entry as a store keeps it: its text is its head followed by its tail. */
struct StoredEntry {
    std::string_view head;
    std::string_view tail;

    std::size_t size() const { return head.size() + tail.size(); }
    std::string text() const;
};

/**
 * Texts kept back to back in blocks of two megabytes, so that millions of entries cost no
 * allocation each, and growing never copies what is stored nor needs twice its memory for a moment.
 * An entry's text up to its last "/" is its head, kept once for a run of entries with the same
 * head: the paths of one folder's files keep the folder's path once.
 */
class EntryStore {
public:
    std::size_t size() const { return m_entries.size(); }

    /** The entry at index, which must be below size(). */
    StoredEntry at(std::size_t index) const
    {
        const Entry& entry = m_entries[index];
        return {m_heads[entry.head], {entry.tail, entry.tailLength}};
    }

    /** Appends an entry; throws std::bad_alloc when memory runs out, leaving the store as it was. */
    void append(std::string_view entry);
    /**
     * Gives the entry at index, which must be below size(), the text entry; throws std::bad_alloc when
     * memory runs out, leaving the store as it was. The old text's bytes stay stored until clear().
     */
    void replace(std::size_t index, std::string_view entry);
    /** Removes the entries at indexes, which are below size(), sorted and distinct; the others keep their
     * order. */
    void erase(const std::vector<std::size_t>& indexes);

    void clear();

private:
    // The size of a large page, so that a block can be one.
    static constexpr std::size_t blockBytes = std::size_t{2} << 20;

    struct FreeBlock {
        void operator()(char* block) const;
    };
    static char* newBlock(std::size_t bytes);
    // Copies text into the current block, which has room for it.
    const char* store(std::string_view text);
    // Makes room for bytes more bytes in the current block, and for a head more when newHead.
    void makeRoom(std::size_t bytes, bool newHead);
    // The head an entry goes under: that of the last entry when it is the same, else a new one.
    std::string_view headOf(std::string_view entry, bool& newHead) const;

    struct Entry {
        const char* tail;
        std::uint32_t tailLength;
        std::uint32_t head;
    };

    std::vector<std::unique_ptr<char[], FreeBlock>> m_blocks;
    std::size_t m_roomInBlock = 0;
    char* m_next = nullptr;
    std::vector<std::string_view> m_heads;
    std::vector<Entry> m_entries;
};

} // namespace forms
