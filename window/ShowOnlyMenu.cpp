/*
 * Builds a submenu whose choices narrow a result list by size, change date and kind, and asks the
 * user for a size or days where a choice needs them. Each choice is a pair of functions: one turns
 * the conditions now shown into the wanted ones, the other tells whether the choice is what is
 * shown. A click runs the first through runHandler and hands its answer to the filter; opening the
 * submenu runs the second for each choice to set the marks. The conditions are read from the
 * filter each time and not kept here.
 */
#include "ShowOnlyMenu.h"

#include "forms/ErrorRule.h"
#include "forms/InputBox.h"
#include "forms/MessageBox.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QMenu>
#include <QTimeZone>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

// Asks for a size until the user gives one or cancels.
std::optional<std::int64_t> askSize()
{
    // Holds the last answer that was not a size, so that the box opens with it again and the user
    // can mend it instead of typing it anew.
    std::string typed;
    for (;;) {
        const std::optional<std::string> answer =
            forms::InputBox::edit("Show only files of at least this size, such as 500 kB, 2.5 MB or 4 GiB\n"
                                  "(kB, MB, GB and TB count in thousands; KiB, MiB, GiB and TiB in 1,024s):",
                                  typed, 0, static_cast<int>(typed.size()));
        if (!answer) {
            return std::nullopt;
        }
        if (const std::optional<std::int64_t> size = search::parseSize(*answer)) {
            return size;
        }
        forms::MessageBox::show("\"" + *answer +
                                "\" is not a size: type a number and a unit, such as 2.5 MB.");
        typed = *answer;
    }
}

// A day as the user types it, year first; a blank leaves the span open at that end.
std::optional<QDate> askDay(const std::string& prompt)
{
    std::string typed;
    for (;;) {
        const std::optional<std::string> answer =
            forms::InputBox::edit(prompt, typed, 0, static_cast<int>(typed.size()));
        if (!answer) {
            return std::nullopt;
        }
        const QString day = QString::fromStdString(*answer).trimmed();
        // A null QDate in a filled optional means an open end, while nullopt means the user
        // cancelled; callers have to tell the two apart.
        if (day.isEmpty()) {
            return QDate();
        }
        // A day that is not in the calendar, such as 2026-02-30, gives an invalid date as well,
        // and is asked for again.
        const QDate date = QDate::fromString(day, Qt::ISODate);
        if (date.isValid()) {
            return date;
        }
        forms::MessageBox::show("\"" + *answer +
                                "\" is not a day: type it as year-month-day, such as 2026-12-01.");
        typed = *answer;
    }
}

// Asks for the first and the last day of a span, until the user gives one or cancels.
std::optional<search::ChangeSpan> askDays()
{
    // Cancelling either question gives up the whole span, even with a first day already typed.
    // When the two days make no span, both are asked for again from empty boxes, since askDay
    // keeps its text only while it runs.
    for (;;) {
        const std::optional<QDate> first =
            askDay("Show only files modified from this day on (year-month-day; empty: any day before):");
        if (!first) {
            return std::nullopt;
        }
        const std::optional<QDate> last =
            askDay("Show only files modified up to this day (year-month-day; empty: any day after):");
        if (!last) {
            return std::nullopt;
        }
        if (const std::optional<search::ChangeSpan> span =
                search::spanOfDays(*first, *last, QTimeZone::systemTimeZone())) {
            return span;
        }
        forms::MessageBox::show(first->isNull() && last->isNull() ? "No day was given."
                                                                  : "The last day comes before the first.");
    }
}

} // namespace

// The filter and the list are held by reference and must outlive this object. The submenu belongs
// to menu, not to this object.
ShowOnlyMenu::ShowOnlyMenu(QMenu& menu, ResultFilter& filter, const forms::ListBox& results)
    : m_filter(filter)
    , m_results(results)
    , m_submenu(menu.addMenu(tr("S&how only")))
{
    m_submenu->setObjectName(QStringLiteral("showOnlyMenu"));
    // Sizes as the desktop shows them: a megabyte is 1,000,000 bytes.
    constexpr std::int64_t megabyte = 1'000'000;
    const struct {
        const char* objectName;
        QString text;
        std::int64_t size;
    } sizes[] = {
        {"actionShowAtLeast1MB", tr("At least 1 MB"), megabyte},
        {"actionShowAtLeast100MB", tr("At least 100 MB"), 100 * megabyte},
        {"actionShowAtLeast1GB", tr("At least 1 GB"), 1000 * megabyte},
    };
    m_submenu->addSection(tr("Size (1 MB = 1,000,000 bytes)"));
    for (const auto& size : sizes) {
        // A preset returns a plain ShowOnly, which becomes a filled optional, so it never counts
        // as cancelled.
        addChoice(
            size.objectName, size.text,
            [least = size.size](search::ShowOnly shown) {
                // An empty leastSize equals no size, so with nothing set "At least 1 MB" sets
                // 1,000,000, and chosen again it clears the field. With 1,000,000 set, "At least
                // 100 MB" puts 100,000,000 in its place.
                shown.leastSize = shown.leastSize == least ? std::nullopt : std::optional(least);
                return shown;
            },
            [least = size.size](const search::ShowOnly& shown) { return shown.leastSize == least; });
    }
    addChoice(
        "actionShowAtLeastSize", tr("At least a size of my own..."),
        [](search::ShowOnly shown) -> std::optional<search::ShowOnly> {
            const std::optional<std::int64_t> least = askSize();
            if (!least) {
                return std::nullopt;
            }
            // The typed size replaces the one shown; this choice asks anew each time, also when it
            // is marked.
            shown.leastSize = least;
            return shown;
        },
        [sizes](const search::ShowOnly& shown) {
            // Marked only for a size that no preset stands for: 2,500,000 marks this choice, while
            // a typed 1,000,000 marks "At least 1 MB" instead. The table is captured by copy
            // because the constructor has returned by the time the menu opens.
            return shown.leastSize && std::none_of(std::begin(sizes), std::end(sizes), [&](const auto& size) {
                       return size.size == *shown.leastSize;
                   });
        });

    m_submenu->addSection(tr("Modified"));
    const struct {
        const char* objectName;
        QString text;
        search::RecentDays recent;
    } spans[] = {
        {"actionShowToday", tr("Today"), search::RecentDays::Today},
        {"actionShowLast7Days", tr("In the last 7 days"), search::RecentDays::Last7Days},
        {"actionShowLast30Days", tr("In the last 30 days"), search::RecentDays::Last30Days},
        {"actionShowThisYear", tr("This year"), search::RecentDays::ThisYear},
    };
    // Which span a choice stands for is asked again each time, since the day may have changed.
    for (const auto& span : spans) {
        addChoice(
            span.objectName, span.text,
            [recent = span.recent](search::ShowOnly shown) {
                // One span serves both the comparison and the new condition, so midnight cannot
                // fall between the two.
                const search::ChangeSpan wanted = search::spanOf(recent, QDateTime::currentDateTime());
                shown.changed = shown.changed == wanted ? std::nullopt : std::optional(wanted);
                return shown;
            },
            [recent = span.recent](const search::ShowOnly& shown) {
                return shown.changed == search::spanOf(recent, QDateTime::currentDateTime());
            });
    }
    addChoice(
        "actionShowBetweenDays", tr("Between days of my own..."),
        [](search::ShowOnly shown) -> std::optional<search::ShowOnly> {
            const std::optional<search::ChangeSpan> days = askDays();
            if (!days) {
                return std::nullopt;
            }
            shown.changed = days;
            return shown;
        },
        [spans](const search::ShowOnly& shown) {
            // A span chosen as a preset on an earlier day may equal none of today's presets; the
            // mark then stands here.
            return shown.changed && std::none_of(std::begin(spans), std::end(spans), [&](const auto& span) {
                       return *shown.changed == search::spanOf(span.recent, QDateTime::currentDateTime());
                   });
        });

    m_submenu->addSection(tr("Kind"));
    const struct {
        const char* objectName;
        QString text;
        search::FileKind kind;
    } kinds[] = {
        {"actionShowFolders", tr("Folders"), search::FileKind::Folders},
        {"actionShowDocuments", tr("Documents"), search::FileKind::Documents},
        {"actionShowImages", tr("Images"), search::FileKind::Images},
        {"actionShowAudio", tr("Audio"), search::FileKind::Audio},
        {"actionShowVideo", tr("Video"), search::FileKind::Video},
        {"actionShowArchives", tr("Archives"), search::FileKind::Archives},
        {"actionShowSourceCode", tr("Source code"), search::FileKind::SourceCode},
    };
    for (const auto& kind : kinds) {
        addChoice(
            kind.objectName, kind.text,
            [wanted = kind.kind](search::ShowOnly shown) {
                // The field holds one kind: Images chosen while Audio is shown replaces it, and
                // Images chosen again leaves the kind open.
                shown.kind = shown.kind == wanted ? std::nullopt : std::optional(wanted);
                return shown;
            },
            [wanted = kind.kind](const search::ShowOnly& shown) { return shown.kind == wanted; });
    }

    m_submenu->addSeparator();
    // Show all has no mark, so it bypasses addChoice and stays out of m_choices.
    m_showAll = addAction("actionShowAll", tr("Show &all"), [this] { m_filter.showAll(); });
    // The marks show what the rows shown are, a mark chosen again takes its condition away.
    connect(m_submenu, &QMenu::aboutToShow, this, [this] {
        // Qt flips a checkable action's mark on each click, even if the user then cancels the box,
        // so the marks are worked out anew before the submenu is seen. setChecked does not emit
        // triggered, so this starts no choice.
        const search::ShowOnly shown = m_filter.shown();
        for (const auto& [action, chosen] : m_choices) {
            action->setChecked(chosen(shown));
        }
        m_showAll->setEnabled(m_results.showingOnly());
    });
}

void ShowOnlyMenu::addChoice(const char* objectName, const QString& text,
                             std::function<std::optional<search::ShowOnly>(search::ShowOnly shown)> choose,
                             std::function<bool(const search::ShowOnly& shown)> chosen)
{
    QAction* action = addAction(objectName, text, [this, choose = std::move(choose)] {
        // Tested before choose runs, so that no box asks for a size or days that could not be
        // used.
        if (!m_filter.available()) {
            return;
        }
        // choose gets the conditions by value and changes one field, so the others carry over:
        // Images chosen while 1 MB is set asks for both. Nothing returned leaves the filter as it
        // is.
        if (const std::optional<search::ShowOnly> wanted = choose(m_filter.shown())) {
            m_filter.showOnly(*wanted);
        }
    });
    action->setCheckable(true);
    m_choices.emplace_back(action, std::move(chosen));
}

QAction* ShowOnlyMenu::addAction(const char* objectName, const QString& text, std::function<void()> act)
{
    QAction* action = m_submenu->addAction(text);
    action->setObjectName(QString::fromLatin1(objectName));
    // With this object as the connection's context, Qt drops the connection when the object goes,
    // even if the menu and its actions live on; act may hold a pointer to it.
    connect(action, &QAction::triggered, this, [act = std::move(act)] {
        forms::runHandler(forms::ErrorRule::OwnHandler, {act}, forms::showDescription);
    });
    return action;
}
