#pragma once

#include "engine/ReadAhead.h"
#include "forms/CommandButton.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/RuntimeError.h"
#include "forms/TextBox.h"
#include "fslists/DirListBox.h"
#include "fslists/DriveListBox.h"
#include "fslists/FileListBox.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace search {

/** The controls of the window that Search, Stop and the walk read and write. */
struct SearchControls {
    fslists::DriveListBox& drvList;
    fslists::DirListBox& dirList;
    fslists::FileListBox& fillist;
    forms::TextBox& txtSearchSpec;
    forms::CommandButton& cmdSearch;
    forms::CommandButton& cmdStop;
    forms::ListBox& lstFoundFiles;
    forms::Label& lblCount;
    forms::Label& lblStatus;
};

/**
 * Search and Stop, and the walk between them. The walk moves the folder list from folder to
 * folder, depth first and from the last subfolder to the first, and adds each folder's files
 * after those of all its subfolders; it yields to the window once per folder it enters, and
 * more often in huge folders and while it waits for a folder to be read.
 */
class SearchCommands {
public:
    /** The first few folders that could not be searched are named in the message at the end. */
    static constexpr std::size_t skippedFoldersNamed = 5;
    /**
     * Besides its yield on entering each folder, the walk yields while a folder it is about to
     * enter is still being read ahead of it, every readAheadWait, and after every
     * filesBetweenYields files it lists from one folder, and as the file list filters a huge
     * folder, so that Stop ends it at once even there. A folder whose file system does not answer
     * is skipped, and named among those that could not be searched; while the walk waits for one,
     * the status label names it.
     */
    static constexpr std::chrono::milliseconds readAheadWait{10};
    static constexpr int filesBetweenYields = 4096;

    explicit SearchCommands(const SearchControls& controls);

    /** Searches the folder the folder list shows; ignored while a search is under way. */
    void cmdSearch_Click();
    /** Ends the search under way at the walk's next yield, and shows the idle window at once. */
    void cmdStop_Click();
    /** Ends the search under way for good, with no message after it, as closing the window does. */
    void endForClose();

    /**
     * From now on, hands listener the description of each folder a walk cannot search, as it skips
     * it, in place of the message that names them when the walk ends.
     */
    void setSkipListener(std::function<void(const std::string& description)> listener)
    {
        m_skipListener = std::move(listener);
    }

    /** Whether a walk is under way. */
    bool searching() const { return m_walk != nullptr; }
    /** How many folders the last search entered. */
    std::int64_t foldersEntered() const { return m_foldersEntered; }

private:
    // What the walk does after a folder: go on with the next one, or return through every level at once.
    enum class WalkOutcome { CarryOn, Abandon };
    // What the walk does with a subfolder once it has waited for it to be read.
    enum class AwaitOutcome { Enter, Skip, Abandon };

    void search();
    // Puts the focus on Search, or on the pattern box with its text selected when the search was
    // started from there.
    void giveFocusBack();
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
        m_listMovesThen = m_form.dirList.moves();
    }
    // How many first bytes of the walk path up to length the folder list's path is known to share,
    // from where the walk put it last (0 when it has moved since).
    std::size_t listSharesWith(std::size_t length) const
    {
        return m_listAtLength != std::string::npos && m_form.dirList.moves() == m_listMovesThen
                   ? std::min(m_listAtLength, length)
                   : 0;
    }
    // Waits for the subfolder the walk path names, the first length bytes of which are its folder's.
    AwaitOutcome awaitReadAhead(std::size_t length);
    WalkOutcome listFiles(std::string_view directory);
    void addEntry(std::size_t prefixLength, std::string_view name);
    void showCount();
    void reportWalkError(const forms::RuntimeError& error);
    void skip(const forms::RuntimeError& error);
    void reportSkippedFolders();

    SearchControls m_form;
    // SearchRunning is what Stop and closing clear to end the walk, and the walk sets again in each
    // folder it enters, so it says "go on" rather than "a walk is under way"; m_walk says the
    // latter: it lives from the walk's start to its return, and refuses a second Search meanwhile.
    bool SearchRunning = false;
    std::unique_ptr<engine::ReadAhead> m_walk;
    // Whether the last search was started from the pattern box (with Enter), which gets the focus back.
    bool m_fromPatternBox = false;
    bool m_windowClosed = false;
    std::uint64_t m_found = 0;
    std::int64_t m_foldersEntered = 0;
    std::size_t m_skippedCount = 0;
    std::vector<std::string> m_skippedNamed;
    // Every skipped folder's description, one a line, for the message's details.
    std::string m_skippedAll;
    std::function<void(const std::string&)> m_skipListener;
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
};

} // namespace search
