/*
 * Each call pumps events once and answers whether to go on waiting; waitOver then puts back the
 * label's earlier caption.
 */
#include "WindowWhileWaiting.h"

#include "forms/EventPump.h"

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
    // Runs once per wait: a second pass would save the waiting text as the caption to restore.
    if (!m_shown && waited >= forms::waitShownAfter) {
        m_captionBefore = m_lblStatus.caption();
        m_lblStatus.setCaption(caption);
        m_shown = true;
    }
    if (forms::pumpWhileBusy()) {
        if (m_search.searching()) {
            m_search.cmdStop_Click();
        }
        return false;
    }
    // Checked again because windowClosed() may have run during the pump.
    return !m_windowClosed;
}

void WindowWhileWaiting::waitOver()
{
    if (m_shown) {
        m_lblStatus.setCaption(m_captionBefore);
        m_shown = false;
    }
}
