#include "ListBoxView.h"

#include "ListBoxModel.h"
#include "RowElision.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace forms {

namespace {

// Draws a row from its stored entry, its folder and its name apart, elided as RowElision does in the
// room the style leaves for the text. Only the rows painted are elided, and rows of a folder painted
// lately share its work; the row's display text, the whole path, is not made.
class PathRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = qobject_cast<const ListBoxModel*>(index.model());
        if (model == nullptr) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The model gives a row no role but its text, so the rest of the option is the view's.
        QStyleOptionViewItem row = option;
        row.index = index;
        row.features |= QStyleOptionViewItem::HasDisplay;
        row.styleObject = nullptr;
        const QWidget* view = row.widget;
        const QStyle* style = view != nullptr ? view->style() : QApplication::style();
        const int room = roomForText(row, style);
        const StoredEntry entry = model->entry(index.row());
        row.text = folderRows(entry.head, row.fontMetrics, room).row(entry.tail);
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, view);
    }

private:
    // As many folders as a list's rows show at once, and more.
    static constexpr std::size_t foldersKept = 64;

    // Every row of the list is as wide as the others, and the style's text rectangle for a row of
    // text alone takes laying out its text: it is asked once for each width.
    int roomForText(const QStyleOptionViewItem& row, const QStyle* style) const
    {
        if (row.rect.width() != m_measuredWidth || style != m_measuredStyle) {
            // The style keeps this margin on each side of the text inside its text rectangle.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, row.widget) + 1;
            // A row with some text, which the style's text rectangle takes to be there.
            QStyleOptionViewItem measured = row;
            measured.text = QString(QChar(0x2026));
            m_room = style->subElementRect(QStyle::SE_ItemViewItemText, &measured, row.widget).width() -
                     2 * margin;
            m_measuredWidth = row.rect.width();
            m_measuredStyle = style;
        }
        return m_room;
    }

    // How the rows of folder show, made now or kept from a row painted before.
    const RowElision& folderRows(std::string_view folder, const QFontMetrics& metrics, int room) const
    {
        const auto kept = std::find_if(m_folders.begin(), m_folders.end(), [&](const RowElision& rows) {
            return rows.madeFor(folder, metrics, room);
        });
        if (kept != m_folders.end()) {
            return *kept;
        }
        if (m_folders.size() == foldersKept) {
            m_folders[m_nextReplaced] = RowElision(folder, metrics, room);
            const RowElision& made = m_folders[m_nextReplaced];
            m_nextReplaced = (m_nextReplaced + 1) % foldersKept;
            return made;
        }
        return m_folders.emplace_back(folder, metrics, room);
    }

    mutable int m_measuredWidth = -1;
    mutable const QStyle* m_measuredStyle = nullptr;
    mutable int m_room = 0;
    mutable std::vector<RowElision> m_folders;
    mutable std::size_t m_nextReplaced = 0;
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
    // The delegate elides each row itself, keeping its name.
    setTextElideMode(Qt::ElideNone);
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
