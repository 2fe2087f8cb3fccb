#pragma once

#include <QAbstractItemView>
#include <QItemSelection>
#include <QModelIndex>

namespace forms {

/**
 * Shows the rows of view to screen readers as a list of items, or, given the model role that
 * holds each row's depth, as a tree in which each row lies under the nearest row above it one
 * level up. The view's headers, scroll bars and corner are left out. Call it from the view's
 * constructor; a view left unmarked keeps Qt's own interface.
 */
void exposeRows(QAbstractItemView& view, int levelRole = -1);

/** Tells screen readers that the row at current became the view's current row; does nothing at idle. */
void announceCurrentRow(QAbstractItemView& view, const QModelIndex& current);
/** Tells screen readers that the first row of selected was selected and the first of deselected was not. */
void announceSelection(QAbstractItemView& view, const QItemSelection& selected,
                       const QItemSelection& deselected);

/**
 * A view of type View (a list or table view marked with exposeRows) whose focus and selection
 * events name rows as exposeRows shows them: Qt's own name children by a layout that counts the
 * headers, and would point a screen reader at the wrong row.
 */
template <typename View> class RowsAnnounced : public View {
public:
    using View::View;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        announceCurrentRow(*this, current);
        // View's own adds only its misnumbered event.
        QAbstractItemView::currentChanged(current, previous); // NOLINT(bugprone-parent-virtual-call)
    }

    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        announceSelection(*this, selected, deselected);
        QAbstractItemView::selectionChanged(selected, deselected); // NOLINT(bugprone-parent-virtual-call)
    }
};

} // namespace forms
