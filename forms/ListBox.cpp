#include "ListBox.h"

#include "ListBoxModel.h"
#include "ListBoxView.h"
#include "RuntimeError.h"

#include <QEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScopedValueRollback>

#include <algorithm>
#include <new>

namespace forms {

namespace {

void fitRowsToFont(QTableView* view)
{
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 2);
}

} // namespace

ListBox::ListBox(QWidget* container)
    : Control(new ListBoxView(container))
    , m_view(static_cast<ListBoxView*>(widget()))
    , m_model(new ListBoxModel(m_entries, m_view))
{
    m_view->setModel(m_model);
    fitRowsToFont(m_view);
    m_view->viewport()->installEventFilter(this);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_syncing) {
                    highlightFromView(current.isValid() ? current.row() : -1);
                }
            });
    connect(m_view, &QAbstractItemView::clicked, this, [this](const QModelIndex& clicked) {
        // A click on the entry that was already highlighted changes nothing, yet it is a click.
        if (clicked.row() == m_indexBeforePress) {
            raise(m_click);
        }
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { raise(m_dblClick); });
    scheduleSync();
}

ListBox::~ListBox() = default;

void ListBox::addItem(std::string_view entry)
{
    if (m_entries.size() >= m_capacity) {
        throw RuntimeError(ErrorNumber::OutOfMemory, "Out of memory: the list is full");
    }
    try {
        m_entries.append(entry);
    } catch (const std::bad_alloc&) {
        throw RuntimeError(ErrorNumber::OutOfMemory, "Out of memory");
    }
    scheduleSync();
}

void ListBox::clear()
{
    m_entries.clear();
    m_listIndex = -1;
    m_model->resetToStore();
    scheduleSync();
}

std::string ListBox::list(int index) const
{
    return entry(index).text();
}

StoredEntry ListBox::entry(int index) const
{
    if (index < 0 || index >= listCount()) {
        throw subscriptOutOfRange(index);
    }
    return m_entries.at(static_cast<std::size_t>(index));
}

void ListBox::setListIndex(int index)
{
    if (index < -1 || index >= listCount()) {
        throw subscriptOutOfRange(index);
    }
    if (index == m_listIndex) {
        return;
    }
    m_listIndex = index;
    scheduleSync();
    raise(m_click);
}

std::string ListBox::text() const
{
    return m_listIndex < 0 ? std::string() : list(m_listIndex);
}

void ListBox::setMultiSelect(MultiSelect mode)
{
    m_view->setSelectionMode(mode == MultiSelect::Extended ? QAbstractItemView::ExtendedSelection
                                                           : QAbstractItemView::SingleSelection);
}

std::vector<int> ListBox::selectedIndexes() const
{
    // The view keeps the user's selection as ranges of rows; Ctrl+A over millions of rows is one range.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool ListBox::anySelected() const
{
    return m_view->selectionModel()->hasSelection();
}

void ListBox::setMenuHandler(std::function<void(const QPoint& screenPosition)> handler)
{
    m_view->setMenuHandler(std::move(handler));
}

void ListBox::setDragData(std::function<std::unique_ptr<QMimeData>()> dragData)
{
    m_view->setDragData(std::move(dragData));
}

void ListBox::highlightFromView(int row)
{
    if (row >= 0 && row < listCount()) {
        setListIndex(row);
    }
}

void ListBox::syncWidget()
{
    m_model->announceAppended();
    // The view hears of the new highlight, so that it repaints both rows; the list does not take
    // it back as the user's.
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    if (m_listIndex < 0) {
        // Setting no current row also keeps the view from making the first row current on focus.
        m_view->clearSelection();
        m_view->setCurrentIndex(QModelIndex());
        return;
    }
    // Only a highlight the program set differs from the view's current row; the user's selection
    // around a highlight of the user's own stays as it is.
    if (m_view->currentIndex().row() != m_listIndex) {
        m_view->selectionModel()->setCurrentIndex(
            m_model->index(m_listIndex), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

bool ListBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonPress) {
        m_indexBeforePress = m_listIndex;
    } else if (watched == m_view && event->type() == QEvent::FontChange) {
        fitRowsToFont(m_view);
    }
    return Control::eventFilter(watched, event);
}

} // namespace forms
