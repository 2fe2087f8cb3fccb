#pragma once

#include "engine/ReadAhead.h"
#include "forms/CheckBox.h"
#include "forms/CommandButton.h"
#include "forms/FocusMark.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/RuntimeError.h"
#include "forms/SyncBatch.h"
#include "forms/TextBox.h"
#include "fslists/DirListBox.h"
#include "fslists/DriveListBox.h"
#include "fslists/FileListBox.h"
#include "search/Walk.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    forms::CheckBox& chkHidden;
    forms::CommandButton& cmdSearch;
    forms::CommandButton& cmdStop;
    forms::ListBox& lstFoundFiles;
    forms::Label& lblCount;
    forms::Label& lblStatus;
};

/**
 * Search and Stop, and the window's side of the walk between them: the walk (search::Walk) moves the
 * folder list from folder to folder, and these show what it finds in the window's controls and pump
 * the window's events at its yields.
 */
class SearchCommands : private WalkRunner {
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
    static constexpr std::chrono::milliseconds readAheadWait = Walk::readAheadWait;
    static constexpr int filesBetweenYields = Walk::filesBetweenYields;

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

    /**
     * The plain word (SearchPattern::plainWord) the last search looked for, when that search ended by itself
     * having found nothing, with the pattern box still holding what it searched; nothing after a search that
     * found something, was stopped, failed or had the window closed under it, and during a search.
     */
    const std::optional<std::string>& plainWordFoundNothing() const { return m_plainWordFoundNothing; }

    /** Whether a walk is under way. */
    bool searching() const { return m_walk.running(); }
    /** How many folders the last search entered. */
    std::int64_t foldersEntered() const { return m_walk.foldersEntered(); }

private:
    // The folder list as the walk moves it: the window's, whose every move the file list follows.
    class ShownFolders final : public WalkedFolders {
    public:
        explicit ShownFolders(fslists::DirListBox& dirList)
            : m_dirList(dirList)
        {
        }
        const std::string& path() const override { return m_dirList.path(); }
        std::uint64_t moves() const override { return m_dirList.moves(); }
        engine::KnownStart knownStart(std::size_t sameStart) const override
        {
            return m_dirList.knownStart(sameStart);
        }
        void setPath(std::string_view path, std::size_t sameStart) override
        {
            m_dirList.setPath(path, sameStart);
        }
        const fslists::FolderList::SharedNames& sharedSubfolderNames() const override
        {
            return m_dirList.sharedSubfolderNames();
        }
        void setHidden(bool hidden) override { m_dirList.setHidden(hidden); }
        std::unique_ptr<engine::ReadAhead>
        beginWalk(std::shared_ptr<const engine::FolderSkips> skips) override
        {
            return m_dirList.beginWalk(std::move(skips));
        }

    private:
        fslists::DirListBox& m_dirList;
    };

    void search();
    // Puts the window in its searching look (Stop in place of Search, no folder list, no results yet),
    // with the walk not yet told to go on.
    void showSearching();
    // Puts the focus on Search, or on the pattern box with its text selected when the search was
    // started from there.
    void giveFocusBack();
    void reportSkippedFolders();

    WalkSettings settings() override;
    void walkBegun() override;
    void folderEntered(std::string_view folder) override;
    bool yield() override;
    bool goOn() const override { return SearchRunning; }
    void fileFound(std::string_view path) override { m_form.lstFoundFiles.addItem(path); }
    void foundSoFar(std::uint64_t found) override;
    void folderSkipped(const forms::RuntimeError& error) override;
    void waitingFor(const std::string& folder) override;
    void waitOver() override;
    void walkFailed(const forms::RuntimeError& error, std::uint64_t found) override;

    SearchControls m_form;
    ShownFolders m_folders;
    Walk m_walk;
    // SearchRunning is what Stop and closing clear to end the walk, and the walk sets again in each
    // folder it enters, so it says "go on" rather than "a walk is under way"; m_walk says the
    // latter: it runs from the walk's start to its return, and refuses a second Search meanwhile.
    bool SearchRunning = false;
    // Whether the last search was started from the pattern box (with Enter), which gets the focus back.
    bool m_fromPatternBox = false;
    bool m_windowClosed = false;
    // Whether Stop ended the search under way.
    bool m_stopped = false;
    std::optional<std::string> m_plainWordFoundNothing;
    // From the walk's start to its return: where the focus was then, and the batch that holds the
    // window's repaints meanwhile.
    std::optional<forms::FocusMark> m_focusAtStart;
    std::optional<forms::SyncBatch> m_repaintsWhileWalking;
    std::size_t m_skippedCount = 0;
    std::vector<std::string> m_skippedNamed;
    // Every skipped folder's description, one a line, for the message's details.
    std::string m_skippedAll;
    std::function<void(const std::string&)> m_skipListener;
};

} // namespace search
