#pragma once

#include "EntryStore.h"

#include <QAbstractListModel>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace forms {

/**
 * Shows the entries of a list box. Appended entries become rows only when announced, in one batch,
 * so that the view does its work once per repaint, not once per entry.
 */
class ListBoxModel : public QAbstractListModel {
    Q_OBJECT

public:
    /**
     * Shows entries in order: for each row, the index of its entry in entries; empty for the stored order.
     * rowsShown tells how many rows there are to show.
     */
    ListBoxModel(const EntryStore& entries, const std::vector<std::uint32_t>& order,
                 std::function<int()> rowsShown, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /** The stored entry that row shows; row must be below rowCount(). */
    StoredEntry entry(int row) const;
    /** Rows can be dragged wherever the view lets them. */
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /** Makes every entry appended since the last call a row of the view. */
    void announceAppended();
    /** Tells the view that every entry is gone; call right after the store is cleared. */
    void resetToStore();
    /** Tells the view that the rows are what the store and the order hold now, every one of them. */
    void resetToAll();
    /** Tells the view that the entry shown in row has a new text. */
    void entryChanged(int row);
    /** Sets what a row's tooltip shows for its entry's text; by default that text, whole. */
    void setToolTipMaker(std::function<QString(const std::string& entry)> toolTipMaker);

private:
    const EntryStore& m_entries;
    const std::vector<std::uint32_t>& m_order;
    std::function<int()> m_rowsShown;
    int m_announcedRows = 0;
    std::function<QString(const std::string& entry)> m_toolTipMaker;
};

} // namespace forms
