#include "ListBoxModel.h"

#include "TextCodec.h"

#include <algorithm>
#include <limits>
#include <string>

namespace forms {

ListBoxModel::ListBoxModel(const EntryStore& entries, QObject* parent)
    : QAbstractListModel(parent)
    , m_entries(entries)
{
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_announcedRows;
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    // The tooltip shows the whole entry, which the row may show elided.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() ||
        index.row() >= m_announcedRows) {
        return {};
    }
    return visibleText(m_entries.at(static_cast<std::size_t>(index.row())).text());
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags flags = QAbstractListModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

void ListBoxModel::announceAppended()
{
    const auto stored = static_cast<int>(
        std::min<std::size_t>(m_entries.size(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
    if (stored <= m_announcedRows) {
        return;
    }
    beginInsertRows(QModelIndex(), m_announcedRows, stored - 1);
    m_announcedRows = stored;
    endInsertRows();
}

void ListBoxModel::resetToStore()
{
    beginResetModel();
    m_announcedRows = 0;
    endResetModel();
}

} // namespace forms
