#pragma once

#include "Desktop.h"
#include "forms/ListBox.h"

#include <QObject>

#include <string>
#include <vector>

class QAction;
class QMenu;

/**
 * The "Open with" submenu of the result list's menu: the programs the desktop offers for the type
 * of the first selected file, the default first, asked for each time the submenu is about to show
 * (asking may take a while, so it is not asked for each time the menu opens). Choosing one hands it
 * every selected file; a program that cannot be started says so in one message box naming them.
 */
class OpenWithMenu : public QObject {
    Q_OBJECT

public:
    /**
     * Puts the submenu into menu right after the action after; the submenu is unavailable while
     * nothing is selected in results, and desktop lists and starts the programs.
     */
    OpenWithMenu(QMenu& menu, QAction& after, forms::ListBox& results, Desktop& desktop);

private:
    /** Lists the programs for the first selected file, or one unavailable "No applications". */
    void fill();
    /** Hands the selected files to the program with the desktop entry id, named name. */
    void openWith(const std::string& id, const QString& name);

    forms::ListBox& m_results;
    Desktop& m_desktop;
    QMenu* m_submenu;
};
