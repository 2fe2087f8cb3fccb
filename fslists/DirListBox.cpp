#include "DirListBox.h"

#include "FolderRowModel.h"
#include "forms/AccessibleRows.h"
#include "forms/ErrorRule.h"
#include "forms/FocusFrame.h"

#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace fslists {

DirListBox::DirListBox(QWidget* container, engine::ListingSource& source, DriveTable& drives,
                       const std::string& startPath)
    : DirListBox(container, source, drives, startPath, FolderList::openLater)
{
    m_list.openStart();
}

DirListBox::DirListBox(QWidget* container, engine::ListingSource& source, DriveTable& drives,
                       const std::string& startPath, FolderList::OpenLater later)
    : forms::Control(new forms::FocusFramed<forms::RowsAnnounced<QListView>>(container))
    , m_list(source, drives, startPath, later)
    , m_view(static_cast<QListView*>(widget()))
    , m_rows(new FolderRowModel(m_view))
{
    // Screen readers see the rows as the tree they draw, each folder under its parent.
    forms::exposeRows(*m_view, FolderRowModel::levelRole);
    m_view->setModel(m_rows);
    m_view->setItemDelegate(new FolderRowDelegate(*m_rows, m_view));
    m_view->setUniformItemSizes(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !m_syncing) {
                    setListIndex(current.row() - m_list.ancestorCount());
                }
            });
    m_view->viewport()->installEventFilter(this);
    scheduleSync();
}

DirListBox::~DirListBox() = default;

std::optional<engine::ReadError> DirListBox::openStart()
{
    std::optional<engine::ReadError> failed = m_list.openStart();
    m_rowsStale = true;
    scheduleSync();
    return failed;
}

void DirListBox::setPath(std::string_view path, std::size_t sameStart)
{
    if (!m_list.setPath(path, sameStart)) {
        return;
    }
    m_rowsStale = true;
    scheduleSync();
    raise(m_change);
}

void DirListBox::setListIndex(int index)
{
    m_list.setListIndex(index);
    scheduleSync();
}

void DirListBox::openHighlighted()
{
    forms::runHandler(forms::ErrorRule::OwnHandler, {[this] {
                          setPath(list(listIndex()));
                      }},
                      [this](const forms::RuntimeError& error) {
                          forms::showDescription(error);
                          setListIndex(-1);
                      });
}

std::unique_ptr<engine::ReadAhead> DirListBox::beginWalk(std::shared_ptr<const engine::FolderSkips> skips)
{
    std::unique_ptr<engine::ReadAhead> walk = m_list.beginWalk(std::move(skips));
    m_rowsStale = true;
    scheduleSync();
    return walk;
}

void DirListBox::refresh()
{
    forms::runHandler(forms::ErrorRule::OwnHandler, {[this] {
                          m_list.reread();
                      }},
                      forms::showDescription);
    m_rowsStale = true;
    scheduleSync();
}

void DirListBox::syncWidget()
{
    const bool refilled = m_rowsStale;
    if (refilled) {
        m_rowsStale = false;
        m_rows->show(m_list);
    }
    // The view hears of the new highlight, so that it repaints both rows; the list does not take
    // it back as the user's.
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    const QModelIndex highlighted = m_rows->index(m_list.ancestorCount() + m_list.listIndex());
    m_view->setCurrentIndex(highlighted);
    m_view->selectionModel()->select(highlighted, QItemSelectionModel::ClearAndSelect);
    if (refilled) {
        revealCurrentFolder();
    }
    m_view->scrollTo(highlighted);
}

void DirListBox::revealCurrentFolder()
{
    const QModelIndex current = m_rows->currentFolder();
    m_view->scrollTo(current);
    // A list that runs top to bottom never scrolls sideways to a row, and deep down the tree the
    // indentation puts the row right of the view: bring in its icon and name, their start first.
    const QRect row = m_view->visualRect(current);
    const int start = row.left() + FolderRowDelegate::indentOf(current);
    const int end = row.left() + m_view->sizeHintForIndex(current).width();
    const int shift = std::min(start, std::max(0, end - m_view->viewport()->width()));
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value() + shift);
}

bool DirListBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressedRow = m_view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick && m_pressedRow.isValid() && !m_rowsStale) {
            // Highlighting the row of the first click may have scrolled another row under the
            // pointer: the double click opens the folder the user saw there and clicked first. Rows
            // still shown for a folder since left would name the wrong entry, so those are skipped.
            setListIndex(m_pressedRow.row() - m_list.ancestorCount());
            openHighlighted();
            return true;
        }
    }
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openHighlighted();
            return true;
        }
    }
    return forms::Control::eventFilter(watched, event);
}

} // namespace fslists
