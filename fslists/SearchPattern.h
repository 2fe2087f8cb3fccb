#pragma once

#include "PatternParts.h"
#include "WildcardPattern.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fslists {

// The grammar, part by part ("/*" cannot stand in a block comment):
//   *.c              files by name, as the file-name filter matches them
//   build/           folders by name, found as results
//   !node_modules/   folders never entered: nothing in them is found, and a skip wins over a find
//   src/*.c          files by the end of their path below the start folder, name by name: "*" and
//                    "?" stay within a name, "**" is any number of folders (none too), a name is
//                    trimmed of blanks
//   /tests/*.py      the same from the start folder on
//   docs/**          what is inside docs, at any depth, and not docs itself (as docs/**/*)
//   src/**/gen/, !/build/   the same for folders, found or skipped
// With no part that finds anything ("!build/" alone) every file is found, as with an empty pattern;
// with parts that find only folders ("build/") no file is.

/**
 * A compiled search pattern: parts that find files, find folders, skip folders and match paths
 * below the start folder. A walk carries a FolderState down from the start folder, one name at a
 * time, and asks of each folder which subfolders it skips or finds and which file names it finds.
 * States belong to the pattern that made them: after an edit of the pattern they are made anew.
 *
 * Every const member may be called from several threads at once.
 */
class SearchPattern {
public:
    /**
     * Compiles a pattern; never fails. Parts are split at ";" and trimmed as file-name patterns are.
     * A part with an empty name ("/" or "!/" alone, "a//b", "//x") finds nothing, as every part with
     * a "/" did before, and counts as a part that finds files. A "!" part without a trailing "/" is
     * the plain name it always was.
     */
    explicit SearchPattern(std::string_view pattern);
    ~SearchPattern();
    SearchPattern(const SearchPattern&) = delete;
    SearchPattern& operator=(const SearchPattern&) = delete;

    /**
     * Where a folder below the start stands against the path parts: a small number, the start
     * folder's being startFolder. A state this pattern did not make is taken as the start folder's.
     */
    using FolderState = std::uint32_t;
    static constexpr FolderState startFolder = 0;

    /**
     * The state of the subfolder name of a folder in state folder. Costs what the parts in play
     * cost, whatever the depth; without path parts it is always startFolder and takes no lock.
     */
    FolderState subfolderState(FolderState folder, std::string_view name) const;

    /**
     * Whether the subfolder name of a folder in state folder is skipped: never entered, nothing in
     * it found.
     */
    bool skipsFolder(FolderState folder, std::string_view name) const;

    /**
     * Whether the subfolder name of a folder in state folder is found, a result row; never where it
     * is skipped.
     */
    bool findsFolder(FolderState folder, std::string_view name) const;

    /**
     * The filter for the names of the files directly in a folder in state folder: the same object
     * for every state with the same parts in play, so that a walk compiles nothing per folder.
     */
    std::shared_ptr<const WildcardPattern> fileNames(FolderState folder) const;

    // "**/x" holds a "/" but is the plain name "x", and makes no states.
    /**
     * Whether folders can differ in state: some part holds a "/" other than one trailing "/" and
     * means more than a plain name. Without, every folder is startFolder.
     */
    bool hasPathParts() const { return !m_pathParts.empty(); }

    /** Whether some part skips folders. */
    bool skipsFolders() const { return m_skipsFolders; }

    /** Whether some part finds folders. */
    bool findsFolders() const { return m_findsFolders; }

    /**
     * The word, when the whole pattern is one part with no wildcard and no "/" (for the offer to
     * search "*WORD*" when it found nothing); nothing otherwise.
     */
    std::optional<std::string> plainWord() const { return m_plainWord; }

private:
    // One name of a path part: the positions of all path parts are numbered in one row, so that a
    // state is the set of positions a folder's path has reached.
    struct Position {
        // The name's filter; none for "**", which takes any number of folders.
        std::unique_ptr<const WildcardPattern> name;
        // Set for the last name of its part, which is matched against the folder's entries.
        bool last = false;
    };

    // A part with a path: what it is about, and its last name, matched against a folder's entries.
    struct PathPart {
        PartKind kind = PartKind::Files;
        std::uint32_t lastPosition = 0;
        std::string lastName;
    };

    // What a folder in one state finds and skips; made once, never changed after.
    struct State {
        std::vector<std::uint64_t> words;
        std::shared_ptr<const WildcardPattern> fileNames;
        // None where no part in play finds, or skips, folders.
        std::shared_ptr<const WildcardPattern> foundFolders;
        std::shared_ptr<const WildcardPattern> skippedFolders;
        // The positions a subfolder's name may step past, and where every subfolder stands
        // whatever its name ("**" takes any).
        std::vector<std::uint32_t> steps;
        std::vector<std::uint64_t> staying;
        // A subfolder's state by which of the steps its name matched, once known, so that a walk
        // takes no lock for a folder like one seen before; none for states with many steps.
        std::unique_ptr<std::atomic<FolderState>[]> successors;
    };

    static constexpr FolderState unknownState = std::numeric_limits<FolderState>::max();

    // Positions as bits, so a state is a few words however deep the folder.
    struct WordsHash {
        using is_transparent = void;
        std::size_t operator()(std::span<const std::uint64_t> words) const;
    };
    struct WordsEqual {
        using is_transparent = void;
        bool operator()(std::span<const std::uint64_t> left, std::span<const std::uint64_t> right) const;
    };

    void addPositionWithFollowers(std::span<std::uint64_t> words, std::uint32_t position) const;
    std::unique_ptr<State> makeState(std::span<const std::uint64_t> words) const;
    std::shared_ptr<const WildcardPattern> filterOf(const std::string& parts) const;
    const State& stateOf(FolderState folder) const;
    FolderState intern(std::span<const std::uint64_t> words) const;

    std::vector<std::string> m_plainFileNames;
    std::vector<std::string> m_plainFoundFolders;
    std::vector<std::string> m_plainSkippedFolders;
    std::vector<PathPart> m_pathParts;
    std::vector<Position> m_positions;
    std::size_t m_wordCount = 0;
    bool m_everyFile = false;
    bool m_skipsFolders = false;
    bool m_findsFolders = false;
    std::optional<std::string> m_plainWord;
    // For folders where parts find files, but none in play there.
    std::shared_ptr<const WildcardPattern> m_noFile;

    // The start folder's state, never changed once made, is read without the lock.
    std::unique_ptr<const State> m_start;

    // States made as folders are reached, and the filters they share; kept until the pattern goes.
    mutable std::shared_mutex m_lock;
    mutable std::vector<std::unique_ptr<const State>> m_states;
    // The states by number, read without the lock, since a walk asks about each folder several
    // times: block b holds the numbers from 2^b to 2^(b+1) - 1, and is never moved once made.
    static constexpr std::size_t blockCount = 32;
    using StateBlock = std::unique_ptr<std::atomic<const State*>[]>;
    mutable std::array<std::atomic<std::atomic<const State*>*>, blockCount> m_blocks{};
    mutable std::vector<StateBlock> m_blockStorage;
    mutable std::unordered_map<std::vector<std::uint64_t>, FolderState, WordsHash, WordsEqual> m_stateIds;
    mutable std::unordered_map<std::string, std::shared_ptr<const WildcardPattern>> m_filters;
};

} // namespace fslists
