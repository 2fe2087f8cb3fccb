#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

/**
 * What the result list's actions ask of the desktop around the program: other programs to open
 * files, the file manager, and the user's choice of a file to write. Paths are bytes.
 */
class Desktop {
public:
    virtual ~Desktop() = default;

    /**
     * Opens the file with the desktop's default program for it; returns at once, false when the
     * desktop has no program to hand it to.
     */
    virtual bool openFile(const std::string& path) = 0;
    /** Shows the files in the file manager, selected; returns at once. */
    virtual void showInFolder(const std::vector<std::string>& paths) = 0;
    /** Asks the user, over parent, for the file to save a list to; nothing when the user cancels. */
    virtual std::optional<QString> askSaveTarget(QWidget& parent) = 0;
};
