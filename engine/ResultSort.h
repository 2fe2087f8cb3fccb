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

/** The orders a list of found files can be in; Walk is the order the search found them in. */
enum class ResultOrder { Walk, Name, Folder, Extension, Size, Modified };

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
 * a file system that does not answer costs the caller no more; nothing when gone or not answered, or
 * no thread could be had. An ask left unanswered holds its thread until its file system answers;
 * meanwhile, and while a sort's asks left unanswered are stuck there, the files on that file system
 * get nothing at once, with no thread started for them.
 */
std::optional<FileFacts> fileFactsWithin(const std::string& path, std::chrono::milliseconds limit);

/**
 * What the files of a list were found to be, by each file's index in the list, kept for the list so
 * that each file is asked once however often the list is sorted: two numbers a file, taken the first
 * time a sort needs them. A file found gone, or that could not be asked, is kept as gone; one whose file
 * system did not answer before the sort went on without it is not kept, and the next sort asks it again.
 */
class KeptFacts {
public:
    /** Forgets every fact: count files, none asked yet; throws std::bad_alloc when there is no room. */
    void reset(std::size_t count);
    /** Forgets every fact and gives back their room. */
    void clear();
    /** How many files it keeps a place for. */
    std::size_t size() const { return m_facts.size(); }
    /** Forgets the files at indexes, those after them moving up, as a list's rows do when they are removed.
     */
    void erase(std::vector<std::size_t> indexes);
    /** The facts of the file at index: nothing when it was not asked or was found gone. */
    std::optional<FileFacts> at(std::size_t index) const;

private:
    friend class ResultSort;

    // A size below zero says the file was not asked yet (notAsked) or was found gone.
    static constexpr std::int64_t notAsked = -1;
    static constexpr std::int64_t gone = -2;
    std::vector<FileFacts> m_facts;
};

/**
 * A sort of found files, made on threads of the engine's own while the thread that asked for it
 * waits as it likes: names compare as the lists compare them, folders by their whole path a step at
 * a time, extensions and then names, sizes and dates by their value, the oldest first; files equal
 * by the key keep their order. A sort by size or date asks each file for its facts, relative to its
 * folder's descriptor, many at once, unless kept for the files already; a file gone since it was found
 * sorts last. The asks a sort goes on without (goOnWithoutTheSilent) leave their file system stuck until
 * they return: meanwhile a sort asks nothing there, and its files sort as gone. Whatever threads it
 * cannot have, it does without: short of them all it says so.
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
    struct Facts;
    struct Done;

    void sort(ResultOrder key);
    void sortByFacts(ResultOrder key);
    void keepWhatWasAsked();
    void finish(Outcome result);

    std::vector<FoundFile> m_files;
    KeptFacts m_ownFacts;
    KeptFacts* m_kept;
    std::shared_ptr<Facts> m_facts;
    std::shared_ptr<Done> m_done;
    std::atomic<bool> m_stop{false};
    EngineThread m_sorter;
};

} // namespace engine
