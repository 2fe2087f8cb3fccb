#pragma once

#include "Control.h"
#include "EntryStore.h"

#include <QPoint>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
 * A list of text entries, shown in the order added unless given another order, all of them unless told
 * to show only some. Entries are bytes, shown as UTF-8 with replacement marks where they are not.
 * Indexes count rows as shown. Click follows every change of the highlighted entry and every mouse
 * click on an entry. The highlighted entry is the current one; with extended selection the user may
 * select more entries around it.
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
    /**
     * Removes every entry; nothing is highlighted afterwards, and entries show in the order added again,
     * all of them.
     */
    void clear();
    /** Gives the entry at index the text entry; raises error 9 outside the list, error 7 when memory runs
     * out. */
    void setEntry(int index, std::string_view entry);
    /**
     * Removes the entries at indexes (raising error 9 for one outside the list); the entry that comes
     * to stand where the first of them stood, if any, is highlighted, and Click follows.
     */
    void removeEntries(const std::vector<int>& indexes);

    /** The entry at index in the order added, which must be below entryCount(), without a copy, as entry().
     */
    StoredEntry entryAdded(std::size_t index) const { return m_entries.at(index); }
    /**
     * Each entry's index in the order added, in the order they are in, shown or not; empty while they are
     * in the order added.
     */
    const std::vector<std::uint32_t>& order() const { return m_shownOnly ? m_shownOnly->order : m_rows; }
    /**
     * Puts the entries in order, which holds each entry's index in the order added once (empty: that
     * order); the highlighted and the selected entries stay so, and the highlight stays in sight.
     */
    void setOrder(std::vector<std::uint32_t> order);
    /**
     * Shows only the entries whose place in the order added is true in shown (which holds one for each
     * entry), in the order they are in; the others are kept, hidden, and show again with showAll. The
     * highlight and the selection stay on the entries still shown.
     */
    void showOnly(std::vector<bool> shown);
    /** Shows every entry again, in the order they are in. */
    void showAll();
    /** Whether some entries may be hidden, since showOnly. */
    bool showingOnly() const { return m_shownOnly.has_value(); }
    /** The index in the order added of the entry at row; raises error 9 outside 0 to listCount() - 1. */
    std::size_t entryIndex(int row) const { return stored(row); }

    /** How many times the list was cleared, so that what was known of its entries can be known to be stale.
     */
    std::uint64_t clears() const { return m_clears; }

    /** The number of rows shown. */
    int listCount() const
    {
        return static_cast<int>(m_rows.empty() && !m_shownOnly ? m_entries.size() : m_rows.size());
    }
    /** The number of entries, shown or hidden. */
    int entryCount() const { return static_cast<int>(m_entries.size()); }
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
    /** Whether the list holds its capacity, so that addItem fails however much memory there is. */
    bool isFull() const { return m_entries.size() >= m_capacity; }

    /** Lets the user select one entry (the highlighted one), or several with Ctrl, Shift and Ctrl+A. */
    void setMultiSelect(MultiSelect mode);
    /** The indexes of the entries the user selected, in list order. */
    std::vector<int> selectedIndexes() const;
    /** The texts of the entries the user selected, in list order. */
    std::vector<std::string> selectedEntries() const;
    /** Whether the user selected any entry. */
    bool anySelected() const;

    void setClickHandler(EventHandler handler) { m_click = std::move(handler); }
    /** Follows a double click on an entry. */
    void setDblClickHandler(EventHandler handler) { m_dblClick = std::move(handler); }
    /** Follows a right click, the Menu key or Shift+F10; gets where on the screen the menu goes. */
    void setMenuHandler(std::function<void(const QPoint& screenPosition)> handler);
    /** Lets the user drag the selected entries out of the list, carrying the data dragData makes. */
    void setDragData(std::function<std::unique_ptr<QMimeData>()> dragData);
    /**
     * Sets what an entry's tooltip shows, made from its text when it is shown and fitted to the screen
     * (toolTipText); by default the text.
     */
    void setToolTipMaker(std::function<QString(const std::string& entry)> toolTipMaker);

protected:
    void syncWidget() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void highlightFromView(int row);
    std::size_t stored(int index) const;
    // Selects rows, sorted and distinct, in as few ranges as they make.
    void selectRows(const std::vector<int>& rows);
    // The entries selected and the one highlighted (past the last entry when none is).
    struct ChosenEntries {
        std::vector<std::size_t> selected;
        std::size_t highlighted = 0;
    };
    ChosenEntries chosenEntries() const;
    // Shows rows, each the index of an entry, with the entries chosen before that are still shown chosen.
    void showRows(std::vector<std::uint32_t> rows, const ChosenEntries& chosen);
    // The rows that show the entries of order (empty: the order added) that are shown.
    std::vector<std::uint32_t> shownRowsOf(const std::vector<std::uint32_t>& order) const;

    // What the list keeps while it shows only some entries: every entry's place in the order they are in,
    // and whether each, by its index in the order added, is shown.
    struct ShownOnly {
        std::vector<std::uint32_t> order;
        std::vector<bool> shown;
    };

    ListBoxView* m_view;
    EntryStore m_entries;
    // For each row, the index of its entry; empty while every entry shows in the order added.
    std::vector<std::uint32_t> m_rows;
    std::optional<ShownOnly> m_shownOnly;
    ListBoxModel* m_model;
    std::size_t m_capacity = defaultCapacity;
    std::uint64_t m_clears = 0;
    int m_listIndex = -1;
    int m_indexBeforePress = -1;
    bool m_syncing = false;
    EventHandler m_click;
    EventHandler m_dblClick;
};

} // namespace forms
