#include "ListBoxView.h"

#include "PathElision.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace forms {

namespace {

// Draws a row with its text elided as elidePath does, in the room the style leaves for the text.
class PathRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QWidget* view = row.widget;
        const QStyle* style = view != nullptr ? view->style() : QApplication::style();
        // The style keeps this margin on each side of the text inside its text rectangle.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &row, view).width() - 2 * margin;
        row.text = elidePath(row.text, row.fontMetrics, room);
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, view);
    }
};

} // namespace

ListBoxView::ListBoxView(QWidget* parent)
    : FocusFramed<QTableView>(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new PathRowDelegate(this));
}

QModelIndex ListBoxView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // A table's Home and End go along the row; a list's go to its first and last entry.
    if (cursorAction == MoveHome || cursorAction == MoveEnd) {
        const int rows = model() != nullptr ? model()->rowCount() : 0;
        return rows == 0 ? QModelIndex() : model()->index(cursorAction == MoveHome ? 0 : rows - 1, 0);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

} // namespace forms
