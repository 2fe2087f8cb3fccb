#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/**
 * A found file: the path of its folder up to and with the last "/", and its bare name; a found folder
 * has its own path there, with its last "/", and an empty name.
 */
struct FoundFile {
    std::string_view folder;
    std::string_view name;
};

/**
 * Whether two views of a folder's path are the same stored one: the files of a folder share its view,
 * and the view of a folder may be the start of another's.
 */
inline bool sameView(std::string_view one, std::string_view other)
{
    return one.data() == other.data() && one.size() == other.size();
}

/** What a file is now, as a sort by size or date and a tooltip need it. */
struct FileFacts {
    std::int64_t size = 0;
    /** Its last change, in nanoseconds since 1970. */
    std::int64_t modifiedNs = 0;
};

/** Which facts a file gives where it is a link, and what counts as having facts. */
enum class FactsRule {
    /** A link gives those of its target, a dangling one its own, as a sort or a tooltip shows a file. */
    ThroughLinks,
    /** A link gives its own, never followed. */
    Own,
    /**
     * A link gives its own, but only where it leads to a regular file; a folder, a device, or a link to
     * one or to nothing has none: as fd filters by size.
     */
    OwnOfRegularFiles,
};

/**
 * The facts of the file name in the folder at folder (up to and with its last "/"), opened with no
 * link followed; a link is taken for what it leads to, a dangling one for itself; an empty name asks
 * the folder itself. Nothing when the file is gone or cannot be asked.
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
    friend class FactsAsking;

    // A size below zero says the file was not asked yet (notAsked) or was found gone.
    static constexpr std::int64_t notAsked = -1;
    static constexpr std::int64_t gone = -2;
    std::vector<FileFacts> m_facts;
};

/**
 * The asking of the facts a sort by size or date needs: those of a list's files not kept yet, asked
 * from copies of the files' texts in batches of one folder's files, each relative to its folder's
 * descriptor, on threads of their own, many at once, since on a share each waits for the network far
 * more than for a processor. The threads may outlive it: a call that never returns holds only its
 * own. Files in folders on a file system where the asks of an earlier sort are still stuck are not
 * asked: they stay not asked, and sort as gone.
 */
class FactsAsking {
public:
    /** How the asking ended. */
    enum class End { Answered, OutOfMemory, NoThread };

    /**
     * Makes ready to ask the files not asked yet in kept (made as many as the files when they are
     * not), which must not be touched until the asking is destroyed; each file's facts are taken by rule.
     * Throws std::bad_alloc when short of room.
     */
    FactsAsking(const std::vector<FoundFile>& files, KeptFacts& kept,
                FactsRule rule = FactsRule::ThroughLinks);
    /** Stops the asking, leaving the threads still in a call to end by themselves. */
    ~FactsAsking();
    FactsAsking(const FactsAsking&) = delete;
    FactsAsking& operator=(const FactsAsking&) = delete;

    /** Starts the threads that ask, as many as can be had of those it wants. */
    void start();
    /**
     * Waits until every file is answered, the asking goes on without the silent or is stopped, or no
     * thread is left to ask; then keeps in kept what was answered. The asks it goes on without leave
     * their file system stuck until they return. NoThread when no thread could be had to ask on.
     */
    End finish();
    /** Waits up to slice for finish to have nothing left to wait for; whether it has. */
    bool waitFor(std::chrono::milliseconds slice);
    /** Whether the files' file systems have not answered for patience while some are still asked. */
    bool silentFor(std::chrono::milliseconds patience) const;
    /** Ends the asking with the facts had so far, the files not yet answered staying not asked. */
    void goOnWithoutTheSilent();
    /** Ends the wait of finish at once. */
    void stop();

private:
    struct Asks;

    void keepWhatWasAsked();
    // Whether finish has nothing left to wait for; under the asks' mutex.
    bool overLocked() const;

    std::shared_ptr<Asks> m_asks;
    KeptFacts& m_kept;
};

} // namespace engine
