#pragma once

#include "CommandLine.h"
#include "Form1.h"
#include "SystemDesktop.h"
#include "engine/ListingSource.h"
#include "engine/PosixFolderReader.h"

#include <string>

/**
 * The search window over this machine's file system, as the program starts it: the mounted
 * drives, the lists' source that reads ahead on other cores, the session's desktop, and Form1 built and
 * loaded on startDirectory.
 */
class SystemForm {
public:
    explicit SystemForm(const std::string& startDirectory);

    /** The reader of this machine's folders that every search of the program reads through. */
    static engine::PosixFolderReader& programReader();
    /** The program's current folder, or "/" when it has none. */
    static std::string currentDirectory();

    Form1& form() { return m_form; }
    /**
     * Shows the window and opens the start folder in it, the window answering while it waits, as
     * request asks: its pattern in the pattern box, Hidden ticked once the start folder is open, and
     * Search clicked as soon as the event loop runs. A start folder that cannot be opened is named on
     * standard error and in a message box, and is not searched. Returns false when the window was
     * closed meanwhile, and the program is to end.
     */
    bool showAsAsked(const CommandLine::StartRequest& request);
    /** Clicks Search, as the user does; returns when the search is over. */
    void clickSearch();

private:
    engine::ListingSource m_source;
    SystemDesktop m_desktop;
    Form1 m_form;
};
