#include "SearchCommands.h"

#include "forms/ErrorRule.h"
#include "forms/EventPump.h"
#include "forms/MessageBox.h"
#include "forms/ProgramEnd.h"
#include "fslists/SearchPattern.h"

#include <QScopeGuard>

#include <array>
#include <charconv>
#include <string>

namespace search {

SearchCommands::SearchCommands(const SearchControls& controls)
    : m_form(controls)
    , m_folders(controls.dirList)
    , m_walk(m_folders, controls.fillist, *this)
{
}

void SearchCommands::cmdSearch_Click()
{
    // A second search would run inside the first one's yield and walk the tree under its feet.
    if (m_walk.running()) {
        return;
    }
    forms::runHandler(forms::ErrorRule::EndSilently, {[this] {
                          search();
                      }});
}

void SearchCommands::search()
{
    m_plainWordFoundNothing.reset();
    m_stopped = false;
    const std::string pattern = m_form.txtSearchSpec.text();
    showSearching();

    // A highlighted folder that is not yet open is opened and searched, so that the window is never
    // left searching with no search under way.
    const std::string highlighted = m_form.dirList.list(m_form.dirList.listIndex());
    if (highlighted != m_form.dirList.path()) {
        try {
            m_form.dirList.setPath(highlighted);
        } catch (const forms::RuntimeError& error) {
            cmdStop_Click();
            forms::showDescription(error);
            return;
        }
    }

    m_skippedCount = 0;
    m_skippedNamed.clear();
    m_skippedAll.clear();
    const auto walkOver = qScopeGuard([this] {
        m_repaintsWhileWalking.reset();
        m_focusAtStart.reset();
    });
    // The walk counts as under way only once it has started: a start that fails leaves the
    // controls idle, and the next Search is not taken for one inside a walk.
    try {
        m_walk.run();
    } catch (...) {
        if (!m_focusAtStart) {
            cmdStop_Click();
        }
        throw;
    }
    m_repaintsWhileWalking.reset();
    // However soon the search ended after the count was last told, a screen reader hears its final count.
    m_form.lblCount.announceNow();
    m_form.cmdSearch.setVisible(true);
    // The focus goes back from Stop to where the search was started, unless the user put it somewhere
    // else while the walk ran.
    if (!m_windowClosed && m_focusAtStart && !m_focusAtStart->moved()) {
        giveFocusBack();
    }

    // A drive picked during the search has been walked away from; the drive list follows the folder list.
    m_form.drvList.setDrive(m_form.dirList.path());
    m_form.fillist.setPath(m_form.dirList.path());
    SearchRunning = false;
    m_form.cmdStop.setVisible(false);
    m_form.dirList.setVisible(true);
    reportSkippedFolders();
    if (!m_stopped && !m_windowClosed && m_form.lstFoundFiles.listCount() == 0 &&
        m_form.txtSearchSpec.text() == pattern) {
        m_plainWordFoundNothing = fslists::SearchPattern(pattern).plainWord();
    }
}

void SearchCommands::showSearching()
{
    m_fromPatternBox = m_form.txtSearchSpec.hasFocus();
    m_form.dirList.setVisible(false);
    m_form.cmdStop.setVisible(true);
    // Stop shows in place of Search and takes the focus of the control the search was started from,
    // so that Return or Space stops the search, and neither Tab nor a screen reader finds the button
    // Stop covers.
    if (m_fromPatternBox || m_form.cmdSearch.hasFocus()) {
        m_form.cmdStop.setFocus();
    }
    m_form.cmdSearch.setVisible(false);
    SearchRunning = false;
    m_form.lstFoundFiles.clear();
    m_form.lblCount.setCaption("0");
}

void SearchCommands::cmdStop_Click()
{
    forms::runHandler(forms::ErrorRule::PlatformDefault, {[this] {
                          m_stopped = m_walk.running();
                          SearchRunning = false;
                          // The count stands where the search stops: a screen reader hears it now.
                          m_form.lblCount.announceNow();
                          m_form.dirList.setVisible(true);
                          m_form.cmdSearch.setVisible(true);
                          // Stop is about to hide; the focus it had would fall to the next control.
                          if (m_form.cmdStop.hasFocus()) {
                              giveFocusBack();
                          }
                          m_form.cmdStop.setVisible(false);
                      }});
}

void SearchCommands::giveFocusBack()
{
    // A search started from the pattern box gives it the focus back, ready for the next pattern.
    if (m_fromPatternBox) {
        m_form.txtSearchSpec.setFocus();
        m_form.txtSearchSpec.setSelStart(0);
        m_form.txtSearchSpec.setSelLength(m_form.txtSearchSpec.length());
    } else {
        m_form.cmdSearch.setFocus();
    }
}

void SearchCommands::endForClose()
{
    m_windowClosed = true;
    SearchRunning = false;
}

WalkSettings SearchCommands::settings()
{
    return {m_form.txtSearchSpec.text(), m_form.chkHidden.value() != 0};
}

void SearchCommands::walkBegun()
{
    m_focusAtStart.emplace();
    m_repaintsWhileWalking.emplace();
}

void SearchCommands::folderEntered(std::string_view /*folder*/)
{
    SearchRunning = true;
}

bool SearchCommands::yield()
{
    forms::doEvents();
    return SearchRunning;
}

void SearchCommands::foundSoFar(std::uint64_t found)
{
    // The count has a blank before it, where a sign would go.
    std::array<char, 24> text{' '};
    const auto end = std::to_chars(text.data() + 1, text.data() + text.size(), found).ptr;
    m_form.lblCount.setCaption(std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
}

void SearchCommands::waitingFor(const std::string& folder)
{
    m_form.lblStatus.setCaption("Waiting for " + folder);
}

void SearchCommands::waitOver()
{
    // The label names the folder the walk is in again, as before the wait.
    m_form.lblStatus.setCaption(m_form.dirList.path());
}

void SearchCommands::walkFailed(const forms::RuntimeError& error, std::uint64_t found)
{
    if (error.errorNumber() == forms::ErrorNumber::OutOfMemory) {
        // The files found so far stay in the list, whichever ran out.
        forms::MessageBox::show(outOfMemoryMessage(m_form.lstFoundFiles.isFull(), found));
        return;
    }
    forms::showDescription(error);
    forms::endProgram(1);
}

void SearchCommands::folderSkipped(const forms::RuntimeError& error)
{
    ++m_skippedCount;
    if (m_skipListener) {
        m_skipListener(error.description());
        return;
    }
    if (m_skippedNamed.size() < skippedFoldersNamed) {
        m_skippedNamed.push_back(error.description());
    }
    m_skippedAll.append(error.description()).push_back('\n');
}

void SearchCommands::reportSkippedFolders()
{
    if (m_skippedCount == 0 || m_windowClosed || m_skipListener) {
        return;
    }
    std::string text = std::to_string(m_skippedCount) + (m_skippedCount == 1 ? " folder" : " folders") +
                       " could not be searched:\n";
    for (const std::string& description : m_skippedNamed) {
        text += "\n" + description;
    }
    if (m_skippedCount > m_skippedNamed.size()) {
        text += "\n... and " + std::to_string(m_skippedCount - m_skippedNamed.size()) +
                " more, all named in the details.";
        forms::MessageBox::show(text, m_skippedAll);
        return;
    }
    forms::MessageBox::show(text);
}

} // namespace search
