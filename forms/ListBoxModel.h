#pragma once

#include "EntryStore.h"

#include <QAbstractListModel>

namespace forms {

/**
 * Shows the entries of a list box. Appended entries become rows only when announced, in one batch,
 * so that the view does its work once per repaint, not once per entry.
 */
class ListBoxModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ListBoxModel(const EntryStore& entries, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /** Rows can be dragged wherever the view lets them. */
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /** Makes every entry appended since the last call a row of the view. */
    void announceAppended();
    /** Tells the view that every entry is gone; call right after the store is cleared. */
    void resetToStore();

private:
    const EntryStore& m_entries;
    int m_announcedRows = 0;
};

} // namespace forms
