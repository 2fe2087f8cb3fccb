#pragma once

#include "Desktop.h"
#include "engine/ListingSource.h"
#include "forms/ListBox.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;

/**
 * The "Open with" submenu of the result list's menu: the programs the desktop offers for the type
 * of the first selected file, the default first, asked for each time the submenu is about to show
 * (asking may take a while, so it is not asked for each time the menu opens). Where the file's name
 * does not tell its type, its first bytes are read on the engine's threads while the window answers,
 * and a file system that does not answer leaves the type to the name. Choosing a program hands it
 * every selected file; one that cannot be started says so in one message box naming them, with the
 * desktop's reason.
 */
class OpenWithMenu : public QObject {
    Q_OBJECT

public:
    /**
     * Puts the submenu into menu right after the action after; the submenu is unavailable while
     * nothing is selected in results, desktop lists and starts the programs, and source reads a
     * file's first bytes.
     */
    OpenWithMenu(QMenu& menu, QAction& after, forms::ListBox& results, Desktop& desktop,
                 engine::ListingSource& source);

private:
    /** Lists the programs for the first selected file, or one unavailable "No applications". */
    void fill();
    /** The first bytes of the file at path, read as the window's reads are; nothing when they cannot be. */
    std::optional<std::string> firstBytes(const std::string& path);
    /** Hands the selected files to the program with the desktop entry id, named name. */
    void openWith(const std::string& id, const QString& name);

    forms::ListBox& m_results;
    Desktop& m_desktop;
    engine::ListingSource& m_source;
    QMenu* m_submenu;
};
