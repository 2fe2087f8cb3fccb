/*
 * Keeps the entries in a store in the order added and shows them through m_rows, which maps rows
 * to store indexes; under a filter, m_shownOnly also keeps the whole order and a flag for each
 * entry. A change of order or filter notes the chosen entries as store indexes, replaces the map,
 * resets the model and chooses them again. setListIndex records a highlight and raises Click,
 * syncWidget hands it to the view, and the user's moves in the view come back through
 * highlightFromView. m_syncing marks the list's own changes to the view, so that they are not
 * taken for the user's.
 */
#include "ListBox.h"

#include "ListBoxModel.h"
#include "ListBoxView.h"
#include "RuntimeError.h"
#include "TextCodec.h"
#include "TextFitting.h"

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
    // The height is computed from the font once, so eventFilter calls this again when the font
    // changes.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 2);
}

} // namespace

// The model is given the store, the map and the view, so those members must stay declared, and
// thus built, before m_model.
ListBox::ListBox(QWidget* container)
    : Control(new ListBoxView(container))
    , m_view(static_cast<ListBoxView*>(widget()))
    , m_model(new ListBoxModel(
          m_entries, m_rows, [this] { return listCount(); }, m_view))
{
    m_view->setModel(m_model);
    setToolTipMaker(visibleText);
    fitRowsToFont(m_view);
    // Mouse presses arrive at the viewport, not at the view itself, and eventFilter has to see
    // them.
    m_view->viewport()->installEventFilter(this);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_syncing) {
                    highlightFromView(current.isValid() ? current.row() : -1);
                }
            });
    // With row 3 highlighted, a press on row 5 has already raised Click through currentRowChanged,
    // and 5 differs from the 3 noted before the press, so no second Click follows. A click on row
    // 3 again changes no current row, and is raised here.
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
    // A new entry shows, at the end of the list.
    const bool inRows = !m_rows.empty() || m_shownOnly;
    // An empty order stands for the order added, where a new entry comes last without being
    // written down.
    const bool inOrder = m_shownOnly && !m_shownOnly->order.empty();
    // Room is reserved in each list before the entry is stored, so a failure leaves them all at
    // their old length; the push_backs below then need no memory and cannot fail.
    try {
        if (inRows) {
            m_rows.reserve(m_rows.size() + 1);
        }
        if (inOrder) {
            m_shownOnly->order.reserve(m_shownOnly->order.size() + 1);
        }
        if (m_shownOnly) {
            m_shownOnly->shown.reserve(m_shownOnly->shown.size() + 1);
        }
        m_entries.append(entry);
    } catch (const std::bad_alloc&) {
        throw RuntimeError(ErrorNumber::OutOfMemory, "Out of memory");
    }
    const auto added = static_cast<std::uint32_t>(m_entries.size() - 1);
    // Under a filter the map is spelled out even when it is empty, as it then means that no row
    // shows.
    if (inRows) {
        m_rows.push_back(added);
    }
    if (inOrder) {
        m_shownOnly->order.push_back(added);
    }
    if (m_shownOnly) {
        m_shownOnly->shown.push_back(true);
    }
    scheduleSync();
}

// Raises no Click although the highlight goes, unlike removeEntries.
void ListBox::clear()
{
    m_entries.clear();
    m_rows.clear();
    m_shownOnly.reset();
    ++m_clears;
    m_listIndex = -1;
    m_model->resetToStore();
    scheduleSync();
}

void ListBox::setEntry(int index, std::string_view entry)
{
    const std::size_t at = stored(index);
    try {
        m_entries.replace(at, entry);
    } catch (const std::bad_alloc&) {
        throw RuntimeError(ErrorNumber::OutOfMemory, "Out of memory");
    }
    // The order, the filter and the highlight refer to the entry by index, so they stay as they
    // were, even if the new text would sort elsewhere.
    m_model->entryChanged(index);
    if (index == m_listIndex) {
        raise(m_click);
    }
}

void ListBox::removeEntries(const std::vector<int>& indexes)
{
    if (indexes.empty()) {
        return;
    }
    std::vector<std::size_t> removed;
    removed.reserve(indexes.size());
    // Every index is checked and translated before anything changes, so a bad one throws with the
    // list intact.
    for (const int index : indexes) {
        removed.push_back(stored(index));
    }
    // keptOf searches this by halves and counts the entries before a place, so it must be sorted,
    // and an index given twice must count once.
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    const int firstRow = *std::min_element(indexes.begin(), indexes.end());
    // Each kept entry moves up by the number of entries removed before it in the order added.
    const auto keptOf = [&](const std::vector<std::uint32_t>& order) {
        std::vector<std::uint32_t> kept;
        kept.reserve(order.size() - std::min(order.size(), removed.size()));
        for (const std::uint32_t entry : order) {
            // With entries 1 and 3 removed, entry 2 has one before it and becomes 1, entry 4 has
            // two and becomes 2, and entry 3 is found and dropped. An empty order stays empty, and
            // so keeps its meaning.
            const auto before = std::lower_bound(removed.begin(), removed.end(), entry);
            if (before == removed.end() || *before != entry) {
                kept.push_back(entry - static_cast<std::uint32_t>(before - removed.begin()));
            }
        }
        return kept;
    };
    m_rows = keptOf(m_rows);
    if (m_shownOnly) {
        m_shownOnly->order = keptOf(m_shownOnly->order);
        std::vector<bool>& shown = m_shownOnly->shown;
        // Closes the gaps in place, as to never passes from: flags 1, 0, 1, 1 without the second
        // become 1, 1, 1.
        std::size_t to = 0;
        auto next = removed.begin();
        for (std::size_t from = 0; from < shown.size(); ++from) {
            if (next != removed.end() && *next == from) {
                ++next;
                continue;
            }
            shown[to++] = shown[from];
        }
        shown.resize(to);
    }
    m_entries.erase(removed);
    m_model->resetToAll();
    // Without this, setListIndex would return early when the next row has the old highlight's
    // number, and no Click would follow: removing highlighted row 2 of five highlights row 2
    // again.
    m_listIndex = -1;
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    m_view->clearSelection();
    m_view->setCurrentIndex(QModelIndex());
    // Removing rows 3 and 4 of five leaves three rows, so the last, row 2, is taken. It is -1 when
    // no row is left, and Click is then raised here.
    const int next = std::min(firstRow, listCount() - 1);
    if (next < 0) {
        scheduleSync();
        raise(m_click);
        return;
    }
    setListIndex(next);
}

void ListBox::setOrder(std::vector<std::uint32_t> order)
{
    const ChosenEntries chosen = chosenEntries();
    if (!m_shownOnly) {
        showRows(std::move(order), chosen);
        return;
    }
    // The map gets only the entries that show, while m_shownOnly keeps the whole order for a later
    // filter or showAll; the rows are taken before order is moved away.
    std::vector<std::uint32_t> rows = shownRowsOf(order);
    m_shownOnly->order = std::move(order);
    showRows(std::move(rows), chosen);
}

void ListBox::showOnly(std::vector<bool> shown)
{
    const ChosenEntries chosen = chosenEntries();
    // The first filter saves the map, which still covers every entry. A later one must start from
    // that saved order, since the map by then lacks the hidden entries.
    if (!m_shownOnly) {
        m_shownOnly = ShownOnly{m_rows, {}};
    }
    m_shownOnly->shown = std::move(shown);
    showRows(shownRowsOf(m_shownOnly->order), chosen);
}

void ListBox::showAll()
{
    if (!m_shownOnly) {
        return;
    }
    // Taken before the filter is dropped, because stored reads the rows through the map that is
    // still in place.
    const ChosenEntries chosen = chosenEntries();
    std::vector<std::uint32_t> order = std::move(m_shownOnly->order);
    m_shownOnly.reset();
    showRows(std::move(order), chosen);
}

// Needs a filter to be set, with a flag for each entry. Order 2, 0, 1 with flags true, false, true
// gives rows 2, 0.
std::vector<std::uint32_t> ListBox::shownRowsOf(const std::vector<std::uint32_t>& order) const
{
    const std::vector<bool>& shown = m_shownOnly->shown;
    std::vector<std::uint32_t> rows;
    const std::size_t count = m_entries.size();
    for (std::size_t place = 0; place < count; ++place) {
        const std::uint32_t entry = order.empty() ? static_cast<std::uint32_t>(place) : order[place];
        if (shown[entry]) {
            rows.push_back(entry);
        }
    }
    return rows;
}

// A row number means another entry once the map changes, so the choice is noted by store index,
// and must be noted before the change.
ListBox::ChosenEntries ListBox::chosenEntries() const
{
    ChosenEntries chosen;
    for (const int row : selectedIndexes()) {
        chosen.selected.push_back(stored(row));
    }
    chosen.highlighted = m_listIndex < 0 ? m_entries.size() : stored(m_listIndex);
    return chosen;
}

void ListBox::showRows(std::vector<std::uint32_t> rows, const ChosenEntries& chosen)
{
    m_rows = std::move(rows);
    // An entry that is not shown has no row.
    std::vector<int> rowOf(m_entries.size(), -1);
    const auto rowsShown = static_cast<std::size_t>(listCount());
    // Turns the map round: rows 2, 0 of three entries give rowOf 1, -1, 0.
    for (std::size_t row = 0; row < rowsShown; ++row) {
        rowOf[m_rows.empty() ? row : m_rows[row]] = static_cast<int>(row);
    }
    std::vector<int> selectedRows;
    selectedRows.reserve(chosen.selected.size());
    for (const std::size_t entry : chosen.selected) {
        if (rowOf[entry] >= 0) {
            selectedRows.push_back(rowOf[entry]);
        }
    }
    // The rows follow the old order of the entries, and selectRows finds runs only in sorted rows.
    std::sort(selectedRows.begin(), selectedRows.end());
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    m_model->resetToAll();
    // The highlight stays on the same entry, so it raises no Click; one no longer shown goes.
    if (chosen.highlighted < m_entries.size() && rowOf[chosen.highlighted] >= 0) {
        m_listIndex = rowOf[chosen.highlighted];
        // NoUpdate moves the current row alone; selectRows sets the selection afterwards.
        m_view->selectionModel()->setCurrentIndex(m_model->index(m_listIndex), QItemSelectionModel::NoUpdate);
        m_view->scrollTo(m_model->index(m_listIndex));
    } else {
        m_listIndex = -1;
        m_view->setCurrentIndex(QModelIndex());
    }
    selectRows(selectedRows);
}

void ListBox::selectRows(const std::vector<int>& rows)
{
    QItemSelection selection;
    // Rows 2, 3, 4, 7 become the ranges 2 to 4 and 7; no rows at all clear the selection.
    for (std::size_t first = 0; first < rows.size();) {
        std::size_t last = first;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) {
            ++last;
        }
        selection.select(m_model->index(rows[first]), m_model->index(rows[last]));
        first = last + 1;
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::size_t ListBox::stored(int index) const
{
    if (index < 0 || index >= listCount()) {
        throw subscriptOutOfRange(index);
    }
    const auto row = static_cast<std::size_t>(index);
    // An empty map without a filter means that row and index are equal; with a filter it has no
    // rows, and the check above has thrown.
    return m_rows.empty() && !m_shownOnly ? row : m_rows[row];
}

std::string ListBox::list(int index) const
{
    return entry(index).text();
}

StoredEntry ListBox::entry(int index) const
{
    return m_entries.at(stored(index));
}

void ListBox::setListIndex(int index)
{
    if (index < -1 || index >= listCount()) {
        throw subscriptOutOfRange(index);
    }
    if (index == m_listIndex) {
        return;
    }
    // Set before Click is raised, so that a handler reading listIndex() or text() gets the new
    // entry.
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
    // Ranges need not come in row order: row 7 picked before row 2 has to be returned after it.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<std::string> ListBox::selectedEntries() const
{
    std::vector<std::string> texts;
    for (const int row : selectedIndexes()) {
        texts.push_back(list(row));
    }
    return texts;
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

void ListBox::setToolTipMaker(std::function<QString(const std::string& entry)> toolTipMaker)
{
    // The screen is asked for at each tooltip, so the text fits the one the view is on by then.
    m_model->setToolTipMaker([view = m_view, maker = std::move(toolTipMaker)](const std::string& entry) {
        return toolTipText(maker(entry), view->screen());
    });
}

void ListBox::highlightFromView(int row)
{
    // A view without a current row, given as -1, leaves the highlight as it is.
    if (row >= 0 && row < listCount()) {
        setListIndex(row);
    }
}

void ListBox::syncWidget()
{
    // Comes first, since the highlight may be on a row just added that the view has not heard of.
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
        // The filter runs before the view handles the press, so this is still the old highlight.
        m_indexBeforePress = m_listIndex;
    } else if (watched == m_view && event->type() == QEvent::FontChange) {
        fitRowsToFont(m_view);
    }
    return Control::eventFilter(watched, event);
}

} // namespace forms
