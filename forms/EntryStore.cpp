#include "EntryStore.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace forms {

std::string StoredEntry::text() const
{
    std::string text;
    text.reserve(size());
    text.append(head).append(tail);
    return text;
}

void EntryStore::append(std::string_view entry)
{
    // Most entries go on with the head of the entry before, which is asked first as it is cheaper.
    std::string_view head;
    bool newHead = true;
    if (!m_heads.empty()) {
        const std::string_view last = m_heads.back();
        if (entry.starts_with(last) &&
            std::memchr(entry.data() + last.size(), '/', entry.size() - last.size()) == nullptr) {
            head = last;
            newHead = false;
        }
    }
    // An entry whose text up to its last "/" were the last head would have gone on with it above.
    if (newHead) {
        const std::size_t slash = entry.rfind('/');
        head = entry.substr(0, slash == std::string_view::npos ? 0 : slash + 1);
    }
    const std::string_view tail = entry.substr(head.size());

    // Room first, so that nothing can fail once the entry is half stored.
    if (m_entries.size() == m_entries.capacity()) {
        m_entries.reserve(m_entries.capacity() * 2 + 1024);
    }
    if (newHead && m_heads.size() == m_heads.capacity()) {
        m_heads.reserve(m_heads.capacity() * 2 + 64);
    }
    const std::size_t bytes = (newHead ? head.size() : 0) + tail.size();
    if (bytes > m_roomInBlock || m_next == nullptr) {
        // An entry longer than a block gets a block of its own, of whole blocks.
        const std::size_t blockSize = (bytes / blockBytes + 1) * blockBytes;
        m_blocks.emplace_back(newBlock(blockSize));
        m_next = m_blocks.back().get();
        m_roomInBlock = blockSize;
    }
    if (newHead) {
        m_heads.emplace_back(store(head), head.size());
    }
    m_entries.push_back(Entry{store(tail), static_cast<std::uint32_t>(tail.size()),
                              static_cast<std::uint32_t>(m_heads.size() - 1)});
}

const char* EntryStore::store(std::string_view text)
{
    char* const stored = m_next;
    if (!text.empty()) {
        std::memcpy(stored, text.data(), text.size());
    }
    m_next += text.size();
    m_roomInBlock -= text.size();
    return stored;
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
    m_heads.clear();
    m_entries.clear();
}

} // namespace forms
