#include "DirListBox.h"

#include "FolderRowModel.h"
#include "forms/ErrorRule.h"

#include <QKeyEvent>
#include <QListView>
#include <QSignalBlocker>

namespace fslists {

DirListBox::DirListBox(QWidget* container, FolderReader& reader, DriveTable& drives,
                       const std::string& startPath)
    : forms::Control(new QListView(container))
    , m_list(reader, drives, startPath)
    , m_view(static_cast<QListView*>(widget()))
    , m_rows(new FolderRowModel(m_view))
{
    m_view->setModel(m_rows);
    m_view->setItemDelegate(new FolderRowDelegate(m_view));
    m_view->setUniformItemSizes(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    setListIndex(current.row() - m_list.ancestorCount());
                }
            });
    connect(m_view, &QAbstractItemView::doubleClicked, this, &DirListBox::openHighlighted);
    scheduleSync();
}

DirListBox::~DirListBox() = default;

void DirListBox::setPath(std::string_view path)
{
    if (!m_list.setPath(path)) {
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

void DirListBox::beginWalk()
{
    m_list.beginWalk();
    m_rowsStale = true;
    scheduleSync();
}

void DirListBox::endWalk()
{
    m_list.endWalk();
    m_rowsStale = true;
    scheduleSync();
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
    if (m_rowsStale) {
        m_rowsStale = false;
        m_rows->show(m_list);
    }
    const QSignalBlocker blocker(m_view->selectionModel());
    const QModelIndex highlighted = m_rows->index(m_list.ancestorCount() + m_list.listIndex());
    m_view->setCurrentIndex(highlighted);
    m_view->selectionModel()->select(highlighted, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(highlighted);
}

bool DirListBox::eventFilter(QObject* watched, QEvent* event)
{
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
