#include "PrintedSearch.h"

#include "SystemForm.h"
#include "forms/MessageBox.h"
#include "fslists/ReadFailure.h"

#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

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
    bool written = true;
    for (int index = 0; written && index < found.listCount(); ++index) {
        const forms::StoredEntry entry = found.entry(index);
        written = std::fwrite(entry.head.data(), 1, entry.head.size(), results) == entry.head.size() &&
                  std::fwrite(entry.tail.data(), 1, entry.tail.size(), results) == entry.tail.size() &&
                  std::fputc(separator, results) != EOF;
    }
    if (!written || std::fflush(results) != 0) {
        report(std::string("the results could not be written: ") + std::strerror(errno));
    }
    return anyProblem ? 1 : 0;
}
