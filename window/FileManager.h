#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

/**
 * Shows files in the desktop's file manager, selected in their folders, through the
 * org.freedesktop.FileManager1 service. Where no file manager answers, the folders themselves are
 * opened instead.
 */
class FileManager : public QObject {
public:
    /** Opens a folder, given as a file: URL that keeps the folder's bytes. */
    using FolderOpener = std::function<void(const QUrl& folder)>;

    /** Talks to the file manager on bus; opens folders with openFolder where none answers. */
    FileManager(QDBusConnection bus, FolderOpener openFolder, QObject* parent = nullptr);

    /**
     * Asks the file manager to show the files at the absolute paths, selected, and returns at once.
     * When the call fails (no file manager on the bus, no answer in time, no bus), each distinct
     * folder of the paths is opened once, in the order of the paths.
     */
    void showItems(const std::vector<std::string>& paths);

private:
    void openFolders(const std::vector<std::string>& paths) const;

    QDBusConnection m_bus;
    FolderOpener m_openFolder;
};
