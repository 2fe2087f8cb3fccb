#pragma once

#include "FocusFrame.h"

#include <QTableView>

namespace forms {

/**
 * How a list box shows its entries: a table of one column with fixed row heights drawn as a
 * list, which costs the same per repaint whatever the number of rows. Home and End go to the
 * first and the last entry; a row too long for the list is elided in its middle, keeping the
 * file name whole where it fits; the list shows a focus frame while it has the keyboard focus.
 */
class ListBoxView : public FocusFramed<QTableView> {
    Q_OBJECT

public:
    explicit ListBoxView(QWidget* parent);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};

} // namespace forms
