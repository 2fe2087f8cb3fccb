#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

/**
 * Shows files in the desktop's file manager, selected in their folders, and opens folders in it,
 * through the org.freedesktop.FileManager1 service; a path with a last "/" is a folder, shown as an
 * item of its parent. Where no file manager answers, the folders themselves are
 * opened instead.
 */
class FileManager : public QObject {
public:
    /** Opens a folder, given as a file: URL that keeps the folder's bytes; false when nothing could. */
    using FolderOpener = std::function<bool(const QUrl& folder)>;
    /** Told the paths that could be shown neither by the file manager nor in their folders. */
    using Failure = std::function<void(const std::vector<std::string>& paths)>;

    /** Talks to the file manager on bus; opens folders with openFolder where none answers. */
    FileManager(QDBusConnection bus, FolderOpener openFolder, QObject* parent = nullptr);

    /**
     * Asks the file manager to show the files or folders at the absolute paths, selected, and returns at
     * once. When the call fails (no file manager on the bus, no answer in time, no bus), each distinct folder
     * of the paths is opened once, in the order of the paths. Returns false when there is no bus and a folder
     * could not be opened; when the file manager's refusal comes later and a folder cannot be opened then,
     * failedLater is called with the paths.
     */
    bool showItems(const std::vector<std::string>& paths, Failure failedLater = {});
    /**
     * Asks the file manager to open the folder at path (absolute, a last "/" allowed) and returns at
     * once; where the call fails the folder is opened by the opener instead. False only when there is no
     * bus and the opener could not open it.
     */
    bool openFolder(const std::string& path);

private:
    /** Opens each distinct folder of the paths once; false when one of them could not be opened. */
    bool openFolders(const std::vector<std::string>& paths) const;

    QDBusConnection m_bus;
    FolderOpener m_openFolder;
};
