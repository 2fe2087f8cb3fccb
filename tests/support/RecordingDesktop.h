#pragma once

#include "window/Desktop.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/** A desktop that only records what the window asks of it, and answers as told. */
class RecordingDesktop : public Desktop {
public:
    /** One request to open files with a chosen program. */
    struct OpenedWith {
        std::string applicationId;
        std::vector<std::string> paths;
        bool operator==(const OpenedWith&) const = default;
        friend void PrintTo(const OpenedWith& request, std::ostream* out)
        {
            *out << request.applicationId << " with";
            for (const std::string& path : request.paths) {
                *out << " \"" << path << '"';
            }
        }
    };

    bool openFile(const std::string& path) override
    {
        opened.push_back(path);
        return opens;
    }
    bool showInFolder(const std::vector<std::string>& paths, ShowFailed failedLater) override
    {
        shownInFolder.push_back(paths);
        showFailedLater = std::move(failedLater);
        return showsInFolder;
    }
    std::optional<QString> askSaveTarget(QWidget& /*parent*/) override
    {
        ++saveTargetsAsked;
        return saveTarget;
    }
    std::vector<Application> applicationsFor(const std::string& path, const FirstBytes& firstBytes) override
    {
        applicationsAskedFor.push_back(path);
        if (readsFirstBytes) {
            firstBytesRead.push_back(firstBytes());
        }
        return applications;
    }
    bool openWith(const std::string& applicationId, const std::vector<std::string>& paths,
                  std::string& whyNot) override
    {
        openedWith.push_back({applicationId, paths});
        if (!opensWith) {
            whyNot = whyNotOpenedWith;
        }
        return opensWith;
    }

    /** The files opened, in order. */
    std::vector<std::string> opened;
    /** Whether the desktop has a program to open files with. */
    bool opens = true;
    /** The paths of each request to show files in the file manager. */
    std::vector<std::vector<std::string>> shownInFolder;
    /** Whether a file manager, or an opener of folders, can be asked at once. */
    bool showsInFolder = true;
    /** What the last request to show files was given to call should showing them fail later. */
    ShowFailed showFailedLater;
    /** What the save dialog answers: a file, or nothing as when the user cancels. */
    std::optional<QString> saveTarget;
    int saveTargetsAsked = 0;
    /** The programs offered for any file, in the order given. */
    std::vector<Application> applications;
    /** The path of each request for the programs for a file, in order. */
    std::vector<std::string> applicationsAskedFor;
    /** Whether each request for the programs reads the file's first bytes, as for a name that tells no type.
     */
    bool readsFirstBytes = false;
    /** What reading the first bytes gave, for each request that read them, in order. */
    std::vector<std::optional<std::string>> firstBytesRead;
    /** Each request to open files with a program, in order. */
    std::vector<OpenedWith> openedWith;
    /** Whether the programs chosen start, and the reason given when they do not. */
    bool opensWith = true;
    std::string whyNotOpenedWith = "Unable to find terminal required for application";
};

} // namespace testing_support
