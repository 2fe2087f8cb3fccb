#pragma once

#include "EngineThread.h"
#include "ReadProgress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/** What found files can be sorted by. */
enum class ResultKey { Name, Folder, Extension, Size, Modified };

/** A found file: the path of its folder up to and with the last "/", and its bare name. */
struct FoundFile {
    std::string_view folder;
    std::string_view name;
};

/** What a file is now, as a sort by size or date and a tooltip need it. */
struct FileFacts {
    std::int64_t size = 0;
    /** Its last change, in nanoseconds since 1970. */
    std::int64_t modifiedNs = 0;
};

/**
 * The facts of the file name in the folder at folder (up to and with its last "/"), opened with no
 * link followed; a link is taken for what it leads to, a dangling one for itself. Nothing when the
 * file is gone or cannot be asked.
 */
std::optional<FileFacts> fileFacts(std::string_view folder, std::string_view name);

/**
 * The facts of the file at path, asked on a thread of its own and waited for at most limit, so that
 * a file system that does not answer costs the caller no more; nothing when gone or not answered.
 */
std::optional<FileFacts> fileFactsWithin(const std::string& path, std::chrono::milliseconds limit);

/** Found files in an order: for each place, the index of the file there; the files gone come last. */
struct ResultOrder {
    std::vector<std::uint32_t> order;
    /** How many files at the end of the order could not be asked for their facts: gone, or silent. */
    std::size_t gone = 0;
    /** Whether the sort ran out of memory, which leaves the order empty. */
    bool outOfMemory = false;
};

/**
 * A sort of found files, made on threads of the engine's own while the thread that asked for it
 * waits as it likes: names compare as the lists compare them, folders by their whole path a step at
 * a time, extensions and then names, sizes and dates by their value, the oldest first; files equal
 * by the key keep their order. A sort by size or date asks each file for its facts, relative to its
 * folder's descriptor, many at once; a file gone since it was found sorts last.
 *
 * The files' texts must stay as they are until the sort is done or destroyed; the facts are asked
 * from copies, so that a call that never returns holds only its own thread.
 */
class ResultSort {
public:
    /** Starts sorting files by key. */
    ResultSort(std::vector<FoundFile> files, ResultKey key);
    /** Ends the sort, waiting for the threads that read the files' texts, not for those asking facts. */
    ~ResultSort();
    ResultSort(const ResultSort&) = delete;
    ResultSort& operator=(const ResultSort&) = delete;

    /** Waits up to slice for the sort to end; whether it has. */
    bool waitFor(std::chrono::milliseconds slice);
    /** Whether the files' file systems have not answered for patience while facts are still asked. */
    bool silentFor(std::chrono::milliseconds patience) const;
    /** Sorts with the facts had so far, the files not yet asked counting as gone. */
    void goOnWithoutTheSilent();
    /** The order, once waitFor told the sort ended. */
    ResultOrder take();

private:
    struct Facts;
    struct Done;

    void sort(ResultKey key);
    void finish(ResultOrder result);

    std::vector<FoundFile> m_files;
    std::shared_ptr<Facts> m_facts;
    std::shared_ptr<Done> m_done;
    std::atomic<bool> m_stop{false};
    EngineThread m_sorter;
};

} // namespace engine
