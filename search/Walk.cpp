#include "Walk.h"

#include "DirectoryPrefix.h"
#include "WalkStack.h"
#include "engine/PathSyntax.h"
#include "engine/WalkOrder.h"
#include "forms/ErrorRule.h"
#include "forms/EventPump.h"
#include "fslists/ReadFailure.h"

#include <QScopeGuard>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace search {

namespace {

// The folders a search's pattern skips, as the read-ahead asks after them on its threads.
class PatternSkips final : public engine::FolderSkips {
public:
    explicit PatternSkips(std::shared_ptr<const fslists::SearchPattern> pattern)
        : m_pattern(std::move(pattern))
    {
    }

    std::optional<State> subfolder(State folder, std::string_view name) const override
    {
        if (m_pattern->skipsFolder(folder, name)) {
            return std::nullopt;
        }
        return m_pattern->subfolderState(folder, name);
    }

private:
    std::shared_ptr<const fslists::SearchPattern> m_pattern;
};

} // namespace

std::string outOfMemoryMessage(bool listFull, std::uint64_t found)
{
    return listFull ? "You've filled the list box. Abandoning search..."
                    : "Out of memory: the search stopped after " + std::to_string(found) + " files.";
}

Walk::Walk(WalkedFolders& folders, fslists::FileListBox& files, WalkRunner& runner)
    : m_folders(folders)
    , m_files(files)
    , m_runner(runner)
{
}

void Walk::run()
{
    m_found = 0;
    m_foldersEntered = 0;
    m_walkPath = m_folders.path();
    m_startLength = m_walkPath.size();
    m_folderStates.assign(1, fslists::SearchPattern::startFolder);
    m_pattern.reset();
    applySettings(m_startLength);
    m_readAhead = m_folders.beginWalk(
        m_pattern->skipsFolders() ? std::make_shared<const PatternSkips>(m_pattern) : nullptr);
    // Filtering a huge folder yields as the walk does, and a Stop meanwhile ends its filtering.
    m_files.setYield([this] { return m_runner.yield(); });
    const auto walkEnds = qScopeGuard([this] {
        m_files.setYield({});
        m_readAhead.reset();
    });
    m_runner.walkBegun();
    // However deep the tree, the walk has room to go down on a stack of its own.
    noteListAt(m_walkPath.size());
    WalkStack::run([&] { WalkDirectory(m_walkPath.size(), 0); });
}

void Walk::applySettings(std::size_t directoryLength)
{
    const WalkSettings settings = m_runner.settings();
    if (!m_pattern || settings.pattern != m_patternText) {
        m_patternText = settings.pattern;
        m_pattern = std::make_shared<const fslists::SearchPattern>(m_patternText);
        // The standings under the new pattern, from the start down one name after the other.
        m_folderStates.resize(1);
        for (std::size_t at = m_startLength; at < directoryLength;) {
            const std::size_t nameStart = m_walkPath[at] == '/' ? at + 1 : at;
            const std::size_t nameEnd = std::min(m_walkPath.find('/', nameStart), directoryLength);
            m_folderStates.push_back(
                m_pattern->subfolderState(m_folderStates.back(), walkPathTo(nameEnd).substr(nameStart)));
            at = nameEnd;
        }
    }
    m_files.setNameFilter(m_patternText, m_pattern->fileNames(folderState()));
    m_files.setHidden(settings.hidden);
    m_folders.setHidden(settings.hidden);
}

// The folder is the walk path's first directoryLength bytes, its parent's the first returnLength
// (0 for the start folder): the folder list's own path moves on as the walk goes down.
Walk::WalkOutcome Walk::WalkDirectory(std::size_t directoryLength, std::size_t returnLength)
{
    ++m_foldersEntered;
    m_runner.folderEntered(walkPathTo(directoryLength));
    if (!m_runner.yield()) {
        return WalkOutcome::Abandon;
    }
    WalkOutcome outcome = WalkOutcome::CarryOn;
    forms::runHandler(forms::ErrorRule::OwnHandler, {[&] {
                          applySettings(directoryLength);
                          outcome = walkFolder(directoryLength, returnLength);
                      }},
                      [&](const forms::RuntimeError& error) {
                          outcome = WalkOutcome::Abandon;
                          m_runner.walkFailed(error, m_found);
                      });
    return outcome;
}

Walk::WalkOutcome Walk::walkFolder(std::size_t directoryLength, std::size_t returnLength)
{
    // Whatever ran during the yield (a drive change) may have moved the folder list away.
    if (!moveTo(directoryLength)) {
        return WalkOutcome::CarryOn;
    }
    // The subfolders as the walk found them: whatever changes in the tree or in the Hidden box
    // while the walk is below this folder, each of them is walked exactly once.
    const fslists::FolderList::SharedNames subfolders = m_folders.sharedSubfolderNames();
    for (const std::string& name : engine::inWalkOrder(*subfolders)) {
        if (!m_runner.goOn()) {
            break;
        }
        if (m_pattern->skipsFolders() && m_pattern->skipsFolder(folderState(), name)) {
            continue;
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
        if (!moveTo(subfolderLength)) {
            continue;
        }
        m_folderStates.push_back(subfolderState(name));
        const WalkOutcome below = WalkDirectory(subfolderLength, directoryLength);
        m_folderStates.pop_back();
        if (below == WalkOutcome::Abandon) {
            return WalkOutcome::Abandon;
        }
    }
    if (!moveTo(directoryLength)) {
        return WalkOutcome::CarryOn;
    }
    applySettings(directoryLength);
    if (listFoundFolders(walkPathTo(directoryLength), *subfolders) == WalkOutcome::Abandon ||
        listFiles(walkPathTo(directoryLength)) == WalkOutcome::Abandon) {
        return WalkOutcome::Abandon;
    }
    if (returnLength != 0) {
        returnTo(returnLength);
    }
    return WalkOutcome::CarryOn;
}

void Walk::returnTo(std::size_t length)
{
    // A parent that is gone by now is reported when its own walk tries to go back to it.
    forms::runHandler(forms::ErrorRule::IgnoreEachStep, {[&] {
                          m_folders.setPath(walkPathTo(length), listSharesWith(length));
                          noteListAt(length);
                      }});
}

void Walk::skipTooDeep(std::size_t length)
{
    skip(
        forms::RuntimeError(forms::ErrorNumber::PathNotFound, "Too many levels of folders to go down into: " +
                                                                  std::string(walkPathTo(length))));
}

bool Walk::moveTo(std::size_t length)
{
    if (length == m_listAtLength && m_folders.moves() == m_listMovesThen) {
        return true;
    }
    try {
        m_folders.setPath(walkPathTo(length), listSharesWith(length));
        noteListAt(length);
        return true;
    } catch (const forms::RuntimeError& error) {
        skip(error);
        return false;
    }
}

Walk::AwaitOutcome Walk::awaitReadAhead(std::size_t length)
{
    const std::string& folder = m_walkPath;
    // Down a deep chain only the subfolder's name is looked at where the folder list is at its folder.
    const engine::KnownStart known = m_folders.knownStart(listSharesWith(length));
    const auto began = std::chrono::steady_clock::now();
    bool waitShown = false;
    AwaitOutcome outcome = AwaitOutcome::Enter;
    for (;;) {
        const engine::ReadAheadWait standing = m_readAhead->awaitRead(folder, readAheadWait, known);
        if (standing == engine::ReadAheadWait::Unanswered) {
            skip(fslists::readFailure(engine::ReadError{folder, ETIMEDOUT}));
            outcome = AwaitOutcome::Skip;
            break;
        }
        if (standing == engine::ReadAheadWait::Ready) {
            break;
        }
        if (!waitShown && std::chrono::steady_clock::now() - began >= forms::waitShownAfter) {
            m_runner.waitingFor(folder);
            waitShown = true;
        }
        if (!m_runner.yield()) {
            outcome = AwaitOutcome::Abandon;
            break;
        }
    }
    if (waitShown) {
        m_runner.waitOver();
    }
    return outcome;
}

Walk::WalkOutcome Walk::listFiles(std::string_view directory)
{
    // Whatever changes while a huge folder is filtered or listed, the folder is listed as it was when
    // its listing began, under its own path.
    fslists::FileListBox::Listed listed;
    try {
        listed = m_files.listedNow();
    } catch (const forms::RuntimeError& error) {
        skip(error);
        return m_runner.goOn() ? WalkOutcome::CarryOn : WalkOutcome::Abandon;
    }
    return listNames(
        directory, listed.size(), [&listed](std::size_t index) { return listed.name(index); }, "");
}

Walk::WalkOutcome Walk::listFoundFolders(std::string_view directory,
                                         const std::vector<std::string>& subfolders)
{
    if (!m_pattern->findsFolders()) {
        return WalkOutcome::CarryOn;
    }
    m_foundFolders.clear();
    for (const std::string& name : subfolders) {
        if (m_pattern->findsFolder(folderState(), name)) {
            m_foundFolders.push_back(&name);
        }
    }
    return listNames(
        directory, m_foundFolders.size(),
        [this](std::size_t index) { return std::string_view(*m_foundFolders[index]); }, "/");
}

template <typename Name>
Walk::WalkOutcome Walk::listNames(std::string_view directory, std::size_t count, const Name& name,
                                  std::string_view suffix)
{
    if (count == 0) {
        return WalkOutcome::CarryOn;
    }
    // The count is told once per folder and before each yield, not once per file; it is told too when
    // a full list ends the listing, so that it stands right beside the message.
    const auto countTold = qScopeGuard([this] { m_runner.foundSoFar(m_found); });
    m_entry.clear();
    appendDirectoryPrefix(m_entry, directory);
    const std::size_t prefixLength = m_entry.size();
    // A huge folder yields as it goes, so that Stop is felt at once.
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0 && index % filesBetweenYields == 0) {
            m_runner.foundSoFar(m_found);
            if (!m_runner.yield()) {
                return WalkOutcome::Abandon;
            }
        }
        addEntry(prefixLength, name(index), suffix);
    }
    return WalkOutcome::CarryOn;
}

void Walk::addEntry(std::size_t prefixLength, std::string_view name, std::string_view suffix)
{
    m_entry.resize(prefixLength);
    m_entry.append(name);
    m_entry.append(suffix);
    m_runner.fileFound(m_entry);
    ++m_found;
}

void Walk::skip(const forms::RuntimeError& error)
{
    // A wait the user ended was no folder's fault: the walk is being stopped or its window closed.
    if (error.errorNumber() == forms::ErrorNumber::UserInterrupt) {
        return;
    }
    m_runner.folderSkipped(error);
}

} // namespace search
