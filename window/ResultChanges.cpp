#include "ResultChanges.h"

#include "ResultFilter.h"

#include "engine/FileChanges.h"
#include "forms/InputBox.h"
#include "forms/MessageBox.h"
#include "forms/TextCodec.h"

#include <cerrno>
#include <cstring>

namespace {

// Why a change failed, in plain words.
std::string reasonFor(int errnum)
{
    switch (errnum) {
    case EXDEV:
        return "there is no trash on its file system";
    case ETIMEDOUT:
        return "its file system did not answer";
    case EEXIST:
        return "a file of that name is already there";
    default:
        return std::strerror(errnum);
    }
}

// The folder of path as a change opens it, and its bare name.
std::pair<std::string, std::string> split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

ResultChanges::ResultChanges(forms::ListBox& results, forms::Label& lblCount, engine::ListingSource& source,
                             WindowResultSort& sorting)
    : m_results(results)
    , m_lblCount(lblCount)
    , m_source(source)
    , m_sorting(sorting)
{
}

std::optional<std::string> ResultChanges::whyNotAName(const std::string& name)
{
    if (name.empty()) {
        return "A file name cannot be empty.";
    }
    if (name == "." || name == "..") {
        return "\"" + name + "\" is not a file name: it stands for a folder.";
    }
    if (name.find('/') != std::string::npos) {
        return "A file name cannot hold \"/\", which separates folders.";
    }
    if (name.find('\0') != std::string::npos) {
        return "A file name cannot hold a zero byte.";
    }
    return std::nullopt;
}

void ResultChanges::rename(int row)
{
    const std::string path = m_results.list(row);
    const auto [folder, name] = split(path);
    const QString shownName = forms::visibleText(name);
    const qsizetype dot = shownName.lastIndexOf(QLatin1Char('.'));
    const std::optional<std::string> edited = forms::InputBox::edit(
        "New name for " + path + ":", name, 0, static_cast<int>(dot > 0 ? dot : shownName.size()));
    if (!edited) {
        return;
    }
    // The box shows some bytes as marks; those the user did not edit keep their bytes.
    const std::optional<std::string> newName = forms::editedBytes(name, QString::fromStdString(*edited));
    if (!newName) {
        forms::MessageBox::show(
            path + " keeps its name: it holds bytes that can only be shown as marks (\uFFFD for "
                   "bytes that are not text, symbols such as \u240A for a line break), and the "
                   "new name does not tell which of them to keep. Change the name in one place at "
                   "a time, away from the marks.");
        return;
    }
    if (*newName == name) {
        return;
    }
    if (const std::optional<std::string> why = whyNotAName(*newName)) {
        forms::MessageBox::show(*why + "\n\n" + path + " keeps its name.");
        return;
    }
    bool leftRunning = false;
    const int outcome = m_source.run(
        path, [folder = folder, from = name, to = *newName] { return engine::renameFile(folder, from, to); },
        &leftRunning);
    if (outcome != 0 && leftRunning) {
        // The rename was under way when the wait for it ended, and may yet be made: it is not said to
        // have failed, and the row keeps the name it can be sure of.
        forms::MessageBox::show(path + " may still be renamed to " + *newName +
                                ": its file system has not answered yet, and the list shows its old name.");
        return;
    }
    if (outcome == ECANCELED) {
        return;
    }
    if (outcome == EISDIR) {
        forms::MessageBox::show(path + " was not renamed: it is a folder now, not a file.");
        return;
    }
    if (outcome != 0) {
        forms::MessageBox::show(path + " could not be renamed to " + *newName + ": " + reasonFor(outcome) +
                                ".");
        return;
    }
    m_results.setEntry(row, (folder == "/" ? "/" : folder + "/") + *newName);
}

void ResultChanges::moveToTrash(const std::vector<int>& rows)
{
    std::vector<int> trashed;
    std::string failures;
    std::string mayStillMove;
    for (const int row : rows) {
        const std::string path = m_results.list(row);
        bool leftRunning = false;
        const int outcome = m_source.run(
            path, [path] { return engine::moveToTrash(path); }, &leftRunning);
        if (outcome == 0) {
            trashed.push_back(row);
        } else if (leftRunning) {
            // Its move was under way when the wait for it ended, and may yet be made: it is not said
            // to have failed, nor its row taken away.
            mayStillMove += "\n" + path;
        } else if (outcome != ECANCELED) {
            failures += "\n" + path + ": " + reasonFor(outcome);
        }
        if (outcome == ECANCELED) {
            // Escape stops the files not yet moved; those moved leave the list all the same.
            break;
        }
    }
    m_sorting.removing(trashed);
    m_results.removeEntries(trashed);
    // As the search shows it, with a blank where a sign would go.
    m_lblCount.setCaption(countCaption(m_results));
    std::string message;
    if (!failures.empty()) {
        message = "These files could not be moved to the trash and stay where they are:\n" + failures;
    }
    if (!mayStillMove.empty()) {
        message += (message.empty() ? "" : "\n\n") +
                   std::string("These files may still be moved to the trash: their file system has not "
                               "answered yet, and their rows stay in the list:\n") +
                   mayStillMove;
    }
    if (!message.empty()) {
        forms::MessageBox::show(message);
    }
}
