#include "PrintedSearch.h"

#include "SystemForm.h"
#include "forms/MessageBox.h"
#include "fslists/ReadFailure.h"

#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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

    SystemForm window(request.folder);
    Form1& form = window.form();
    if (request.pattern) {
        form.txtSearchSpec.setText(*request.pattern);
    }
    // The window would fall back on the nearest ancestor that can be read; a search asked for on the
    // command line would then print files the user did not ask for.
    if (const std::optional<engine::ReadError> failed = form.dirList.openStart()) {
        report(fslists::readFailure(*failed).description());
        return 1;
    }
    if (request.hidden) {
        form.chkHidden.setValue(1);
    }
    form.setSkipListener(report);
    // No one sees the list, so its view is kept out of the search: Qt's views crash when an
    // allocation of theirs fails, where the search's own end it with its out-of-memory message.
    form.lstFoundFiles.setVisible(false);
    window.clickSearch();

    const char separator = request.nullSeparated ? '\0' : '\n';
    const forms::ListBox& found = form.lstFoundFiles;
    // Writing stops at the first failure, whose reason is the one given.
    int failure = 0;
    for (int index = 0; failure == 0 && index < found.listCount(); ++index) {
        const forms::StoredEntry entry = found.entry(index);
        for (const std::string_view part : {entry.head, entry.tail, std::string_view(&separator, 1)}) {
            if (failure == 0) {
                failure = writeFailure(results, part);
            }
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
