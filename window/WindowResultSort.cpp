/*
 * Sorts the found files in the result list by a chosen order, or reverses the order when it is
 * chosen again, while the window goes on answering. A sort by a new key runs in
 * engine::ResultSort, which sortFound polls in slices, and the list gets the new order only once
 * the sort has succeeded. The order kept is a list of entry numbers with the files gone at its
 * end, counted by m_gone. Facts gathered for sizes and dates are kept between sorts until the list
 * is cleared, and removing has to keep both in step with the entries.
 */
#include "WindowResultSort.h"

#include "engine/ResultSort.h"
#include "engine/Tuning.h"
#include "forms/MessageBox.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <numeric>
#include <system_error>

namespace {

// Walk never gets here, as sortBy handles it without a wait; the default serves the order by name.
const char* captionFor(engine::ResultOrder order)
{
    switch (order) {
    case engine::ResultOrder::Folder:
        return "Sorting by folder...";
    case engine::ResultOrder::Extension:
        return "Sorting by extension...";
    case engine::ResultOrder::Size:
        return "Sorting by size...";
    case engine::ResultOrder::Modified:
        return "Sorting by date...";
    default:
        return "Sorting by name...";
    }
}

} // namespace

WindowResultSort::WindowResultSort(forms::ListBox& results, const search::SearchCommands& search,
                                   WindowWhileWaiting& whileWaiting, const engine::ListingSource& source)
    : m_results(results)
    , m_search(search)
    , m_whileWaiting(whileWaiting)
    , m_source(source)
{
}

bool WindowResultSort::available() const
{
    return !m_search.searching() && m_results.listCount() > 0;
}

engine::ResultOrder WindowResultSort::shown() const
{
    // A new search shows its results in the order added again.
    return m_results.order().empty() ? engine::ResultOrder::Walk : m_order;
}

bool WindowResultSort::reversed() const
{
    return !m_results.order().empty() && m_reversed;
}

// Has to run while the rows are still in the list, since their entry numbers and the order are
// read from it.
void WindowResultSort::removing(const std::vector<int>& rows)
{
    const std::size_t count = static_cast<std::size_t>(m_results.entryCount());
    std::vector<std::size_t> entries;
    entries.reserve(rows.size());
    for (const int row : rows) {
        entries.push_back(m_results.entryIndex(row));
    }
    // The files gone stand at the end of the order, shown or not.
    const std::vector<std::uint32_t>& order = m_results.order();
    // With the order 2, 0, 3, 1 and two files gone, the gone entries are 3 and 1; removing entries
    // 0 and 3 leaves m_gone at 1. They are sorted first because binary_search needs it.
    if (m_gone > 0 && !order.empty()) {
        std::vector<std::uint32_t> gone(order.end() - static_cast<std::ptrdiff_t>(std::min(m_gone, count)),
                                        order.end());
        std::sort(gone.begin(), gone.end());
        m_gone -=
            static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](std::size_t entry) {
                return std::binary_search(gone.begin(), gone.end(), static_cast<std::uint32_t>(entry));
            }));
    }
    // Facts from before a clear, or not covering each entry, do not match these numbers and are
    // left alone.
    if (m_factsForClears == m_results.clears() && m_facts.size() == count) {
        m_facts.erase(std::move(entries));
    }
}

engine::KeptFacts& WindowResultSort::keptFacts()
{
    // A new search's files are asked anew.
    if (m_factsForClears != m_results.clears()) {
        m_facts.clear();
        m_factsForClears = m_results.clears();
    }
    return m_facts;
}

void WindowResultSort::sortBy(engine::ResultOrder order)
{
    if (!available()) {
        return;
    }
    const auto count = static_cast<std::size_t>(m_results.entryCount());
    if (order == shown()) {
        // An empty order stands for the order added, so it is written out as 0, 1, 2 and so on
        // before it can be reversed.
        std::vector<std::uint32_t> reversedOrder = m_results.order();
        if (reversedOrder.empty()) {
            reversedOrder.resize(count);
            std::iota(reversedOrder.begin(), reversedOrder.end(), 0U);
            m_gone = 0;
        }
        // Only the part before the files gone is turned round: 2, 0, 3, 1 with one gone becomes 3,
        // 0, 2, 1.
        std::reverse(reversedOrder.begin(), reversedOrder.end() - static_cast<std::ptrdiff_t>(m_gone));
        m_order = order;
        // Has to come before setOrder: while the list has no order, reversed() is false whatever
        // m_reversed still holds from an earlier search.
        m_reversed = !reversed();
        m_results.setOrder(std::move(reversedOrder));
        return;
    }
    if (order == engine::ResultOrder::Walk) {
        m_order = order;
        m_reversed = false;
        m_gone = 0;
        m_results.setOrder({});
        return;
    }
    // Short of memory, here or on the sort's threads, the list keeps the order it had and says why.
    try {
        sortFound(order, count);
    } catch (const std::bad_alloc&) {
        // An exception may come before sortFound reaches its own waitOver, so the wait is ended
        // here too, before the message box.
        m_whileWaiting.waitOver();
        forms::MessageBox::show("Out of memory: the list was left in the order it had.");
    } catch (const std::system_error&) {
        m_whileWaiting.waitOver();
        forms::MessageBox::show("The system has no thread to spare: the list was left in the order it had.");
    }
}

void WindowResultSort::sortFound(engine::ResultOrder order, std::size_t count)
{
    std::vector<engine::FoundFile> files;
    files.reserve(count);
    // Files are taken in the order added, not as shown, so that their positions are the entry
    // numbers setOrder takes.
    for (std::size_t i = 0; i < count; ++i) {
        const forms::StoredEntry entry = m_results.entryAdded(i);
        files.push_back(engine::FoundFile{entry.head, entry.tail});
    }
    const bool byFacts = order == engine::ResultOrder::Size || order == engine::ResultOrder::Modified;
    engine::ResultSort sort(std::move(files), order, byFacts ? &keptFacts() : nullptr);
    const auto began = std::chrono::steady_clock::now();
    bool ended = false;
    while (!ended && !sort.waitFor(engine::tuning::waitSlice)) {
        // Files on a file system that stopped answering sort as gone, rather than hold the sort.
        if (sort.silentFor(m_source.patience())) {
            sort.goOnWithoutTheSilent();
        }
        // The loop ends when the sort is done or when keepBusy returns false; in the second case
        // the list, m_order and m_gone stay as they were.
        ended = !m_whileWaiting.keepBusy(
            captionFor(order),
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began));
    }
    m_whileWaiting.waitOver();
    if (ended) {
        return;
    }
    // Failures on the sort's threads arrive as flags and are thrown here, so that sortBy handles
    // them together with those of this thread.
    engine::ResultSort::Outcome sorted = sort.take();
    if (sorted.outOfMemory) {
        throw std::bad_alloc();
    }
    if (sorted.noThread) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    // Set only after the last check, so that the fields change together with the list's order.
    m_order = order;
    m_reversed = false;
    m_gone = sorted.gone;
    m_results.setOrder(std::move(sorted.order));
}
