#pragma once

#include "AccessibleRows.h"
#include "FocusFrame.h"

#include <QTableView>

#include <functional>
#include <memory>

class QMimeData;

namespace forms {

/**
 * How a list box shows its entries: a table of one column with fixed row heights drawn as a
 * list, which costs the same per repaint whatever the number of rows. Home and End go to the
 * first and the last entry; a row too long for the list shows its folder cut from its start, the same
 * on every row of that folder, and the file name whole where it fits (RowElision); the list shows a focus
 * frame while it has the keyboard focus. The Menu key and Shift+F10 ask for a context menu as a right click
 * does, at the current row. Screen readers see a list of rows, without the table's hidden headers.
 */
class ListBoxView : public FocusFramed<RowsAnnounced<QTableView>> {
    Q_OBJECT

public:
    /** Asked for a context menu at a point of the screen. */
    using MenuHandler = std::function<void(const QPoint& screenPosition)>;
    /** Makes the data a drag of the selected rows carries; null starts no drag. */
    using DragData = std::function<std::unique_ptr<QMimeData>()>;

    explicit ListBoxView(QWidget* parent);

    void setMenuHandler(MenuHandler handler) { m_menuHandler = std::move(handler); }
    /** Lets the user drag the selected rows out of the list, as copies carrying dragData's data. */
    void setDragData(DragData dragData);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void askForMenuAtCurrentRow();

    MenuHandler m_menuHandler;
    DragData m_dragData;
    bool m_dragEnded = false;
};

} // namespace forms
