#pragma once

#include "window/Desktop.h"

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

/** A desktop that only records what the window asks of it, and answers the save dialog as told. */
class RecordingDesktop : public Desktop {
public:
    bool openFile(const std::string& path) override
    {
        opened.push_back(path);
        return opens;
    }
    void showInFolder(const std::vector<std::string>& paths) override { shownInFolder.push_back(paths); }
    std::optional<QString> askSaveTarget(QWidget& /*parent*/) override
    {
        ++saveTargetsAsked;
        return saveTarget;
    }

    /** The files opened, in order. */
    std::vector<std::string> opened;
    /** Whether the desktop has a program to open files with. */
    bool opens = true;
    /** The paths of each request to show files in the file manager. */
    std::vector<std::vector<std::string>> shownInFolder;
    /** What the save dialog answers: a file, or nothing as when the user cancels. */
    std::optional<QString> saveTarget;
    int saveTargetsAsked = 0;
};

} // namespace testing_support
