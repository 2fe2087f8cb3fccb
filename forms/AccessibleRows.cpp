/*
 * Gives screen readers an interface for a marked item view and one for each row they ask about.
 * exposeRows stores the level role as a property of the view, and the factory it installs reads
 * that property to make a ViewAccessible when Qt asks for the view's interface. That object makes
 * and remembers the rows and works out the tree, while a row keeps only its number and turns to
 * its owner for the rest. Signals of the model drop the rows made or mark the tree stale, and the
 * next query builds anew what it needs. Focus and selection events take the same way to a row
 * through rowOf.
 */
#include "AccessibleRows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace forms {

namespace {

// The presence of this property marks a view; its value is the level role, negative for a plain
// list.
constexpr const char* levelRoleProperty = "forms_rowsLevelRole";

class ViewAccessible;

// One row of a marked view; made when a screen reader first asks for it, and forgotten when the
// rows around it change, so that a list of millions costs only the rows a reader looked at.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(const ViewAccessible& owner, int row)
        : m_owner(owner)
        , m_row(row)
    {
    }

    int row() const { return m_row; }
    const ViewAccessible& owner() const { return m_owner; }

    bool isValid() const override;
    // A row has no QObject, so the registry knows it by its id alone, which the owner keeps in
    // m_rows.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    // Hit testing is left to the view, whose childAt goes straight to the row at any depth.
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QModelIndex index() const;

    // The owner deletes its rows in its destructor, so this reference holds as long as the row
    // does.
    const ViewAccessible& m_owner;
    int m_row;
};

// Owner of the rows and of the tree. The queries Qt makes are const yet fill caches, hence the
// mutable members. What needs the model goes through rowCount(), which first lets follow() catch
// up with a changed model.
class ViewAccessible : public QAccessibleWidget {
public:
    ViewAccessible(QAbstractItemView* view, int levelRole)
        : QAccessibleWidget(view, levelRole < 0 ? QAccessible::List : QAccessible::Tree)
        , m_levelRole(levelRole)
    {
    }

    ~ViewAccessible() override
    {
        // Unfollowing comes first: the connected lambdas capture this, and the view that is their
        // context may live on after it.
        unfollow();
        forgetRows();
    }

    ViewAccessible(const ViewAccessible&) = delete;
    ViewAccessible& operator=(const ViewAccessible&) = delete;

    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    bool isTree() const { return m_levelRole >= 0; }

    int childCount() const override { return childCountOf(-1); }
    QAccessibleInterface* child(int index) const override { return rowInterface(childRowOf(-1, index)); }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        // A nested row is a child of another row, not of the view, so it gives -1 here too.
        if (row == nullptr || &row->owner() != this || parentRowOf(row->row()) != -1) {
            return -1;
        }
        return indexInParent(row->row());
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QWidget* viewport = view()->viewport();
        // Qt passes screen coordinates, but indexAt expects those of the viewport.
        const QModelIndex at = view()->indexAt(viewport->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? rowInterface(at.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? rowInterface(current.row()) : nullptr;
    }

    int rowCount() const
    {
        follow();
        return m_model != nullptr ? m_model->rowCount() : 0;
    }

    // A parentRow of -1 stands for the view itself; in a list no row has children.
    int childCountOf(int parentRow) const
    {
        if (!isTree()) {
            return parentRow < 0 ? rowCount() : 0;
        }
        buildTree();
        return static_cast<int>(childrenOf(parentRow).size());
    }

    // The row of parentRow's child at index (-1 for the top), or -1 where there is none.
    int childRowOf(int parentRow, int index) const
    {
        // Asking for the count also brings the tree up to date, so childrenOf can be read below.
        if (index < 0 || index >= childCountOf(parentRow)) {
            return -1;
        }
        if (!isTree()) {
            return index;
        }
        return childrenOf(parentRow)[static_cast<std::size_t>(index)];
    }

    int parentRowOf(int row) const
    {
        if (!isTree()) {
            return -1;
        }
        buildTree();
        // A row out of range gives -1, just as a top row does.
        return row >= 0 && row < static_cast<int>(m_parents.size()) ? m_parents[static_cast<std::size_t>(row)]
                                                                    : -1;
    }

    int indexInParent(int row) const
    {
        if (!isTree()) {
            return row;
        }
        buildTree();
        return row >= 0 && row < static_cast<int>(m_indexInParent.size())
                   ? m_indexInParent[static_cast<std::size_t>(row)]
                   : -1;
    }

    QAccessibleInterface* rowInterface(int row) const
    {
        // Calling rowCount() before the lookup matters: if the view has a new model, it empties
        // m_rows, so no row made for the old one is found.
        if (row < 0 || row >= rowCount()) {
            return nullptr;
        }
        if (const auto known = m_rows.find(row); known != m_rows.end()) {
            return QAccessible::accessibleInterface(known->second);
        }
        // The registry owns the row from here on; forgetRows hands it back for deletion.
        auto made = std::make_unique<RowAccessible>(*this, row);
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(made.get());
        m_rows.emplace(row, id);
        return made.release();
    }

private:
    // The rows under parentRow, or the top rows for -1.
    std::vector<int>& childrenOf(int parentRow) const
    {
        // Slot 0 holds the top rows and slot r + 1 the children of row r, so those of row 3 are in
        // slot 4. buildTree must have sized the vector.
        return m_children[parentRow < 0 ? 0 : static_cast<std::size_t>(parentRow) + 1];
    }

    // Keeps to the view's model, which a view may change; rows made for another model are forgotten.
    void follow() const
    {
        QAbstractItemModel* model = view()->model();
        if (model == m_model && !m_connections.empty()) {
            return;
        }
        unfollow();
        forgetRows();
        m_treeStale = true;
        m_model = model;
        if (model == nullptr) {
            return;
        }
        // The tree is only marked, not rebuilt, so a run of changes costs one rebuild at the next
        // query.
        const auto changed = [this] {
            forgetRows();
            m_treeStale = true;
        };
        // With the view as context, Qt drops the connections when the view is destroyed.
        QObject* context = view();
        // The signals sent before a change forget the rows, whose numbers may no longer fit
        // afterwards. A change of data can alter levels but moves no row, so it leaves the rows
        // alone and marks only the tree.
        m_connections = {
            QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, context, changed),
            QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, context, changed),
            QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, context, changed),
            QObject::connect(model, &QAbstractItemModel::rowsAboutToBeMoved, context, changed),
            QObject::connect(model, &QAbstractItemModel::dataChanged, context,
                             [this] { m_treeStale = true; }),
            // Rows added at the end, as a search adds its results, leave the rows made so far as they are.
            QObject::connect(model, &QAbstractItemModel::rowsInserted, context,
                             [this, changed](const QModelIndex&, int first, int last) {
                                 m_treeStale = true;
                                 // The signal comes after the insertion, so the new rows are
                                 // already counted. Five rows added to ten give first 10 and 15 -
                                 // 5 = 10, and the rows are kept; one row put in at 4 gives 4 < 11
                                 // - 1, and they are forgotten.
                                 if (first < m_model->rowCount() - (last - first + 1)) {
                                     changed();
                                 }
                             }),
        };
    }

    void unfollow() const
    {
        for (const QMetaObject::Connection& connection : m_connections) {
            QObject::disconnect(connection);
        }
        m_connections.clear();
    }

    // Deletes the row objects themselves, so a pointer got from rowInterface must not be kept
    // across a change of the model.
    void forgetRows() const
    {
        for (const auto& [row, id] : m_rows) {
            QAccessible::deleteAccessibleInterface(id);
        }
        m_rows.clear();
    }

    // Each row lies under the nearest row above it one level up; a level that jumps further counts
    // as one below the row above.
    void buildTree() const
    {
        // Must come before the check of m_treeStale, since rowCount() may find a new model and set
        // it.
        const int rows = rowCount();
        if (!m_treeStale) {
            return;
        }
        m_treeStale = false;
        const auto count = static_cast<std::size_t>(rows);
        m_parents.assign(count, -1);
        m_indexInParent.assign(count, 0);
        m_children.assign(count + 1, {});
        // The chain of rows from the top down to the row above, one for each level.
        std::vector<int> open;
        for (int row = 0; row < rows; ++row) {
            const int wanted = m_model->index(row, 0).data(m_levelRole).toInt();
            // Levels 0, 1, 3, 1 show the rule: row 2 asks for 3 but only two rows are open, so it
            // becomes level 2 under row 1; row 3 cuts the chain back to row 0 and becomes its
            // second child. Negative levels count as 0.
            const auto level = static_cast<std::size_t>(std::clamp(wanted, 0, static_cast<int>(open.size())));
            open.resize(level);
            const int parentRow = open.empty() ? -1 : open.back();
            std::vector<int>& siblings = childrenOf(parentRow);
            m_parents[static_cast<std::size_t>(row)] = parentRow;
            // Taken before the row is appended, so the count of earlier siblings is its index.
            m_indexInParent[static_cast<std::size_t>(row)] = static_cast<int>(siblings.size());
            siblings.push_back(row);
            open.push_back(row);
        }
    }

    int m_levelRole;
    // Becomes null by itself when the model is destroyed, and rowCount() then gives 0.
    mutable QPointer<QAbstractItemModel> m_model;
    mutable std::vector<QMetaObject::Connection> m_connections;
    // The registry ids of the rows made so far, by row number.
    mutable std::unordered_map<int, QAccessible::Id> m_rows;
    // True at first, so that the first query about the tree builds it.
    mutable bool m_treeStale = true;
    mutable std::vector<int> m_parents;
    mutable std::vector<int> m_indexInParent;
    mutable std::vector<std::vector<int>> m_children;
};

QModelIndex RowAccessible::index() const
{
    const QAbstractItemModel* model = m_owner.view()->model();
    // Looked up afresh on each call, as a plain QModelIndex must not be kept across changes of the
    // model. Column 0 stands for the whole row.
    return model != nullptr ? model->index(m_row, 0) : QModelIndex();
}

bool RowAccessible::isValid() const
{
    // The owner is asked first because index() goes through its view, which is gone once the owner
    // is no longer valid.
    return m_owner.isValid() && index().isValid();
}

QWindow* RowAccessible::window() const
{
    return m_owner.window();
}

QAccessibleInterface* RowAccessible::parent() const
{
    const int parentRow = m_owner.parentRowOf(m_row);
    // A top row's parent is the view's own interface, fetched from Qt because the owner is held as
    // const.
    return parentRow < 0 ? QAccessible::queryAccessibleInterface(m_owner.view())
                         : m_owner.rowInterface(parentRow);
}

QAccessibleInterface* RowAccessible::child(int index) const
{
    // An index out of range becomes row -1, for which rowInterface gives null.
    return m_owner.rowInterface(m_owner.childRowOf(m_row, index));
}

int RowAccessible::childCount() const
{
    return m_owner.childCountOf(m_row);
}

int RowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    if (row == nullptr || &row->owner() != &m_owner || m_owner.parentRowOf(row->row()) != m_row) {
        return -1;
    }
    return m_owner.indexInParent(row->row());
}

QString RowAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Name ? index().data(Qt::DisplayRole).toString() : QString();
}

QRect RowAccessible::rect() const
{
    const QAbstractItemView* view = m_owner.view();
    // In viewport coordinates, while the result must be in screen coordinates.
    const QRect shown = view->visualRect(index());
    if (!shown.isValid()) {
        return {};
    }
    return {view->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
}

QAccessible::Role RowAccessible::role() const
{
    return m_owner.isTree() ? QAccessible::TreeItem : QAccessible::ListItem;
}

QAccessible::State RowAccessible::state() const
{
    const QAbstractItemView* view = m_owner.view();
    const QModelIndex row = index();
    QAccessible::State state;
    state.focusable = true;
    state.selectable = true;
    state.selected = view->selectionModel() != nullptr && view->selectionModel()->isSelected(row);
    // The current row counts as focused only while the view has the keyboard focus, the same
    // condition that focusChild and rowOf apply.
    state.focused = view->hasFocus() && view->currentIndex() == row;
    state.active = state.focused;
    // A row scrolled out of sight can still have a rectangle, so it is tested against the visible
    // area.
    const bool shown = view->viewport()->rect().intersects(view->visualRect(row));
    state.invisible = !shown;
    state.offscreen = !shown;
    // An open folder shows its subfolders below it.
    if (m_owner.isTree() && childCount() > 0) {
        state.expandable = true;
        state.expanded = true;
    }
    return state;
}

// Qt calls this when an object needs an interface; null for anything but a marked view leaves the
// choice to Qt's other factories.
QAccessibleInterface* rowsInterfaceFor(const QString& /*className*/, QObject* object)
{
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view == nullptr) {
        return nullptr;
    }
    const QVariant levelRole = view->property(levelRoleProperty);
    return levelRole.isValid() ? new ViewAccessible(view, levelRole.toInt()) : nullptr;
}

QAccessibleInterface* rowOf(QAbstractItemView& view, const QModelIndex& index)
{
    // Checking for an active reader first means that no interfaces are made when nobody listens. A
    // view without the focus announces nothing.
    if (!QAccessible::isActive() || !index.isValid() || !view.hasFocus()) {
        return nullptr;
    }
    // The cast gives null when the view still has an interface of another kind.
    const auto* rows = dynamic_cast<const ViewAccessible*>(QAccessible::queryAccessibleInterface(&view));
    return rows != nullptr ? rows->rowInterface(index.row()) : nullptr;
}

void announce(QAccessibleInterface* row, QAccessible::Event type)
{
    if (row != nullptr) {
        QAccessibleEvent event(row, type);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

void exposeRows(QAbstractItemView& view, int levelRole)
{
    // The static makes the factory go in once, however many views are marked.
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(rowsInterfaceFor);
        return true;
    }();
    // Set before the query below, because the factory reads it when that query has to make the
    // interface.
    view.setProperty(levelRoleProperty, levelRole);
    // An interface Qt made for the view before it was marked would stay in use.
    if (QAccessible::isActive()) {
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&view);
        if (made != nullptr && dynamic_cast<ViewAccessible*>(made) == nullptr) {
            // With the old interface gone, the next query asks the factory again and gets a
            // ViewAccessible.
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    }
}

// The analyzer cannot see that the accessibility registry owns the rows it is handed.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
void announceCurrentRow(QAbstractItemView& view, const QModelIndex& current)
{
    announce(rowOf(view, current), QAccessible::Focus);
}

void announceSelection(QAbstractItemView& view, const QItemSelection& selected,
                       const QItemSelection& deselected)
{
    if (!selected.isEmpty()) {
        // value(0) gives an invalid index if the list is empty, as with ranges of unselectable
        // items, and rowOf then gives no row to announce.
        announce(rowOf(view, selected.indexes().value(0)), QAccessible::SelectionAdd);
    }
    if (!deselected.isEmpty()) {
        announce(rowOf(view, deselected.indexes().value(0)), QAccessible::SelectionRemove);
    }
}

// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

} // namespace forms
