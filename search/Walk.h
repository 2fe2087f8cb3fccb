#pragma once

#include "engine/ReadAhead.h"
#include "engine/Tuning.h"
#include "forms/RuntimeError.h"
#include "fslists/FileListBox.h"
#include "fslists/FolderList.h"
#include "fslists/SearchPattern.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace search {

/**
 * The folder list a walk moves from folder to folder: the window's, which shows where the walk is and
 * has the file list follow it, or one no one sees.
 */
class WalkedFolders {
public:
    virtual ~WalkedFolders() = default;

    /** The current folder (FolderList::path). */
    virtual const std::string& path() const = 0;
    /** How many times the current folder has changed (FolderList::moves). */
    virtual std::uint64_t moves() const = 0;
    /** What a path sharing its first sameStart bytes with the current one shares with the last read. */
    virtual engine::KnownStart knownStart(std::size_t sameStart) const = 0;
    /** Makes path current, as FolderList::setPath; raises the folder's read error when it cannot be read. */
    virtual void setPath(std::string_view path, std::size_t sameStart) = 0;
    /** The current folder's subfolders, in list order, shared. */
    virtual const fslists::FolderList::SharedNames& sharedSubfolderNames() const = 0;
    /** Whether hidden folders are listed, from the next listing on. */
    virtual void setHidden(bool hidden) = 0;
    /** Begins a walk below the current folder that skips what skips skips (FolderList::beginWalk). */
    virtual std::unique_ptr<engine::ReadAhead>
    beginWalk(std::shared_ptr<const engine::FolderSkips> skips) = 0;
};

/** What a walk lists a folder by: the pattern and whether hidden files and folders count. */
struct WalkSettings {
    std::string pattern;
    bool hidden = false;
};

/**
 * Whoever runs a walk: it gives the walk its settings, hears what the walk finds, lets its own user
 * act at the walk's yields and tells the walk whether to go on.
 */
class WalkRunner {
public:
    virtual ~WalkRunner() = default;

    /** The settings the next folder is listed with; asked at each folder, so that an edit counts from there.
     */
    virtual WalkSettings settings() = 0;
    /** The walk began, its start folder read: what follows until it returns is the walk's. */
    virtual void walkBegun() = 0;
    /** The walk entered folder, before its yield there. */
    virtual void folderEntered(std::string_view folder) = 0;
    /** Lets the runner's user act (Stop, edits); returns whether the walk goes on. */
    virtual bool yield() = 0;
    /** Whether the walk goes on, as the last yield, or a wait in the folder list, left it. */
    virtual bool goOn() const = 0;
    /** The walk found a file, path its full path; may raise error 7 when no more can be kept. */
    virtual void fileFound(std::string_view path) = 0;
    /** How many files the walk has found so far: told once per folder and before each yield. */
    virtual void foundSoFar(std::uint64_t found) = 0;
    /** The walk skipped a folder and goes on: error says which and why. */
    virtual void folderSkipped(const forms::RuntimeError& error) = 0;
    /** The walk has waited a moment for folder to be read ahead of it, and waits on. */
    virtual void waitingFor(const std::string& folder) = 0;
    /** The wait that waitingFor told of is over. */
    virtual void waitOver() = 0;
    /** The walk ends at once on error, found files found before it (an error 7 among them). */
    virtual void walkFailed(const forms::RuntimeError& error, std::uint64_t found) = 0;
};

/**
 * What a walk that ran out of memory (error 7) says, in the window and in a printed search alike: that
 * the list of results is full where it holds its capacity, else how many files it found.
 */
std::string outOfMemoryMessage(bool listFull, std::uint64_t found);

/**
 * The walk: from the folder list's current folder down, depth first and from the last subfolder to
 * the first, each folder's files after those of all its subfolders, through the read-ahead of the
 * engine. The pattern may also find folders, listed with a trailing "/" just before the files of the
 * folder that holds them, and skip folders, which are neither entered nor read ahead. Knows no control: it
 * tells its runner what happens and asks it whether to go on. It yields once per folder it enters, and more
 * often in huge folders and while it waits for a folder to be read.
 */
class Walk {
public:
    /** How long one wait for a folder read ahead lasts before the walk yields and waits again. */
    static constexpr std::chrono::milliseconds readAheadWait = engine::tuning::waitSlice;
    /** How many files the walk lists from one folder between two yields. */
    static constexpr int filesBetweenYields = 4096;

    Walk(WalkedFolders& folders, fslists::FileListBox& files, WalkRunner& runner);

    /**
     * Walks the folder list's current folder and returns when the walk ends, whichever way; raises what
     * the walk's start raised (out of memory) when it cannot begin, and nothing is walked then.
     */
    void run();

    /** Whether a walk is under way. */
    bool running() const { return m_readAhead != nullptr; }
    /** How many folders the last walk entered. */
    std::int64_t foldersEntered() const { return m_foldersEntered; }
    /** How many files the last walk found. */
    std::uint64_t found() const { return m_found; }

private:
    // What the walk does after a folder: go on with the next one, or return through every level at once.
    enum class WalkOutcome { CarryOn, Abandon };
    // What the walk does with a subfolder once it has waited for it to be read.
    enum class AwaitOutcome { Enter, Skip, Abandon };

    // Takes the settings for the folder the walk path's first directoryLength bytes name; a pattern
    // edited since is compiled, and the standing of that folder and of those above it worked out anew.
    void applySettings(std::size_t directoryLength);
    fslists::SearchPattern::FolderState folderState() const { return m_folderStates.back(); }
    fslists::SearchPattern::FolderState subfolderState(std::string_view name) const
    {
        return m_pattern->subfolderState(folderState(), name);
    }
    WalkOutcome WalkDirectory(std::size_t directoryLength, std::size_t returnLength);
    WalkOutcome walkFolder(std::size_t directoryLength, std::size_t returnLength);
    // Puts the folder list back on the walk path's first length bytes, the folder's parent. Apart from
    // walkFolder, as skipTooDeep is, so that what they hold takes no room in the frame the walk has for
    // each level it is down.
    [[gnu::noinline]] void returnTo(std::size_t length);
    // Skips the subfolder the walk path's first length bytes name, for want of room to go down.
    [[gnu::noinline]] void skipTooDeep(std::size_t length);
    std::string_view walkPathTo(std::size_t length) const
    {
        return std::string_view(m_walkPath).substr(0, length);
    }
    // Makes the walk path's first length bytes the folder list's current folder; false, with the
    // folder skipped, when it cannot be read.
    bool moveTo(std::size_t length);
    // Notes that the walk has put the folder list on its path's first length bytes.
    void noteListAt(std::size_t length)
    {
        m_listAtLength = length;
        m_listMovesThen = m_folders.moves();
    }
    // How many first bytes of the walk path up to length the folder list's path is known to share,
    // from where the walk put it last (0 when it has moved since).
    std::size_t listSharesWith(std::size_t length) const
    {
        return m_listAtLength != std::string::npos && m_folders.moves() == m_listMovesThen
                   ? std::min(m_listAtLength, length)
                   : 0;
    }
    // Waits for the subfolder the walk path names, the first length bytes of which are its folder's.
    AwaitOutcome awaitReadAhead(std::size_t length);
    WalkOutcome listFiles(std::string_view directory);
    // Lists the subfolders the pattern finds, of those the walk found in the folder at directory.
    WalkOutcome listFoundFolders(std::string_view directory, const std::vector<std::string>& subfolders);
    // Lists each of the count names name(index) gives, in the folder at directory, with suffix after it.
    template <typename Name>
    WalkOutcome listNames(std::string_view directory, std::size_t count, const Name& name,
                          std::string_view suffix);
    void addEntry(std::size_t prefixLength, std::string_view name, std::string_view suffix);
    void skip(const forms::RuntimeError& error);

    WalkedFolders& m_folders;
    fslists::FileListBox& m_files;
    WalkRunner& m_runner;
    // Lives from the walk's start to its return.
    std::unique_ptr<engine::ReadAhead> m_readAhead;
    std::uint64_t m_found = 0;
    std::int64_t m_foldersEntered = 0;
    // The path of the folder the walk is at: each level of the walk knows its folder by the length
    // of its path, the start of this, so that a deep walk holds the deepest path once rather than
    // every path down to it.
    std::string m_walkPath;
    // Where the walk last put the folder list, by the length of the walk path then and the list's
    // count of moves: while neither the list has moved since nor the walk path changed within that
    // length, the list is there still, and going there again compares no paths (npos: nowhere known).
    std::size_t m_listAtLength = std::string::npos;
    std::uint64_t m_listMovesThen = 0;
    std::string m_entry;
    std::string m_patternText;
    std::shared_ptr<const fslists::SearchPattern> m_pattern;
    // The standing against the pattern of each folder from the start down to the one the walk is in.
    std::vector<fslists::SearchPattern::FolderState> m_folderStates;
    // The length of the start folder's path, where the names the standings come from begin.
    std::size_t m_startLength = 0;
    // The subfolders of the folder being listed that the pattern finds.
    std::vector<const std::string*> m_foundFolders;
};

} // namespace search
