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

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        QString name;
        int level = 0;
        bool open = false;
    };
    std::vector<Row> m_rows;
    QIcon m_openIcon;
    QIcon m_closedIcon;
};

/** Paints a folder row indented by its level. */
class FolderRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace fslists
