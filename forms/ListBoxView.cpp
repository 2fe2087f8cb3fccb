#include "ListBoxView.h"

#include "PathElision.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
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
        row.text = elidePath(row.text, row.fontMetrics, roomForText(row, style));
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, view);
    }

private:
    // Every row of the list is as wide as the others, and the style's text rectangle for a row of
    // text alone takes laying out the whole text: it is asked once for each width.
    int roomForText(const QStyleOptionViewItem& row, const QStyle* style) const
    {
        if (row.rect.width() != m_measuredWidth || style != m_measuredStyle) {
            // The style keeps this margin on each side of the text inside its text rectangle.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, row.widget) + 1;
            m_room =
                style->subElementRect(QStyle::SE_ItemViewItemText, &row, row.widget).width() - 2 * margin;
            m_measuredWidth = row.rect.width();
            m_measuredStyle = style;
        }
        return m_room;
    }

    mutable int m_measuredWidth = -1;
    mutable const QStyle* m_measuredStyle = nullptr;
    mutable int m_room = 0;
};

} // namespace

ListBoxView::ListBoxView(QWidget* parent)
    : FocusFramed<RowsAnnounced<QTableView>>(parent)
{
    exposeRows(*this);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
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

void ListBoxView::setDragData(DragData dragData)
{
    m_dragData = std::move(dragData);
    setDragEnabled(m_dragData != nullptr);
    setDragDropMode(m_dragData != nullptr ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
}

void ListBoxView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_menuHandler == nullptr) {
        QTableView::contextMenuEvent(event);
        return;
    }
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse) {
        m_menuHandler(event->globalPos());
    } else {
        askForMenuAtCurrentRow();
    }
}

void ListBoxView::keyPressEvent(QKeyEvent* event)
{
    if (m_menuHandler != nullptr && event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        askForMenuAtCurrentRow();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ListBoxView::askForMenuAtCurrentRow()
{
    // Below the current row's start where it shows, else at the list's top left corner.
    QPoint at(0, 0);
    const QRect row = visualRect(currentIndex());
    if (row.isValid() && viewport()->rect().intersects(row)) {
        at = row.bottomLeft();
    }
    m_menuHandler(viewport()->mapToGlobal(at));
}

void ListBoxView::startDrag(Qt::DropActions supportedActions)
{
    if (m_dragData == nullptr || !(supportedActions & Qt::CopyAction)) {
        return;
    }
    std::unique_ptr<QMimeData> carried = m_dragData();
    if (carried == nullptr) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(carried.release());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    m_dragEnded = true;
}

void ListBoxView::mousePressEvent(QMouseEvent* event)
{
    m_dragEnded = false;
    QTableView::mousePressEvent(event);
}

void ListBoxView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragEnded) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    // The release that ends a drag reaches the view afterwards, where the drop happened; the view
    // would take it for a click there and select that row alone, or none.
    m_dragEnded = false;
    const QItemSelection dragged = selectionModel()->selection();
    const QModelIndex current = currentIndex();
    QTableView::mouseReleaseEvent(event);
    selectionModel()->select(dragged, QItemSelectionModel::ClearAndSelect);
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

} // namespace forms
