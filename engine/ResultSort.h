#pragma once

#include "EngineThread.h"
#include "FileFacts.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

/** The orders a list of found files can be in; Walk is the order the search found them in. */
enum class ResultOrder { Walk, Name, Folder, Extension, Size, Modified };

/**
 * A sort of found files, made on threads of the engine's own while the thread that asked for it
 * waits as it likes: names compare as the lists compare them, folders by their whole path a step at
 * a time, extensions and then names, sizes and dates by their value, the oldest first; files equal
 * by the key keep their order. A found folder (an empty name) sorts by its own name among the files,
 * by folder right before what its folder holds, by extension and by size before every file, by date
 * by its own date. A sort by size or date first asks the files for their facts through a
 * FactsAsking, unless kept for the files already; a file gone since it was found sorts last. The asks
 * a sort goes on without (goOnWithoutTheSilent) leave their file system stuck until they return:
 * meanwhile a sort asks nothing there, and its files sort as gone. Whatever threads it cannot have,
 * it does without: short of them all it says so.
 *
 * The files' texts must stay as they are until the sort is done or destroyed; the facts are asked
 * from copies, so that a call that never returns holds only its own thread.
 */
class ResultSort {
public:
    /** Found files in an order: for each place, the index of the file there; the files gone come last. */
    struct Outcome {
        std::vector<std::uint32_t> order;
        /** How many files at the end of the order could not be asked for their facts: gone, or silent. */
        std::size_t gone = 0;
        /** Whether the sort ran out of memory, which leaves the order empty. */
        bool outOfMemory = false;
        /** Whether no thread could be had to sort on, or to ask the files on, which leaves the order empty.
         */
        bool noThread = false;
    };

    /**
     * Starts sorting files by key; by Walk, they stay in the order given. A sort by size or date takes the
     * facts kept for the files (made as many as the files when they are not) and keeps those it asks; kept
     * must not be touched until the sort is destroyed. With none given, it asks every file. Throws
     * std::bad_alloc when short of room.
     */
    ResultSort(std::vector<FoundFile> files, ResultOrder key, KeptFacts* kept = nullptr);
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
    Outcome take();

private:
    struct Done;

    void sort(ResultOrder key);
    void sortByFacts(ResultOrder key);
    void finish(Outcome result);

    std::vector<FoundFile> m_files;
    KeptFacts m_ownFacts;
    KeptFacts* m_kept;
    std::unique_ptr<FactsAsking> m_asking;
    std::shared_ptr<Done> m_done;
    std::atomic<bool> m_stop{false};
    EngineThread m_sorter;
};

} // namespace engine
