#pragma once

#include "EntryGathering.h"
#include "NameOrder.h"

#include <vector>

namespace engine {

/**
 * The buffers a thread reads and sorts folders in, kept from one folder to the next so that a folder
 * costs no allocation once they have grown.
 */
struct ThreadScratch {
    /** A folder's entries as read, before its listing gets them in name order (PosixFolderReader). */
    GatheredEntries gathered;
    /** What the kernel writes a folder's entries into (gatherEntries); empty until first needed. */
    std::vector<char> entryBuffer;
    /** Entries with their sort keys (sortByName). */
    std::vector<KeyedEntry> keyed;
};

/**
 * Makes scratch of its own the calling thread's while it lives, and frees it with itself; each of
 * the engine's threads has one for its whole run (EngineThread). A thread_local with a destructor
 * would need no scope, but the C library ends the program when it has no memory to note such a
 * destructor, where here an allocation that fails throws std::bad_alloc like any other.
 */
class ThreadScratchScope {
public:
    ThreadScratchScope() noexcept;
    ~ThreadScratchScope();
    ThreadScratchScope(const ThreadScratchScope&) = delete;
    ThreadScratchScope& operator=(const ThreadScratchScope&) = delete;

private:
    ThreadScratch m_scratch;
    ThreadScratch* m_outer;
};

/**
 * The calling thread's scratch while a ThreadScratchScope lives on it; own on a thread with none, whose
 * buffers then last only as long as the caller keeps own.
 */
ThreadScratch& threadScratchOr(ThreadScratch& own) noexcept;

} // namespace engine
