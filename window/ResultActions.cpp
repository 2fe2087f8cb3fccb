/*
 * Gives the result list its context menu, shortcuts, drag data and tool tips, and carries out what
 * the user picks there. The constructor hooks actions to methods through addAction, so a menu
 * click and a shortcut end in the same code. The methods read the selection or the whole list when
 * they run, and pass the work to the desktop, the clipboard, the sorter or the object that changes
 * results. Enabled states are set as the menu opens and lifted as it hides, so a method reached by
 * shortcut has to check its own conditions.
 */
#include "ResultActions.h"

#include "ListFile.h"
#include "PathTransfer.h"
#include "ResultToolTip.h"
#include "engine/FileChanges.h"
#include "forms/ErrorRule.h"
#include "forms/MessageBox.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

// The menu must be initialized before the actions, since addAction puts each into m_menu, and
// m_open before m_openWith, which is handed it. The order of the members' declarations decides
// this, not the order of this list.
ResultActions::ResultActions(forms::ListBox& results, Desktop& desktop, QWidget& window,
                             WindowResultSort& sorting, ResultChanges& changes,
                             const search::SearchCommands& search, engine::ListingSource& source,
                             ResultFilter& filter)
    : m_results(results)
    , m_desktop(desktop)
    , m_window(window)
    , m_sorting(sorting)
    , m_changes(changes)
    , m_search(search)
    , m_filter(filter)
    , m_menu(new QMenu(&window))
    , m_open(addAction("actionOpen", tr("&Open"), &ResultActions::open))
    , m_showInFolder(addAction("actionShowInFolder", tr("Show in &folder"), &ResultActions::showInFolder))
    , m_copyPaths(addAction("actionCopyPath", tr("&Copy path"), &ResultActions::copyPaths))
    , m_copyNames(addAction("actionCopyName", tr("Copy &name"), &ResultActions::copyNames))
    , m_copyAll(addAction("actionCopyAll", tr("Copy &all results"), &ResultActions::copyAll))
    , m_saveList(addAction("actionSaveList", tr("&Save list..."), &ResultActions::saveList))
    , m_rename(addAction("actionRename", tr("Rena&me..."), &ResultActions::rename))
    , m_moveToTrash(addAction("actionMoveToTrash", tr("Move to &Trash"), &ResultActions::moveToTrash))
    , m_openWith(*m_menu, *m_open, results, desktop, source)
{
    m_menu->setObjectName(QStringLiteral("resultMenu"));
    // Each separator goes in front of the action named, which splits the menu into opening,
    // copying, saving and changing.
    m_menu->insertSeparator(m_copyPaths);
    m_menu->insertSeparator(m_saveList);
    m_menu->insertSeparator(m_rename);
    addSortMenu();
    // Last in the menu, after the sort.
    m_showOnly = std::make_unique<ShowOnlyMenu>(*m_menu, filter, results);
    // Return and the keypad's Enter are different keys to Qt, so both are bound.
    m_open->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_copyPaths->setShortcut(QKeySequence::Copy);
    m_rename->setShortcut(QKeySequence(Qt::Key_F2));
    m_moveToTrash->setShortcut(QKeySequence::Delete);
    // The shortcuts work while the list has the focus, and only then.
    QWidget* list = m_results.widget();
    // A widget shortcut fires for the widgets its action was added to, so being in the menu is not
    // enough: the list must own the action too.
    for (QAction* action : {m_open, m_copyPaths, m_rename, m_moveToTrash}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        list->addAction(action);
    }
    // What needs a selection is shown unavailable without one; the shortcuts stay live and do nothing then.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        const bool anySelected = m_results.anySelected();
        const bool anyResult = m_results.listCount() > 0;
        for (QAction* action : {m_open, m_showInFolder, m_copyPaths, m_copyNames}) {
            action->setEnabled(anySelected);
        }
        // The same conditions as rename() tests: no search running, a selection, and a current
        // row, since a selection alone does not say which row to rename.
        m_rename->setEnabled(!m_search.searching() && anySelected && m_results.listIndex() >= 0);
        m_moveToTrash->setEnabled(!m_search.searching() && anySelected);
        m_copyAll->setEnabled(anyResult);
        m_saveList->setEnabled(anyResult);
        m_sortMenu->setEnabled(m_sorting.available());
        // This title is what the parent menu shows, so it must be right before the submenu is ever
        // opened.
        m_sortMenu->setTitle(m_sorting.reversed() ? tr("Sort &by (reversed)") : tr("Sort &by"));
        m_showOnly->submenu()->setEnabled(m_filter.available());
    });
    // A disabled action ignores its shortcut too, so anything left disabled here would leave its
    // key dead until the menu was next opened.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        // The menu hides before the chosen action runs, which needs it enabled still.
        for (QAction* action : {m_open, m_showInFolder, m_copyPaths, m_copyNames, m_copyAll, m_saveList,
                                m_rename, m_moveToTrash}) {
            action->setEnabled(true);
        }
        m_sortMenu->setEnabled(true);
        m_showOnly->submenu()->setEnabled(true);
    });
    m_results.setMultiSelect(forms::MultiSelect::Extended);
    m_results.setMenuHandler([this](const QPoint& screenPosition) { showMenu(screenPosition); });
    // Dragging and copyPaths share selectedTransfer, so a drop and a paste carry the same data.
    m_results.setDragData([this] { return selectedTransfer(); });
    m_results.setToolTipMaker(resultToolTip);
}

QAction* ResultActions::addAction(const char* objectName, const QString& text, void (ResultActions::*act)())
{
    return addAction(m_menu, objectName, text, [this, act] { (this->*act)(); });
}

// Runs act under runHandler each time the action is triggered, so a runtime error raised in it is
// shown to the user as its description. The action belongs to menu.
QAction* ResultActions::addAction(QMenu* menu, const char* objectName, const QString& text,
                                  std::function<void()> act)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(objectName));
    connect(action, &QAction::triggered, this, [act = std::move(act)] {
        forms::runHandler(forms::ErrorRule::OwnHandler, {act}, forms::showDescription);
    });
    return action;
}

void ResultActions::addSortMenu()
{
    m_menu->addSeparator();
    m_sortMenu = m_menu->addMenu(tr("Sort &by"));
    m_sortMenu->setObjectName(QStringLiteral("sortMenu"));
    struct SortEntry {
        const char* objectName;
        QString text;
        engine::ResultOrder order;
        Qt::Key key;
    };
    // In the order of their keys.
    const SortEntry entries[] = {
        {"actionSortWalk", tr("&Order found"), engine::ResultOrder::Walk, Qt::Key_0},
        {"actionSortName", tr("&Name"), engine::ResultOrder::Name, Qt::Key_1},
        {"actionSortFolder", tr("&Folder"), engine::ResultOrder::Folder, Qt::Key_2},
        {"actionSortSize", tr("&Size"), engine::ResultOrder::Size, Qt::Key_3},
        {"actionSortExtension", tr("&Extension"), engine::ResultOrder::Extension, Qt::Key_4},
        {"actionSortModified", tr("&Modified"), engine::ResultOrder::Modified, Qt::Key_5},
    };
    QWidget* list = m_results.widget();
    // One order is shown at a time: the entries are marked as choices of one.
    auto* orders = new QActionGroup(m_sortMenu);
    for (const SortEntry& entry : entries) {
        // The order is copied into the handler, because entries is gone once this method returns.
        QAction* action = addAction(m_sortMenu, entry.objectName, entry.text,
                                    [this, order = entry.order] { m_sorting.sortBy(order); });
        action->setCheckable(true);
        orders->addAction(action);
        action->setShortcut(QKeySequence(Qt::CTRL | entry.key));
        action->setShortcutContext(Qt::WidgetShortcut);
        list->addAction(action);
        m_sortActions.emplace_back(action, entry.order);
    }
    // The mark shows the order shown, and an arrow which way it runs.
    connect(m_sortMenu, &QMenu::aboutToShow, this, [this] {
        // The marks are taken afresh from the sorter, since an order can also change without this
        // menu. setChecked does not emit triggered, so marking an entry starts no sort.
        for (const auto& [action, order] : m_sortActions) {
            action->setChecked(order == m_sorting.shown());
        }
        m_sortMenu->setTitle(m_sorting.reversed() ? tr("Sort &by (reversed)") : tr("Sort &by"));
    });
}

// Opens each selected path in turn. One that fails does not stop the rest: the failures are
// gathered and told in a single message. With nothing selected, nothing happens.
void ResultActions::open()
{
    const std::vector<std::string> paths = m_results.selectedEntries();
    if (paths.size() > openWithoutAsking &&
        !forms::MessageBox::ask("Open " + std::to_string(paths.size()) + " files at once?")) {
        return;
    }
    std::string unopened;
    for (const std::string& path : paths) {
        if (!m_desktop.openFile(path)) {
            unopened += "\n" + path;
        }
    }
    if (!unopened.empty()) {
        forms::MessageBox::show("No program was found to open:\n" + unopened);
    }
}

namespace {

// A free function holding no state, so the desktop can still call it after showInFolder has
// returned.
void sayNoFileManager(const std::vector<std::string>& paths)
{
    std::string unshown;
    for (const std::string& path : paths) {
        unshown += "\n" + path;
    }
    forms::MessageBox::show("No file manager was found to show:\n" + unshown);
}

} // namespace

void ResultActions::showInFolder()
{
    const std::vector<std::string> paths = m_results.selectedEntries();
    // The desktop may find out only later, from the event loop, that nothing could show them.
    if (!paths.empty() && !m_desktop.showInFolder(paths, sayNoFileManager)) {
        sayNoFileManager(paths);
    }
}

// Returns null when no row is selected, which copyPaths relies on to leave the clipboard alone.
// The row numbers are mapped through rows: with rows 2 and 5 selected, item 1 is list row 5. The
// lambda refers to the local rows, so it must not be used after this call.
std::unique_ptr<QMimeData> ResultActions::selectedTransfer() const
{
    const std::vector<int> rows = m_results.selectedIndexes();
    if (rows.empty()) {
        return nullptr;
    }
    return pathTransfer(rows.size(), [&](std::size_t i) { return m_results.list(rows[i]); });
}

void ResultActions::copyPaths()
{
    if (std::unique_ptr<QMimeData> selected = selectedTransfer()) {
        // The clipboard takes ownership of the data, hence release().
        QGuiApplication::clipboard()->setMimeData(selected.release());
    }
}

void ResultActions::copyNames()
{
    QByteArray names;
    for (const std::string& path : m_results.selectedEntries()) {
        if (!names.isEmpty()) {
            names += '\n';
        }
        // A found folder's name is the last step of its path, without the "/" after it.
        const std::size_t end = path.size() > 1 && path.back() == '/' ? path.size() - 1 : path.size();
        // For "/tmp/music/" end is 10, the search back from index 9 finds the slash at 4, and
        // start is 5, which gives "music". With no slash at all, npos + 1 wraps to 0 and the whole
        // path is the name.
        const std::size_t start = path.rfind('/', end - 1) + 1;
        names.append(path.data() + start, static_cast<qsizetype>(end - start));
    }
    if (names.isEmpty()) {
        return;
    }
    // As bytes, not through a QString, so that a name that is not UTF-8 keeps its bytes.
    auto data = std::make_unique<QMimeData>();
    // The same bytes go under both types, so a program asking for either one finds the names.
    data->setData(QStringLiteral("text/plain"), names);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), names);
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// Takes every row in list order, whatever is selected. An empty list leaves the clipboard as it
// was.
void ResultActions::copyAll()
{
    const auto count = static_cast<std::size_t>(m_results.listCount());
    if (count == 0) {
        return;
    }
    QGuiApplication::clipboard()->setMimeData(
        pathTransfer(count, [&](std::size_t i) { return m_results.list(static_cast<int>(i)); }).release());
}

// Asks for a target, turns down one that cannot take a list, has the user confirm a link, then
// writes. Leaving at any of these steps writes nothing.
void ResultActions::saveList()
{
    const std::optional<QString> target = m_desktop.askSaveTarget(m_window);
    if (!target) {
        return;
    }
    // A list replaces only a regular file: a link is judged by where it leads, the user is told where
    // first, and a link another user may have planted in a shared folder is never written through.
    const std::string targetBytes = QFile::encodeName(*target).toStdString();
    // Checked before the link question, so that the user is not asked to agree to a replacement
    // that would then be refused.
    if (const std::optional<std::string> refused = whyNoListAt(targetBytes)) {
        forms::MessageBox::show("The list was not saved: " + *refused);
        return;
    }
    const engine::LinkToWrite link = engine::linkAt(targetBytes);
    if (link.isLink && !forms::MessageBox::ask(targetBytes + " is a link to " + link.target +
                                               ".\n\nReplace " + link.target + " with the list?")) {
        return;
    }
    // Counted after the questions are answered, so the number fits the rows the list holds when
    // writing starts.
    const auto count = static_cast<std::size_t>(m_results.listCount());
    // For a link, the path written is the one the user was just shown and agreed to, not the
    // link's own. The failure message below still names the target as chosen.
    const std::optional<QString> failure =
        writeListFile(link.isLink ? QFile::decodeName(QByteArray::fromStdString(link.target)) : *target,
                      count, [this](std::size_t i) { return m_results.list(static_cast<int>(i)); });
    if (failure) {
        forms::MessageBox::show("The list could not be saved to " + target->toStdString() + ": " +
                                failure->toStdString());
    }
}

// F2 reaches this without the menu's check, so the conditions are tested again. It renames the
// current row alone, even when several are selected.
void ResultActions::rename()
{
    if (!m_search.searching() && m_results.listIndex() >= 0 && m_results.anySelected()) {
        m_changes.rename(m_results.listIndex());
    }
}

// The Delete key also works during a search, when this does nothing. Rows are passed as indexes
// into the list, not as paths.
void ResultActions::moveToTrash()
{
    if (!m_search.searching()) {
        m_changes.moveToTrash(m_results.selectedIndexes());
    }
}

// popup returns at once, and aboutToShow sets the enabled states before the menu appears. The
// position is in screen coordinates, as popup expects.
void ResultActions::showMenu(const QPoint& screenPosition)
{
    m_menu->popup(screenPosition);
}
