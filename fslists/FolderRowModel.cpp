/*
 * Presents a FolderList to a Qt list view as an indented tree. show copies the ancestors and
 * subfolders into rows inside a model reset, and data serves them by role. The delegate reads a
 * row's level back through levelRole to shift its painting and widen its size. The rows are a
 * copy, so show has to be called again after the list changes.
 */
#include "FolderRowModel.h"

#include "FolderList.h"
#include "engine/PathSyntax.h"
#include "forms/TextCodec.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace fslists {

namespace {

constexpr int indentPerLevel = 8;

} // namespace

FolderRowModel::FolderRowModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_openIcon(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon))
    , m_closedIcon(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon))
{
}

void FolderRowModel::show(const FolderList& list)
{
    beginResetModel();
    m_rows.clear();
    // For /usr/lib with a subfolder x, the root gets level 0, usr 1, lib 2 and x 3: the last
    // level++ leaves the level the subfolders share.
    int level = 0;
    for (const std::string& ancestor : list.ancestors()) {
        m_rows.push_back(
            Row{forms::visibleText(std::string(engine::lastComponent(ancestor))), level++, true});
    }
    // Taken before the subfolders are added, while the last row is still the current folder's.
    m_currentRow = static_cast<int>(m_rows.size()) - 1;
    for (const std::string& name : list.subfolderNames()) {
        m_rows.push_back(Row{forms::visibleText(name), level, false});
    }
    endResetModel();
}

QModelIndex FolderRowModel::currentFolder() const
{
    return m_currentRow >= 0 ? index(m_currentRow) : QModelIndex();
}

int FolderRowModel::rowCount(const QModelIndex& parent) const
{
    // Qt asks this for rows as parents too; a flat list has nothing below them.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant FolderRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.name;
    case Qt::DecorationRole:
        return row.open ? m_openIcon : m_closedIcon;
    case levelRole:
        return row.level;
    default:
        return {};
    }
}

FolderRowDelegate::FolderRowDelegate(const FolderRowModel& rows, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_rows(rows)
{
}

int FolderRowDelegate::indentOf(const QModelIndex& index)
{
    // A row at level 3 begins 24 pixels in. An invalid index yields an empty value, which toInt
    // turns into 0.
    return indentPerLevel * index.data(FolderRowModel::levelRole).toInt();
}

void FolderRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem indented = option;
    // Only the left edge moves, so the row gets narrower and still ends where the view's row ends.
    indented.rect.setLeft(option.rect.left() + indentOf(index));
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize FolderRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A list view with uniform item sizes measures one row for all: were that row narrower than the
    // current folder's, indented deep down the tree, the list could not scroll far enough to show it.
    const QSize own = indentedSize(option, index);
    const QModelIndex current = m_rows.currentFolder();
    if (!current.isValid() || current == index) {
        return own;
    }
    // If this row needs 90 pixels and the current folder's 124, the width is 124; the height
    // remains this row's own.
    return {std::max(own.width(), indentedSize(option, current).width()), own.height()};
}

QSize FolderRowDelegate::indentedSize(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    // Adds the width that paint takes off at the left, so the name keeps its natural room.
    return {natural.width() + indentOf(index), natural.height()};
}

} // namespace fslists
