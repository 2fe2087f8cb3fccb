/*
 * Feeds a list view from a store that can grow before the view hears of it. m_announcedRows is the
 * row count the view knows; it changes only between a begin and an end call, which keeps the two
 * in step. Texts are read from the store on request.
 */
#include "ListBoxModel.h"

#include "TextCodec.h"

#include <string>
#include <utility>

namespace forms {

ListBoxModel::ListBoxModel(const EntryStore& entries, const std::vector<std::uint32_t>& order,
                           std::function<int()> rowsShown, QObject* parent)
    : QAbstractListModel(parent)
    , m_entries(entries)
    , m_order(order)
    , m_rowsShown(std::move(rowsShown))
{
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_announcedRows;
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() ||
        index.row() >= m_announcedRows) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    // With an order of {5, 2}, row 1 shows entry 2; with an empty one, entry 1.
    const std::string text = m_entries.at(m_order.empty() ? row : m_order[row]).text();
    // The tooltip shows the whole entry, which the row may show elided.
    if (role == Qt::ToolTipRole && m_toolTipMaker) {
        return m_toolTipMaker(text);
    }
    return visibleText(text);
}

StoredEntry ListBoxModel::entry(int row) const
{
    const auto at = static_cast<std::size_t>(row);
    return m_entries.at(m_order.empty() ? at : m_order[at]);
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags flags = QAbstractListModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

void ListBoxModel::announceAppended()
{
    const int stored = m_rowsShown();
    // Fewer rows or a new order need a reset instead.
    if (stored <= m_announcedRows) {
        return;
    }
    // The last row is inclusive: going from 3 rows to 5 inserts rows 3 to 4.
    beginInsertRows(QModelIndex(), m_announcedRows, stored - 1);
    m_announcedRows = stored;
    endInsertRows();
}

void ListBoxModel::resetToAll()
{
    beginResetModel();
    m_announcedRows = m_rowsShown();
    endResetModel();
}

void ListBoxModel::entryChanged(int row)
{
    // An unannounced row needs no signal, as the view has yet to read it.
    if (row < m_announcedRows) {
        emit dataChanged(index(row), index(row));
    }
}

void ListBoxModel::setToolTipMaker(std::function<QString(const std::string& entry)> toolTipMaker)
{
    m_toolTipMaker = std::move(toolTipMaker);
}

void ListBoxModel::resetToStore()
{
    beginResetModel();
    // Entries stored after the clear become rows at the next announceAppended.
    m_announcedRows = 0;
    endResetModel();
}

} // namespace forms
