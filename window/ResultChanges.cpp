#include "ResultChanges.h"

#include "ResultFilter.h"

#include "engine/FileChanges.h"
#include "forms/InputBox.h"
#include "forms/MessageBox.h"
#include "forms/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>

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

// Whether a row holds a found folder: its path with a last "/".
bool isFolderRow(std::string_view row)
{
    return row.size() > 1 && row.back() == '/';
}

// The path of what a row names: a found folder's without its last "/".
std::string pathOf(const std::string& row)
{
    return isFolderRow(row) ? row.substr(0, row.size() - 1) : row;
}

// The folder of path as a change opens it, and its bare name.
std::pair<std::string, std::string> split(const std::string& path)
{
    // "/home/a.txt" gives "/home" and "a.txt". For "/a.txt" the slash is at 0 and the part before
    // it would be empty, so the root is named outright. The path must contain a slash.
    const std::size_t slash = path.rfind('/');
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether the row's text lies below one of the found folders' rows: each folder on its path is looked
// up, so that many folders cost no more than a few.
bool liesWithin(std::string_view row, const std::set<std::string, std::less<>>& folders)
{
    for (std::size_t slash = row.find('/', 1); slash != std::string_view::npos && slash + 1 < row.size();
         slash = row.find('/', slash + 1)) {
        if (folders.contains(row.substr(0, slash + 1))) {
            return true;
        }
    }
    return false;
}

// The rows of results whose text lies below one of the found folders' rows (each with its last
// "/"), those rows included: one pass, each folder's run of rows looked at once.
std::vector<int> rowsWithin(const forms::ListBox& results, std::vector<std::string> folders)
{
    std::vector<int> rows;
    if (folders.empty()) {
        return rows;
    }
    // With no folder left that lies in another, the only one a head can lie in is the last one not
    // after it.
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> outermost;
    for (std::string& folder : folders) {
        if (outermost.empty() || !folder.starts_with(outermost.back())) {
            outermost.push_back(std::move(folder));
        }
    }
    std::string_view lastHead;
    bool lastWithin = false;
    for (int row = 0; row < results.listCount(); ++row) {
        // A row's text begins with a folder's path and "/" exactly when its head does.
        const std::string_view head = results.entry(row).head;
        if (head.data() != lastHead.data() || head.size() != lastHead.size()) {
            const auto after =
                std::upper_bound(outermost.begin(), outermost.end(), head,
                                 [](std::string_view h, const std::string& f) { return h < f; });
            lastWithin = after != outermost.begin() && head.starts_with(*(after - 1));
            lastHead = head;
        }
        if (lastWithin) {
            rows.push_back(row);
        }
    }
    return rows;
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
    // A std::string can carry a zero byte, but system calls take it as the end of the name, so the
    // file would get a shorter name than the one typed.
    if (name.find('\0') != std::string::npos) {
        return "A file name cannot hold a zero byte.";
    }
    return std::nullopt;
}

void ResultChanges::rename(int row)
{
    const std::string shown = m_results.list(row);
    const bool isFolder = isFolderRow(shown);
    const std::string path = pathOf(shown);
    const auto [folder, name] = split(path);
    const QString shownName = forms::visibleText(name);
    // A folder's name has no extension to keep: all of it is selected.
    const qsizetype dot = isFolder ? -1 : shownName.lastIndexOf(QLatin1Char('.'));
    const std::optional<std::string> edited = forms::InputBox::edit(
        "New name for " + shown + ":", name, 0, static_cast<int>(dot > 0 ? dot : shownName.size()));
    if (!edited) {
        return;
    }
    // The box shows some bytes as marks; those the user did not edit keep their bytes.
    const std::optional<std::string> newName = forms::editedBytes(name, QString::fromStdString(*edited));
    if (!newName) {
        forms::MessageBox::show(
            shown + " keeps its name: it holds bytes that can only be shown as marks (\uFFFD for "
                    "bytes that are not text, symbols such as \u240A for a line break), and the "
                    "new name does not tell which of them to keep. Change the name in one place at "
                    "a time, away from the marks.");
        return;
    }
    if (*newName == name) {
        return;
    }
    if (const std::optional<std::string> why = whyNotAName(*newName)) {
        forms::MessageBox::show(*why + "\n\n" + shown + " keeps its name.");
        return;
    }
    bool leftRunning = false;
    const int outcome = m_source.run(
        path,
        [folder = folder, from = name, to = *newName, isFolder] {
            return isFolder ? engine::renameFolder(folder, from, to) : engine::renameFile(folder, from, to);
        },
        &leftRunning);
    if (outcome != 0 && leftRunning) {
        // The rename was under way when the wait for it ended, and may yet be made: it is not said to
        // have failed, and the row keeps the name it can be sure of.
        forms::MessageBox::show(shown + " may still be renamed to " + *newName +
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
    if (outcome == ENOTDIR && isFolder) {
        forms::MessageBox::show(shown + " was not renamed: it is not a folder any more.");
        return;
    }
    if (outcome != 0) {
        forms::MessageBox::show(shown + " could not be renamed to " + *newName + ": " + reasonFor(outcome) +
                                ".");
        return;
    }
    const std::string renamed = (folder == "/" ? "/" : folder + "/") + *newName;
    if (!isFolder) {
        m_results.setEntry(row, renamed);
        return;
    }
    // What the list holds from within the folder is there still, under the folder's new name.
    for (const int within : rowsWithin(m_results, {shown})) {
        m_results.setEntry(within, renamed + m_results.list(within).substr(path.size()));
    }
    if (m_foldersChanged) {
        m_foldersChanged(folder);
    }
}

void ResultChanges::moveToTrash(const std::vector<int>& rows)
{
    std::vector<int> trashed;
    std::set<std::string, std::less<>> trashedFolders;
    std::string failures;
    std::string mayStillMove;
    for (const int row : rows) {
        const std::string shown = m_results.list(row);
        // What lay within a folder trashed already went with it.
        if (liesWithin(shown, trashedFolders)) {
            continue;
        }
        const std::string path = pathOf(shown);
        bool leftRunning = false;
        const int outcome = m_source.run(
            path, [path] { return engine::moveToTrash(path); }, &leftRunning);
        if (outcome == 0) {
            trashed.push_back(row);
            if (isFolderRow(shown)) {
                trashedFolders.insert(shown);
            }
        } else if (leftRunning) {
            // Its move was under way when the wait for it ended, and may yet be made: it is not said
            // to have failed, nor its row taken away.
            mayStillMove += "\n" + shown;
        } else if (outcome != ECANCELED) {
            failures += "\n" + shown + ": " + reasonFor(outcome);
        }
        if (outcome == ECANCELED) {
            // Escape stops the files not yet moved; those moved leave the list all the same.
            break;
        }
    }
    // The rows of what was within a trashed folder go with its row: none of them is there any more.
    const std::vector<int> within =
        rowsWithin(m_results, std::vector<std::string>(trashedFolders.begin(), trashedFolders.end()));
    trashed.insert(trashed.end(), within.begin(), within.end());
    std::sort(trashed.begin(), trashed.end());
    trashed.erase(std::unique(trashed.begin(), trashed.end()), trashed.end());
    m_sorting.removing(trashed);
    std::set<std::string> parents;
    for (const std::string& folder : trashedFolders) {
        parents.insert(split(pathOf(folder)).first);
    }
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
    if (m_foldersChanged) {
        for (const std::string& parent : parents) {
            m_foldersChanged(parent);
        }
    }
}
