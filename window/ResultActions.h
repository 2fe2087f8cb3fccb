#pragma once

#include "Desktop.h"
#include "OpenWithMenu.h"
#include "ResultChanges.h"
#include "ResultFilter.h"
#include "ShowOnlyMenu.h"
#include "WindowResultSort.h"
#include "forms/ListBox.h"

#include <QObject>
#include <QPoint>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class QWidget;

/**
 * What the user does with found files in the result list: open them, show them in the file
 * manager, copy their paths or names, drag them into other programs, copy or save the whole list, and
 * sort it. A found folder's row (its path and "/") is acted on as the folder: it opens in the file
 * manager, shows in its parent, and its path is copied, dragged and saved as the row shows it. The actions
 * act on the selected results; their menu opens on a right click, the Menu key and Shift+F10, Enter opens and
 * Ctrl+C copies while the list has the focus. Its Show only submenu narrows the list by size, date and
 * kind, one of each at a time. A failure shows its reason in a message box and the program goes on.
 */
class ResultActions : public QObject {
    Q_OBJECT

public:
    /** Opening more files than this at once asks the user first. */
    static constexpr std::size_t openWithoutAsking = 10;

    /**
     * Gives results its menu, shortcuts, tooltips and drag; desktop does what reaches outside the
     * program, sorting sorts the list and changes renames and trashes files, while search runs none;
     * source reads what Open with needs of a file, and filter narrows the list.
     */
    ResultActions(forms::ListBox& results, Desktop& desktop, QWidget& window, WindowResultSort& sorting,
                  ResultChanges& changes, const search::SearchCommands& search, engine::ListingSource& source,
                  ResultFilter& filter);

    /** Opens each selected file with its default program; one message names those no program took. */
    void open();
    /** Shows the selected files in the file manager; one message names them when no file manager can. */
    void showInFolder();
    /** Puts the selected paths on the clipboard, as text and as files. */
    void copyPaths();
    /** Puts the bare names of the selected files (a folder's without its "/") on the clipboard as text,
     *  one a line, byte for byte. */
    void copyNames();
    /** Puts every result on the clipboard, in list order, as text and as files. */
    void copyAll();
    /** Asks for a file and writes every result to it, one a line. */
    void saveList();
    /** Asks for a new name for the highlighted file and renames it; nothing while a search runs. */
    void rename();
    /** Moves the selected files to the trash; nothing while a search runs. */
    void moveToTrash();

    /** Shows the menu of the actions at a point of the screen. */
    void showMenu(const QPoint& screenPosition);

private:
    QAction* addAction(const char* objectName, const QString& text, void (ResultActions::*act)());
    QAction* addAction(QMenu* menu, const char* objectName, const QString& text, std::function<void()> act);
    void addSortMenu();
    /** What copying or dragging the selected results hands over; null when none is selected. */
    std::unique_ptr<QMimeData> selectedTransfer() const;

    forms::ListBox& m_results;
    Desktop& m_desktop;
    QWidget& m_window;
    WindowResultSort& m_sorting;
    ResultChanges& m_changes;
    const search::SearchCommands& m_search;
    ResultFilter& m_filter;
    QMenu* m_menu;
    QMenu* m_sortMenu = nullptr;
    std::vector<std::pair<QAction*, engine::ResultOrder>> m_sortActions;
    QAction* m_open;
    QAction* m_showInFolder;
    QAction* m_copyPaths;
    QAction* m_copyNames;
    QAction* m_copyAll;
    QAction* m_saveList;
    QAction* m_rename;
    QAction* m_moveToTrash;
    OpenWithMenu m_openWith;
    std::unique_ptr<ShowOnlyMenu> m_showOnly;
};
