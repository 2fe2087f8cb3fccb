#include "SearchCommands.h"

#include "DirectoryPrefix.h"
#include "WalkStack.h"
#include "engine/PathSyntax.h"
#include "engine/WalkOrder.h"
#include "forms/ErrorRule.h"
#include "forms/EventPump.h"
#include "forms/FocusMark.h"
#include "forms/MessageBox.h"
#include "forms/ProgramEnd.h"
#include "forms/SyncBatch.h"
#include "fslists/ReadFailure.h"

#include <QScopeGuard>

#include <array>
#include <cerrno>
#include <charconv>
#include <string>

namespace search {

SearchCommands::SearchCommands(const SearchControls& controls)
    : m_form(controls)
{
}

void SearchCommands::cmdSearch_Click()
{
    // A second search would run inside the first one's yield and walk the tree under its feet.
    if (m_walk) {
        return;
    }
    forms::runHandler(forms::ErrorRule::EndSilently, {[this] {
                          search();
                      }});
}

void SearchCommands::search()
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
    m_found = 0;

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

    m_form.fillist.setPattern(m_form.txtSearchSpec.text());
    const std::string startPath = m_form.dirList.path();
    m_foldersEntered = 0;
    m_skippedCount = 0;
    m_skippedNamed.clear();
    m_skippedAll.clear();
    // The walk counts as under way only once it has started: a start that fails leaves the
    // controls idle, and the next Search is not taken for one inside a walk.
    try {
        m_walk = m_form.dirList.beginWalk();
    } catch (...) {
        cmdStop_Click();
        throw;
    }
    const forms::FocusMark focusAtStart;
    {
        // Filtering a huge folder yields as the walk does, and a Stop meanwhile ends its filtering.
        m_form.fillist.setYield([this] {
            forms::doEvents();
            return SearchRunning;
        });
        const auto walkEnds = qScopeGuard([this] {
            m_form.fillist.setYield({});
            m_walk.reset();
        });
        const forms::SyncBatch repaintsWhileWalking;
        // However deep the tree, the walk has room to go down on a stack of its own.
        m_walkPath = startPath;
        noteListAt(m_walkPath.size());
        WalkStack::run([&] { WalkDirectory(m_walkPath.size(), 0); });
    }
    // However soon the search ended after the count was last told, a screen reader hears its final count.
    m_form.lblCount.announceNow();
    m_form.cmdSearch.setVisible(true);
    // The focus goes back from Stop to where the search was started, unless the user put it somewhere
    // else while the walk ran.
    if (!m_windowClosed && !focusAtStart.moved()) {
        giveFocusBack();
    }

    // A drive picked during the search has been walked away from; the drive list follows the folder list.
    m_form.drvList.setDrive(m_form.dirList.path());
    m_form.fillist.setPath(m_form.dirList.path());
    SearchRunning = false;
    m_form.cmdStop.setVisible(false);
    m_form.dirList.setVisible(true);
    reportSkippedFolders();
}

void SearchCommands::cmdStop_Click()
{
    forms::runHandler(forms::ErrorRule::PlatformDefault, {[this] {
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

// The folder is the walk path's first directoryLength bytes, its parent's the first returnLength
// (0 for the start folder): the folder list's own path moves on as the walk goes down.
SearchCommands::WalkOutcome SearchCommands::WalkDirectory(std::size_t directoryLength,
                                                          std::size_t returnLength)
{
    ++m_foldersEntered;
    SearchRunning = true;
    forms::doEvents();
    if (!SearchRunning) {
        return WalkOutcome::Abandon;
    }
    WalkOutcome outcome = WalkOutcome::CarryOn;
    forms::runHandler(forms::ErrorRule::OwnHandler, {[&] {
                          outcome = walkFolder(directoryLength, returnLength);
                      }},
                      [&](const forms::RuntimeError& error) {
                          outcome = WalkOutcome::Abandon;
                          reportWalkError(error);
                      });
    return outcome;
}

SearchCommands::WalkOutcome SearchCommands::walkFolder(std::size_t directoryLength, std::size_t returnLength)
{
    // Whatever ran during the yield (a drive change) may have moved the folder list away.
    if (!moveTo(directoryLength)) {
        return WalkOutcome::CarryOn;
    }
    // The subfolders as the walk found them: whatever changes in the tree or in the Hidden box
    // while the walk is below this folder, each of them is walked exactly once.
    const fslists::FolderList::SharedNames subfolders = m_form.dirList.sharedSubfolderNames();
    for (const std::string& name : engine::inWalkOrder(*subfolders)) {
        if (!SearchRunning) {
            break;
        }
        // The walk path is the subfolder's while this level looks at it; the levels below keep its start.
        m_walkPath.resize(directoryLength);
        if (m_listAtLength > directoryLength) {
            m_listAtLength = std::string::npos;
        }
        if (!engine::isRoot(m_walkPath)) {
            m_walkPath.push_back('/');
        }
        m_walkPath.append(name);
        const std::size_t subfolderLength = m_walkPath.size();
        const AwaitOutcome awaited = awaitReadAhead(directoryLength);
        if (awaited == AwaitOutcome::Abandon) {
            return WalkOutcome::Abandon;
        }
        if (awaited == AwaitOutcome::Skip) {
            continue;
        }
        if (!moveTo(directoryLength)) {
            return WalkOutcome::CarryOn;
        }
        if (!WalkStack::roomForOneMoreLevel()) {
            skipTooDeep(subfolderLength);
            continue;
        }
        if (moveTo(subfolderLength) &&
            WalkDirectory(subfolderLength, directoryLength) == WalkOutcome::Abandon) {
            return WalkOutcome::Abandon;
        }
    }
    if (!moveTo(directoryLength)) {
        return WalkOutcome::CarryOn;
    }
    if (listFiles(walkPathTo(directoryLength)) == WalkOutcome::Abandon) {
        return WalkOutcome::Abandon;
    }
    if (returnLength != 0) {
        returnTo(returnLength);
    }
    return WalkOutcome::CarryOn;
}

void SearchCommands::returnTo(std::size_t length)
{
    // A parent that is gone by now is reported when its own walk tries to go back to it.
    forms::runHandler(forms::ErrorRule::IgnoreEachStep, {[&] {
                          m_form.dirList.setPath(walkPathTo(length), listSharesWith(length));
                          noteListAt(length);
                      }});
}

void SearchCommands::skipTooDeep(std::size_t length)
{
    skip(
        forms::RuntimeError(forms::ErrorNumber::PathNotFound, "Too many levels of folders to go down into: " +
                                                                  std::string(walkPathTo(length))));
}

bool SearchCommands::moveTo(std::size_t length)
{
    if (length == m_listAtLength && m_form.dirList.moves() == m_listMovesThen) {
        return true;
    }
    try {
        m_form.dirList.setPath(walkPathTo(length), listSharesWith(length));
        noteListAt(length);
        return true;
    } catch (const forms::RuntimeError& error) {
        skip(error);
        return false;
    }
}

SearchCommands::AwaitOutcome SearchCommands::awaitReadAhead(std::size_t length)
{
    const std::string& folder = m_walkPath;
    // Down a deep chain only the subfolder's name is looked at where the folder list is at its folder.
    const engine::KnownStart known = m_form.dirList.knownStart(listSharesWith(length));
    const auto began = std::chrono::steady_clock::now();
    bool waitShown = false;
    AwaitOutcome outcome = AwaitOutcome::Enter;
    for (;;) {
        const engine::ReadAheadWait standing = m_walk->awaitRead(folder, readAheadWait, known);
        if (standing == engine::ReadAheadWait::Unanswered) {
            skip(fslists::readFailure(engine::ReadError{folder, ETIMEDOUT}));
            outcome = AwaitOutcome::Skip;
            break;
        }
        if (standing == engine::ReadAheadWait::Ready) {
            break;
        }
        if (!waitShown && std::chrono::steady_clock::now() - began >= forms::waitShownAfter) {
            m_form.lblStatus.setCaption("Waiting for " + folder);
            waitShown = true;
        }
        forms::doEvents();
        if (!SearchRunning) {
            outcome = AwaitOutcome::Abandon;
            break;
        }
    }
    // The label names the folder the walk is in again, as before the wait.
    if (waitShown) {
        m_form.lblStatus.setCaption(m_form.dirList.path());
    }
    return outcome;
}

SearchCommands::WalkOutcome SearchCommands::listFiles(std::string_view directory)
{
    // Whatever changes while a huge folder is filtered or listed, the folder is listed as it was when
    // its listing began, under its own path.
    fslists::FileListBox::Listed listed;
    try {
        listed = m_form.fillist.listedNow();
    } catch (const forms::RuntimeError& error) {
        skip(error);
        return SearchRunning ? WalkOutcome::CarryOn : WalkOutcome::Abandon;
    }
    if (listed.size() == 0) {
        return WalkOutcome::CarryOn;
    }
    // The count is written once per folder and before each yield, not once per file; it is written
    // too when a full list ends the listing, so that it stands right beside the message.
    const auto countShown = qScopeGuard([this] { showCount(); });
    m_entry.clear();
    appendDirectoryPrefix(m_entry, directory);
    const std::size_t prefixLength = m_entry.size();
    // A huge folder yields as it goes, so that Stop is felt at once.
    for (std::size_t index = 0; index < listed.size(); ++index) {
        if (index > 0 && index % filesBetweenYields == 0) {
            showCount();
            forms::doEvents();
            if (!SearchRunning) {
                return WalkOutcome::Abandon;
            }
        }
        addEntry(prefixLength, listed.name(index));
    }
    return WalkOutcome::CarryOn;
}

void SearchCommands::addEntry(std::size_t prefixLength, std::string_view name)
{
    m_entry.resize(prefixLength);
    m_entry.append(name);
    m_form.lstFoundFiles.addItem(m_entry);
    ++m_found;
}

void SearchCommands::showCount()
{
    // The count has a blank before it, where a sign would go.
    std::array<char, 24> text{' '};
    const auto end = std::to_chars(text.data() + 1, text.data() + text.size(), m_found).ptr;
    m_form.lblCount.setCaption(std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
}

void SearchCommands::reportWalkError(const forms::RuntimeError& error)
{
    if (error.errorNumber() == forms::ErrorNumber::OutOfMemory) {
        // The files found so far stay in the list, whichever ran out.
        if (m_form.lstFoundFiles.isFull()) {
            forms::MessageBox::show("You've filled the list box. Abandoning search...");
        } else {
            forms::MessageBox::show("Out of memory: the search stopped after " + std::to_string(m_found) +
                                    " files.");
        }
        return;
    }
    forms::showDescription(error);
    forms::endProgram(1);
}

void SearchCommands::skip(const forms::RuntimeError& error)
{
    // A wait the user ended was no folder's fault: the search is being stopped or the window closed.
    if (error.errorNumber() == forms::ErrorNumber::UserInterrupt) {
        return;
    }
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
