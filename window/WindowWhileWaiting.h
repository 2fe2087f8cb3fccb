#pragma once

#include "SearchCommands.h"
#include "engine/WhileWaiting.h"
#include "forms/Label.h"

#include <string>

/**
 * What the search window does while it waits for a file system in the middle of a handler: it
 * paints and takes a close, drops the user's other input, names the folder it waits for in the
 * status label and shows the busy pointer once the wait has lasted a moment (both as they were again
 * when it ends), and ends the wait on Escape (which also stops a search under way) or once the window
 * is closed.
 */
class WindowWhileWaiting : public engine::WhileWaiting {
public:
    WindowWhileWaiting(forms::Label& lblStatus, search::SearchCommands& search);

    bool keepWaiting(const std::string& path, std::chrono::milliseconds waited) override;
    void waitOver() override;
    /**
     * As keepWaiting, for the window's own work rather than a folder: caption is what the status label
     * says once the work has lasted a moment.
     */
    bool keepBusy(const std::string& caption, std::chrono::milliseconds waited);

    /** Ends every wait from now on at once: the window has been closed. */
    void windowClosed() { m_windowClosed = true; }

private:
    forms::Label& m_lblStatus;
    search::SearchCommands& m_search;
    bool m_windowClosed = false;
    bool m_shown = false;
    std::string m_captionBefore;
};
