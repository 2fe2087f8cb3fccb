#pragma once

#include "FolderList.h"
#include "forms/Control.h"

#include <QPersistentModelIndex>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QListView;

namespace fslists {

class FolderRowModel;

/**
 * The folder list: the current folder's ancestors from the root down, indented, with open-folder
 * icons and the current one highlighted, then its subfolders with closed-folder icons. A click or
 * the arrow keys highlight an entry; a double click or Enter opens it, a double click the entry its
 * first click was on. Change follows every change of the current folder, before the write that made
 * it returns; the list then shows the new rows with the current folder's row scrolled into view.
 */
class DirListBox : public forms::Control {
    Q_OBJECT

public:
    DirListBox(QWidget* container, engine::ListingSource& source, DriveTable& drives,
               const std::string& startPath);
    /** Shows startPath's ancestors and nothing below them until openStart. */
    DirListBox(QWidget* container, engine::ListingSource& source, DriveTable& drives,
               const std::string& startPath, FolderList::OpenLater later);
    ~DirListBox() override;

    /**
     * Opens the start folder, else its nearest ancestor that can be read, with no Change; returns the
     * start folder's read error when it was not the one opened, and shows nothing of it.
     */
    std::optional<engine::ReadError> openStart();

    const std::string& path() const { return m_list.path(); }
    /** How many times the current folder has changed (FolderList::moves). */
    std::uint64_t moves() const { return m_list.moves(); }
    /** What the path shares with the one before the last move (FolderList::sameStartAsBefore). */
    std::size_t sameStartAsBefore() const { return m_list.sameStartAsBefore(); }
    /** What a path sharing its first sameStart bytes with this one is known to share with the source's last
     * read. */
    engine::KnownStart knownStart(std::size_t sameStart) const { return m_list.knownStart(sameStart); }
    /**
     * Opens path and raises Change if that changed the current folder; raises the read error if not.
     * sameStart is as for FolderList::setPath.
     */
    void setPath(std::string_view path, std::size_t sameStart = 0);

    int listCount() const { return m_list.listCount(); }
    /** The full path of a subfolder (0 and up), the folder itself (-1) or an ancestor (-2 and down). */
    std::string list(int index) const { return m_list.list(index); }
    int listIndex() const { return m_list.listIndex(); }
    /** Highlights an entry; raises error 9 outside the entries. */
    void setListIndex(int index);

    /** Bare names of the subfolders, in list order, shared: they stay as they are while the list moves on. */
    const FolderList::SharedNames& sharedSubfolderNames() const { return m_list.sharedSubfolderNames(); }

    /** Whether hidden folders are listed, from the next listing on. */
    void setHidden(bool hidden) { m_list.setHidden(hidden); }
    /** Begins a walk through the folders below the current one, which lasts as long as what it returns. */
    std::unique_ptr<engine::ReadAhead> beginWalk(std::shared_ptr<const engine::FolderSkips> skips = nullptr);
    /**
     * Lists the current folder again, so that a change of the hidden flag shows at once. A folder
     * that can no longer be read is reported with its description and the list stays as it was.
     */
    void refresh();

    /**
     * Opens the highlighted entry, as a double click does. A folder that cannot be opened is
     * reported with its description, the list stays where it was and the highlight goes back to it.
     */
    void openHighlighted();

    void setChangeHandler(forms::EventHandler handler) { m_change = std::move(handler); }

protected:
    void syncWidget() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void revealCurrentFolder();

    FolderList m_list;
    QListView* m_view;
    FolderRowModel* m_rows;
    bool m_rowsStale = true;
    bool m_syncing = false;
    // The row under the pointer at the last press, before the highlight it made scrolled the list.
    QPersistentModelIndex m_pressedRow;
    forms::EventHandler m_change;
};

} // namespace fslists
