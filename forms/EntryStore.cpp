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

std::string_view EntryStore::headOf(std::string_view entry, bool& newHead) const
{
    // Most entries go on with the head of the entry before, which is asked first as it is cheaper.
    newHead = true;
    if (!m_heads.empty()) {
        const std::string_view last = m_heads.back();
        if (entry.starts_with(last) &&
            std::memchr(entry.data() + last.size(), '/', entry.size() - last.size()) == nullptr) {
            newHead = false;
            return last;
        }
    }
    // An entry whose text up to its last "/" were the last head would have gone on with it above.
    const std::size_t slash = entry.rfind('/');
    return entry.substr(0, slash == std::string_view::npos ? 0 : slash + 1);
}

void EntryStore::makeRoom(std::size_t bytes, bool newHead)
{
    // Room first, so that nothing can fail once an entry is half stored.
    if (newHead && m_heads.size() == m_heads.capacity()) {
        m_heads.reserve(m_heads.capacity() * 2 + 64);
    }
    if (bytes > m_roomInBlock || m_next == nullptr) {
        // An entry longer than a block gets a block of its own, of whole blocks.
        const std::size_t blockSize = (bytes / blockBytes + 1) * blockBytes;
        m_blocks.emplace_back(newBlock(blockSize));
        m_next = m_blocks.back().get();
        m_roomInBlock = blockSize;
    }
}

void EntryStore::append(std::string_view entry)
{
    bool newHead = false;
    const std::string_view head = headOf(entry, newHead);
    const std::string_view tail = entry.substr(head.size());
    if (m_entries.size() == m_entries.capacity()) {
        m_entries.reserve(m_entries.capacity() * 2 + 1024);
    }
    // A walk lists a folder's files after those of its subfolders, so a folder's head often starts the
    // one before it: down a chain thousands deep each is megabytes, and is kept once for them all.
    const bool headStored = newHead && !(!m_heads.empty() && m_heads.back().starts_with(head));
    makeRoom((headStored ? head.size() : 0) + tail.size(), newHead);
    if (headStored) {
        m_heads.emplace_back(store(head), head.size());
    } else if (newHead) {
        m_heads.emplace_back(m_heads.back().data(), head.size());
    }
    m_entries.push_back(Entry{store(tail), static_cast<std::uint32_t>(tail.size()),
                              static_cast<std::uint32_t>(m_heads.size() - 1)});
}

void EntryStore::replace(std::size_t index, std::string_view entry)
{
    Entry& replaced = m_entries[index];
    // An entry that keeps its folder keeps its head, as a renamed file does.
    const std::string_view oldHead = m_heads[replaced.head];
    bool newHead = !(entry.starts_with(oldHead) && std::memchr(entry.data() + oldHead.size(), '/',
                                                               entry.size() - oldHead.size()) == nullptr);
    std::string_view head = oldHead;
    if (newHead) {
        head = headOf(entry, newHead);
    }
    const std::string_view tail = entry.substr(head.size());
    makeRoom((newHead ? head.size() : 0) + tail.size(), newHead);
    std::uint32_t headIndex = replaced.head;
    if (newHead) {
        m_heads.emplace_back(store(head), head.size());
        headIndex = static_cast<std::uint32_t>(m_heads.size() - 1);
    } else if (head.data() != oldHead.data() || head.size() != oldHead.size()) {
        headIndex = static_cast<std::uint32_t>(m_heads.size() - 1);
    }
    replaced = Entry{store(tail), static_cast<std::uint32_t>(tail.size()), headIndex};
}

void EntryStore::erase(const std::vector<std::size_t>& indexes)
{
    std::size_t kept = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (next < indexes.size() && indexes[next] == i) {
            ++next;
            continue;
        }
        m_entries[kept++] = m_entries[i];
    }
    m_entries.resize(kept);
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
