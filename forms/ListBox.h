#pragma once

#include "Control.h"
#include "EntryStore.h"

#include <QPoint>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;

namespace forms {

class ListBoxModel;
class ListBoxView;

/** Whether the user selects one entry at a time or, with Ctrl and Shift, several. */
enum class MultiSelect { None, Extended };

/**
 * An unsorted list of text entries, kept in the order added. Entries are bytes, shown as UTF-8
 * with replacement marks where they are not. Click follows every change of the highlighted entry
 * and every mouse click on an entry. The highlighted entry is the current one; with extended
 * selection the user may select more entries around it.
 */
class ListBox : public Control {
    Q_OBJECT

public:
    /** The number of entries a list box holds unless told otherwise. */
    static constexpr std::size_t defaultCapacity = 10'000'000;

    explicit ListBox(QWidget* container);
    ~ListBox() override;

    /** Appends an entry; raises error 7 when the list already holds its capacity. */
    void addItem(std::string_view entry);
    /** Removes every entry; nothing is highlighted afterwards. */
    void clear();

    int listCount() const { return static_cast<int>(m_entries.size()); }
    /** The entry at index; raises error 9 outside 0 to listCount() - 1. */
    std::string list(int index) const;
    /**
     * The entry at index without a copy, in its two stored pieces, for reading every entry in turn;
     * it stays valid until the list next changes.
     */
    StoredEntry entry(int index) const;

    /** The highlighted entry's index, or -1 when none is. */
    int listIndex() const { return m_listIndex; }
    /** Highlights the entry at index (-1: none) and raises Click; raises error 9 for any other index. */
    void setListIndex(int index);
    /** The highlighted entry, or "" when none is. */
    std::string text() const;

    /** Sets how many entries the list holds before addItem fails. */
    void setCapacity(std::size_t capacity) { m_capacity = capacity; }

    /** Lets the user select one entry (the highlighted one), or several with Ctrl, Shift and Ctrl+A. */
    void setMultiSelect(MultiSelect mode);
    /** The indexes of the entries the user selected, in list order. */
    std::vector<int> selectedIndexes() const;
    /** Whether the user selected any entry. */
    bool anySelected() const;

    void setClickHandler(EventHandler handler) { m_click = std::move(handler); }
    /** Follows a double click on an entry. */
    void setDblClickHandler(EventHandler handler) { m_dblClick = std::move(handler); }
    /** Follows a right click, the Menu key or Shift+F10; gets where on the screen the menu goes. */
    void setMenuHandler(std::function<void(const QPoint& screenPosition)> handler);
    /** Lets the user drag the selected entries out of the list, carrying the data dragData makes. */
    void setDragData(std::function<std::unique_ptr<QMimeData>()> dragData);

protected:
    void syncWidget() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void highlightFromView(int row);

    ListBoxView* m_view;
    EntryStore m_entries;
    ListBoxModel* m_model;
    std::size_t m_capacity = defaultCapacity;
    int m_listIndex = -1;
    int m_indexBeforePress = -1;
    bool m_syncing = false;
    EventHandler m_click;
    EventHandler m_dblClick;
};

} // namespace forms
