#include "EntryStore.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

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
        // An entry longer than a block gets a block of its own, of whole blocks.
        const std::size_t bytes = (entry.size() / blockBytes + 1) * blockBytes;
        m_blocks.emplace_back(newBlock(bytes));
        m_next = m_blocks.back().get();
        m_roomInBlock = bytes;
    }
    std::memcpy(m_next, entry.data(), entry.size());
    m_starts.push_back(m_next);
    m_lengths.push_back(static_cast<std::uint32_t>(entry.size()));
    m_next += entry.size();
    m_roomInBlock -= entry.size();
}

char* EntryStore::newBlock(std::size_t bytes)
{
    auto* block = static_cast<char*>(std::aligned_alloc(blockBytes, bytes));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    // Results come in faster than the kernel hands out small pages: a hundred megabytes of them
    // took 25,000 page faults on the window's thread, and take fifty in large pages. Where large
    // pages are not to be had, the advice is ignored.
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void EntryStore::FreeBlock::operator()(char* block) const
{
    std::free(block);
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
