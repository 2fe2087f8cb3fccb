#pragma once

#include <QIcon>
#include <QString>

#include <functional>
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
    /** A program of the desktop that can open files, as its desktop entry describes it. */
    struct Application {
        /** The desktop entry's id, such as "org.gnome.TextEditor.desktop". */
        std::string id;
        /** The name to show. */
        QString name;
        /** The entry's icon; null where it has none. */
        QIcon icon;
        /** Whether it is the desktop's default program for the type asked about. */
        bool isDefault = false;
    };

    /**
     * The first bytes of a file, to tell its type by where its name does not: read when called, empty
     * for an empty file, nothing when they could not be read (or not in time).
     */
    using FirstBytes = std::function<std::optional<std::string>()>;

    /** Told the paths that could not be shown in the file manager, once it has turned out. */
    using ShowFailed = std::function<void(const std::vector<std::string>& paths)>;

    virtual ~Desktop() = default;

    /**
     * Opens the file with the desktop's default program for it, or a path with a last "/" as a folder
     * in the file manager; returns at once, false when the desktop has no program to hand it to.
     */
    virtual bool openFile(const std::string& path) = 0;
    /**
     * Shows the files in the file manager, selected, and returns at once: false when neither the
     * file manager nor an opener of their folders could be asked. When the file manager turns them
     * down later and their folders cannot be opened instead, failedLater is called with the paths.
     */
    virtual bool showInFolder(const std::vector<std::string>& paths, ShowFailed failedLater) = 0;
    /** Asks the user, over parent, for the file to save a list to; nothing when the user cancels. */
    virtual std::optional<QString> askSaveTarget(QWidget& parent) = 0;
    /**
     * The programs the desktop offers for the type of the file at path, as its desktop entries
     * and mimeapps.list give them, the default first, those its menus hide left out; none when it
     * knows of none. The type is told by the name, and where the name does not tell it, by what
     * firstBytes gives.
     */
    virtual std::vector<Application> applicationsFor(const std::string& path,
                                                     const FirstBytes& firstBytes) = 0;
    /**
     * Hands the files to the program with the desktop entry applicationId and returns at once;
     * false, with whyNot set to the desktop's reason, when there is no such program or it could not
     * be started.
     */
    virtual bool openWith(const std::string& applicationId, const std::vector<std::string>& paths,
                          std::string& whyNot) = 0;
};
