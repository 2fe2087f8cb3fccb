#pragma once

#include "SearchCommands.h"
#include "WindowWhileWaiting.h"
#include "engine/ListingSource.h"
#include "engine/ResultSort.h"
#include "forms/ListBox.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/**
 * The window's side of a ResultSort: sorts the result list while no search runs, keeping the order
 * shown and the facts of its files. The sort is made on the engine's threads while the window
 * paints; Escape or closing the window ends a long one and leaves the order shown. Choosing the
 * order shown again reverses it, the files gone since they were found staying last.
 */
class WindowResultSort {
public:
    /** Sorts results, waiting for files' file systems as long as source waits for a folder's. */
    WindowResultSort(forms::ListBox& results, const search::SearchCommands& search,
                     WindowWhileWaiting& whileWaiting, const engine::ListingSource& source);

    /** Whether a sort may be made: a search is not running and there are results. */
    bool available() const;
    /** Shows the results in order, or reverses the order shown when it is that one; nothing unless available.
     */
    void sortBy(engine::ResultOrder order);
    /** The order shown: Walk once a new search has begun. */
    engine::ResultOrder shown() const;
    /** Whether the order shown runs backwards. */
    bool reversed() const;
    /** To be told before rows leave the list, so that the files counted as gone at its end stay counted
     * right, and the facts kept for the other files stay with them. */
    void removing(const std::vector<int>& rows);
    /**
     * The sizes and dates kept for the list's files, by their index in the order added, so that a sort
     * and a narrowing ask each once; forgotten when a new search has begun.
     */
    engine::KeptFacts& keptFacts();

private:
    void sortFound(engine::ResultOrder order, std::size_t count);

    forms::ListBox& m_results;
    const search::SearchCommands& m_search;
    WindowWhileWaiting& m_whileWaiting;
    const engine::ListingSource& m_source;
    engine::ResultOrder m_order = engine::ResultOrder::Walk;
    bool m_reversed = false;
    std::size_t m_gone = 0;
    // The files' sizes and dates, asked once for the list; a rename leaves a file's where they are,
    // since it changes neither.
    engine::KeptFacts m_facts;
    std::uint64_t m_factsForClears = 0;
};
