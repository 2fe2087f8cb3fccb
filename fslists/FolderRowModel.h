#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QString>
#include <QStyledItemDelegate>

#include <vector>

namespace fslists {

class FolderList;

/** The rows of the folder list as last shown: a copy, so that the view never sees a half-made list. */
class FolderRowModel : public QAbstractListModel {
public:
    /** The role that holds a row's indentation level. */
    static constexpr int levelRole = Qt::UserRole + 1;

    explicit FolderRowModel(QObject* parent);

    /** Takes the rows of list: its ancestors from the root down, then its subfolders. */
    void show(const FolderList& list);
    /** The row of the current folder of the list last shown; invalid before the first. */
    QModelIndex currentFolder() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        QString name;
        int level = 0;
        bool open = false;
    };
    std::vector<Row> m_rows;
    int m_currentRow = -1;
    QIcon m_openIcon;
    QIcon m_closedIcon;
};

/**
 * Paints a row of rows indented by its level, and sizes each row at least as wide as the current
 * folder's row, so that a view taking one row's size for all can scroll that row into view.
 */
class FolderRowDelegate : public QStyledItemDelegate {
public:
    FolderRowDelegate(const FolderRowModel& rows, QObject* parent);

    /** How far right of its row's left edge a row's icon and name begin, in pixels. */
    static int indentOf(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QSize indentedSize(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    const FolderRowModel& m_rows;
};

} // namespace fslists
