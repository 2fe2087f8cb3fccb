#pragma once

#include "Desktop.h"
#include "PatternRecall.h"
#include "ResultActions.h"
#include "ResultFilter.h"
#include "SearchCommands.h"
#include "WindowResultSort.h"
#include "WindowWhileWaiting.h"
#include "forms/CheckBox.h"
#include "forms/CommandButton.h"
#include "forms/Frame.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/TextBox.h"
#include "fslists/DirListBox.h"
#include "fslists/DriveListBox.h"
#include "fslists/DriveTable.h"
#include "fslists/FileListBox.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

/**
 * The search window: the drive, folder and hidden file lists, the pattern box, Search and Stop,
 * Hidden, the result list and the box that shows a clicked result, with the actions on found
 * files. Controls carry the names the handlers use, and their widgets the same object names.
 */
class Form1 : public QWidget {
    Q_OBJECT

public:
    /**
     * Builds the window on the drives of drives, with the lists on startDirectory; the lists get every
     * folder from source, and desktop opens, shows and saves what the user asks of found files.
     */
    Form1(engine::ListingSource& source, fslists::DriveTable drives, const std::string& startDirectory,
          Desktop& desktop);
    ~Form1() override;

    /** Start-up: hides Stop, puts "*.*" in the pattern box and hands it to the file list. */
    void Form_Load();
    /**
     * Opens the start folder in the lists, else its nearest ancestor that can be read; called once the
     * window is shown, so that it answers while a folder that does not answer is waited for. Returns
     * whether the start folder itself was opened; when it was not, a message box (and the start note
     * listener first) says why and names the folder shown instead, unless the window was closed meanwhile.
     */
    bool openStartFolder();
    /** Hands listener the note of a start folder that could not be opened, before its message box shows. */
    void setStartNoteListener(std::function<void(const std::string& note)> listener)
    {
        m_startNoteListener = std::move(listener);
    }

    /** How many folders the last search entered. */
    std::int64_t foldersEntered() const { return m_search.foldersEntered(); }
    /** Hands listener each folder a search skips, as SearchCommands::setSkipListener does. */
    void setSkipListener(std::function<void(const std::string& description)> listener)
    {
        m_search.setSkipListener(std::move(listener));
    }

private:
    engine::ListingSource& m_source;
    fslists::DriveTable m_drives;

public:
    fslists::FileListBox fillist;
    forms::Label lblStatus;
    forms::Frame Frame1;
    forms::TextBox txtSearchSpec;
    forms::CommandButton cmdSearch;
    forms::CommandButton cmdStop;
    forms::Label Label1;
    forms::Label lblCount;
    forms::CheckBox chkHidden;
    fslists::DriveListBox drvList;
    forms::ListBox lstFoundFiles;
    fslists::DirListBox dirList;
    forms::TextBox Text1;

protected:
    /** Closing the window ends a search under way, and with it the program. */
    void closeEvent(QCloseEvent* event) override;

private:
    void layOutControls();
    // What a screen reader says each control is, and how the count is told.
    void describeControls();
    void connectHandlers();

    void drvList_Change();
    void dirList_Change();
    // Gives the file list the folder list's path.
    void followFolderList();
    void dirList_LostFocus();
    void txtSearchSpec_Change();
    void txtSearchSpec_GotFocus();
    void cmdSearch_Click();
    void chkHidden_Click();
    void lstFoundFiles_Click();
    void lstFoundFiles_DblClick();

    search::SearchCommands m_search;
    WindowWhileWaiting m_whileWaiting;
    WindowResultSort m_sorting;
    ResultFilter m_filter;
    ResultChanges m_changes;
    ResultActions m_resultActions;
    PatternRecall m_patternRecall;
    std::function<void(const std::string& note)> m_startNoteListener;
    // The folder list's count of moves and the file list's count of path changes when the file list
    // last followed the folder list.
    std::uint64_t m_followedMoves = 0;
    std::uint64_t m_fileListChangesThen = ~std::uint64_t{0};
};
