/*
 * Fills a submenu, just before it shows, with the programs for the first selected result, and
 * starts the chosen one on the whole selection. The parent menu's aboutToShow only switches the
 * submenu on or off; the submenu's own aboutToShow runs the slower query through fill. The desktop
 * may call back for the file's first bytes, which are read through the listing source, and a click
 * on an entry leads to openWith, which reads the selection afresh.
 */
#include "OpenWithMenu.h"

#include "engine/FirstBytes.h"
#include "forms/ErrorRule.h"
#include "forms/MessageBox.h"

#include <QAction>
#include <QMenu>

#include <memory>
#include <utility>

namespace {

// As many of a file's first bytes as GIO looks at to tell a type by them.
constexpr std::size_t bytesToTellTheType = 4096;

} // namespace

OpenWithMenu::OpenWithMenu(QMenu& menu, QAction& after, forms::ListBox& results, Desktop& desktop,
                           engine::ListingSource& source)
    : m_results(results)
    , m_desktop(desktop)
    , m_source(source)
    , m_submenu(new QMenu(tr("Open &with"), &menu))
{
    m_submenu->setObjectName(QStringLiteral("openWithMenu"));
    m_submenu->menuAction()->setObjectName(QStringLiteral("actionOpenWith"));
    const QList<QAction*> actions = menu.actions();
    const qsizetype afterIndex = actions.indexOf(&after);
    // insertMenu puts the submenu before the action it is given, so the one that follows after is
    // passed; with nullptr, when after is last or not in the menu, it goes to the end.
    menu.insertMenu(afterIndex >= 0 && afterIndex + 1 < actions.size() ? actions[afterIndex + 1] : nullptr,
                    m_submenu);
    connect(&menu, &QMenu::aboutToShow, this,
            [this] { m_submenu->menuAction()->setEnabled(m_results.anySelected()); });
    connect(m_submenu, &QMenu::aboutToShow, this, [this] {
        forms::runHandler(forms::ErrorRule::OwnHandler, {[this] {
                              fill();
                          }},
                          forms::showDescription);
    });
}

void OpenWithMenu::fill()
{
    m_submenu->clear();
    const std::vector<int> rows = m_results.selectedIndexes();
    std::vector<Desktop::Application> applications;
    if (!rows.empty()) {
        const std::string path = m_results.list(rows.front());
        applications = m_desktop.applicationsFor(path, [this, &path] { return firstBytes(path); });
    }
    if (applications.empty()) {
        m_submenu->addAction(tr("No applications"))->setEnabled(false);
        return;
    }
    for (const Desktop::Application& application : applications) {
        // A name is shown as it is: an "&" in it marks no shortcut.
        QString text = application.name;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = m_submenu->addAction(application.icon, text);
        // The id and name are copied into the connection, because applications is gone by the time
        // the entry is clicked.
        connect(entry, &QAction::triggered, this, [this, id = application.id, name = application.name] {
            forms::runHandler(forms::ErrorRule::OwnHandler, {[&] {
                                  openWith(id, name);
                              }},
                              forms::showDescription);
        });
        // The separator sets the default apart from the programs after it, so a default that
        // stands alone gets none.
        if (application.isDefault && applications.size() > 1) {
            m_submenu->addSeparator();
        }
    }
}

std::optional<std::string> OpenWithMenu::firstBytes(const std::string& path)
{
    // The read may outlive the wait for it, so it owns what it fills.
    auto bytes = std::make_shared<std::string>();
    if (m_source.run(
            path, [path, bytes] { return engine::readFirstBytes(path, bytesToTellTheType, *bytes); }) != 0) {
        // Nothing and an empty string differ to gio_applications::applicationsFor: nothing keeps
        // the guess by name, while an empty string counts as an empty text file.
        return std::nullopt;
    }
    return std::move(*bytes);
}

void OpenWithMenu::openWith(const std::string& id, const QString& name)
{
    const std::vector<std::string> paths = m_results.selectedEntries();
    std::string whyNot;
    if (paths.empty() || m_desktop.openWith(id, paths, whyNot)) {
        return;
    }
    std::string unopened;
    for (const std::string& path : paths) {
        unopened += "\n" + path;
    }
    if (!whyNot.empty()) {
        unopened += "\n\n" + whyNot + (whyNot.back() == '.' ? "" : ".");
    }
    forms::MessageBox::show(name.toStdString() + " could not open:\n" + unopened);
}
