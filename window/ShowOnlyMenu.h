#pragma once

#include "ResultFilter.h"
#include "forms/ListBox.h"
#include "search/ShowOnly.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;

/**
 * The "Show only" submenu of the result list's menu: sizes, dates and kinds to narrow the list by, one of
 * each at a time, a size or days of the user's own asked in a box, and Show all. The marks show what the
 * rows shown are; a choice marked already is taken away. A failure shows its reason in a message box.
 */
class ShowOnlyMenu : public QObject {
    Q_OBJECT

public:
    /** Puts the submenu at the end of menu; filter narrows results. */
    ShowOnlyMenu(QMenu& menu, ResultFilter& filter, const forms::ListBox& results);

    /** The submenu itself. */
    QMenu* submenu() const { return m_submenu; }

private:
    // A choice: what it makes of what is shown (nothing when the user cancelled), and whether it is
    // what is shown.
    void addChoice(const char* objectName, const QString& text,
                   std::function<std::optional<search::ShowOnly>(search::ShowOnly shown)> choose,
                   std::function<bool(const search::ShowOnly& shown)> chosen);
    QAction* addAction(const char* objectName, const QString& text, std::function<void()> act);

    ResultFilter& m_filter;
    const forms::ListBox& m_results;
    QMenu* m_submenu;
    QAction* m_showAll = nullptr;
    std::vector<std::pair<QAction*, std::function<bool(const search::ShowOnly& shown)>>> m_choices;
};
