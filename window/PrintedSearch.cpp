#include "PrintedSearch.h"

#include "PrintFilters.h"
#include "SystemForm.h"
#include "engine/ListingSource.h"
#include "forms/EntryStore.h"
#include "forms/ErrorRule.h"
#include "forms/ListBox.h"
#include "forms/MessageBox.h"
#include "forms/ProgramEnd.h"
#include "fslists/DriveTable.h"
#include "fslists/FileListBox.h"
#include "fslists/FolderList.h"
#include "fslists/ReadFailure.h"
#include "search/UnseenFolders.h"
#include "search/Walk.h"

#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Why bytes could not all be written to stream, taken as the write fails (what runs after it may
// change errno); 0 when they were. errno is cleared first, so that one left from before is not taken
// for the reason.
int writeFailure(std::FILE* stream, std::string_view bytes)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

// Why what stream holds could not be written out, as writeFailure; 0 when it was.
int flushFailure(std::FILE* stream)
{
    errno = 0;
    if (std::fflush(stream) == 0) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

// The printed search's side of the walk: it keeps the files found, as the window's result list does, to
// write them once the walk is over, and tells each folder skipped as the walk skips it.
class PrintedWalk final : public search::WalkRunner {
public:
    PrintedWalk(search::WalkSettings settings, std::function<void(const std::string&)> report)
        : m_settings(std::move(settings))
        , m_report(std::move(report))
    {
    }

    const forms::EntryStore& found() const { return m_found; }
    /** Tells why the walk stopped: out of memory in the window's words, else the error, which ends the
     * program. */
    void stoppedBy(const forms::RuntimeError& error)
    {
        if (error.errorNumber() == forms::ErrorNumber::OutOfMemory) {
            m_report(search::outOfMemoryMessage(isFull(), m_found.size()));
            return;
        }
        m_report(error.description());
        forms::endProgram(1);
    }

private:
    search::WalkSettings settings() override { return m_settings; }
    void walkBegun() override {}
    void folderEntered(std::string_view /*folder*/) override {}
    bool yield() override { return true; }
    bool goOn() const override { return true; }
    void fileFound(std::string_view path) override
    {
        if (isFull()) {
            throw forms::RuntimeError(forms::ErrorNumber::OutOfMemory, "Out of memory: the list is full");
        }
        try {
            m_found.append(path);
        } catch (const std::bad_alloc&) {
            throw forms::RuntimeError(forms::ErrorNumber::OutOfMemory, "Out of memory");
        }
    }
    void foundSoFar(std::uint64_t /*found*/) override {}
    void folderSkipped(const forms::RuntimeError& error) override { m_report(error.description()); }
    void waitingFor(const std::string& /*folder*/) override {}
    void waitOver() override {}
    // Said in the window's words, the files found so far written still.
    void walkFailed(const forms::RuntimeError& error, std::uint64_t /*found*/) override { stoppedBy(error); }

    bool isFull() const { return m_found.size() >= forms::ListBox::defaultCapacity; }

    const search::WalkSettings m_settings;
    const std::function<void(const std::string&)> m_report;
    forms::EntryStore m_found;
};

} // namespace

int printSearch(const CommandLine::StartRequest& request, std::FILE* results, std::FILE* problems)
{
    bool anyProblem = false;
    const auto report = [&anyProblem, problems](const std::string& text) {
        anyProblem = true;
        std::fputs("vastro: ", problems);
        std::fwrite(text.data(), 1, text.size(), problems);
        std::fputc('\n', problems);
    };
    // No one is there to close a message box.
    forms::MessageBox::writeTo(report);
    const auto boxesBack = qScopeGuard([] { forms::MessageBox::writeTo({}); });

    engine::ListingSource source(SystemForm::programReader(), engine::ReadAheadThreads::forThisMachine());
    fslists::DriveTable drives = fslists::DriveTable::fromSystem(request.folder);
    fslists::FolderList folders(source, drives, request.folder, fslists::FolderList::openLater);
    // Listed with its hidden folders from the first read, as the window lists it once Hidden is ticked.
    folders.setHidden(request.hidden);
    // The window would fall back on the nearest ancestor that can be read; a search asked for on the
    // command line would then print files the user did not ask for.
    if (const std::optional<engine::ReadError> failed = folders.openStart()) {
        report(fslists::readFailure(*failed).description());
        return 1;
    }
    fslists::FileListBox files(source, folders.path());
    search::UnseenFolders walked(folders, files);
    PrintedWalk printed({request.pattern.value_or("*.*"), request.hidden}, report);
    search::Walk walk(walked, files, printed);
    // A walk that could not even begin (no memory for its first folders) says so too: a search that
    // printed nothing and ended well would look like a tree with no files.
    forms::runHandler(forms::ErrorRule::OwnHandler, {[&walk] {
                          walk.run();
                      }},
                      [&printed](const forms::RuntimeError& error) { printed.stoppedBy(error); });

    const char separator = request.nullSeparated ? '\0' : '\n';
    const forms::EntryStore& found = printed.found();
    // Writing stops at the first failure, whose reason is the one given.
    int failure = 0;
    const auto write = [&](std::size_t index) {
        const forms::StoredEntry entry = found.at(index);
        for (const std::string_view part : {entry.head, entry.tail, std::string_view(&separator, 1)}) {
            if (failure == 0) {
                failure = writeFailure(results, part);
            }
        }
        return failure == 0;
    };
    if (request.filters.empty()) {
        for (std::size_t index = 0; index < found.size() && write(index);) {
            ++index;
        }
    } else {
        if (const std::string why = forEachKept(found, request.filters, source.patience(), write);
            !why.empty()) {
            report(why);
        }
    }
    if (failure == 0) {
        failure = flushFailure(results);
    }
    if (failure != 0) {
        report(std::string("the results could not be written: ") + std::strerror(failure));
    }
    return anyProblem ? 1 : 0;
}
