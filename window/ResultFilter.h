#pragma once

#include "SearchCommands.h"
#include "WindowResultSort.h"
#include "WindowWhileWaiting.h"
#include "engine/ListingSource.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "search/ShowOnly.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/**
 * The window's side of showing only some of the results: narrows the result list while no search runs,
 * keeping the rows it hides, and shows them all again. The sizes and dates a narrowing needs are asked
 * once for the list on the engine's threads while the window paints, waiting for a file system as long as
 * a sort does; Escape or closing the window ends a long one and leaves the list as it was.
 */
class ResultFilter {
public:
    ResultFilter(forms::ListBox& results, forms::Label& lblCount, const search::SearchCommands& search,
                 WindowWhileWaiting& whileWaiting, const engine::ListingSource& source,
                 WindowResultSort& sorting);

    /** Whether the list may be narrowed or shown whole: a search is not running and it found something. */
    bool available() const;
    /** What the rows shown must be: nothing set once a new search has begun. */
    search::ShowOnly shown() const;
    /**
     * Shows only the rows found that are as wanted, in the order the list is in (every row when wanted
     * sets nothing), and says in the count how many of how many show; nothing unless available.
     */
    void showOnly(const search::ShowOnly& wanted);
    /** Shows every row found again, in the order the list is in. */
    void showAll();

private:
    // Whether each row, by its index in the order added, shows; nothing when the wait was ended.
    std::optional<std::vector<bool>> rowsToShow(const search::ShowOnly& wanted);
    bool askFacts();
    void tellCount();

    forms::ListBox& m_results;
    forms::Label& m_lblCount;
    const search::SearchCommands& m_search;
    WindowWhileWaiting& m_whileWaiting;
    const engine::ListingSource& m_source;
    WindowResultSort& m_sorting;
    search::ShowOnly m_shown;
    std::uint64_t m_shownForClears = 0;
};

/** What the count says of results: the rows shown, followed by "/" and the rows found when some are hidden.
 */
std::string countCaption(const forms::ListBox& results);
