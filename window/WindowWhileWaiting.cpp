/*
 * Answers a waiting caller's repeated polls, where false means give up; waitOver must follow, or
 * the caption and pointer stay changed.
 */
#include "WindowWhileWaiting.h"

#include "forms/EventPump.h"

#include <QGuiApplication>

WindowWhileWaiting::WindowWhileWaiting(forms::Label& lblStatus, search::SearchCommands& search)
    : m_lblStatus(lblStatus)
    , m_search(search)
{
}

bool WindowWhileWaiting::keepWaiting(const std::string& path, std::chrono::milliseconds waited)
{
    return keepBusy("Waiting for " + path, waited);
}

bool WindowWhileWaiting::keepBusy(const std::string& caption, std::chrono::milliseconds waited)
{
    if (m_windowClosed) {
        return false;
    }
    // Entered once per wait, so the caption saved is the one from before it, not the waiting text.
    if (!m_shown && waited >= forms::waitShownAfter) {
        m_captionBefore = m_lblStatus.caption();
        m_lblStatus.setCaption(caption);
        // Clicks and keys are dropped until the wait ends; the pointer says so, where a click would go.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_shown = true;
    }
    if (forms::pumpWhileBusy()) {
        if (m_search.searching()) {
            m_search.cmdStop_Click();
        }
        return false;
    }
    // The pump may have just handled a close, so the flag is read again.
    return !m_windowClosed;
}

void WindowWhileWaiting::waitOver()
{
    // A short wait changed nothing; Qt stacks override cursors, so each set needs exactly one
    // restore.
    if (m_shown) {
        m_lblStatus.setCaption(m_captionBefore);
        QGuiApplication::restoreOverrideCursor();
        m_shown = false;
    }
}
