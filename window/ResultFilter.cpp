#include "ResultFilter.h"

#include "engine/FactsInBackground.h"
#include "engine/Tuning.h"
#include "forms/MessageBox.h"

#include <chrono>
#include <new>
#include <utility>
#include <vector>

namespace {

// How many rows are told apart between two looks at the window, which can end the narrowing.
constexpr std::size_t rowsBetweenLooks = 20'000;

const char* const narrowingCaption = "Narrowing the list...";

// The longest count of a narrowed list that fits before the Hidden box with its blank: " 999999/999999".
constexpr std::size_t longestWithBlank = 14;

} // namespace

std::string countCaption(const forms::ListBox& results)
{
    // The count has a blank before it, where a sign would go.
    std::string caption = " " + std::to_string(results.listCount());
    if (results.showingOnly()) {
        caption += "/" + std::to_string(results.entryCount());
        // Longer counts, up to seven digits each, fit only without the blank.
        if (caption.size() > longestWithBlank) {
            caption.erase(0, 1);
        }
    }
    return caption;
}

ResultFilter::ResultFilter(forms::ListBox& results, forms::Label& lblCount,
                           const search::SearchCommands& search, WindowWhileWaiting& whileWaiting,
                           const engine::ListingSource& source, WindowResultSort& sorting)
    : m_results(results)
    , m_lblCount(lblCount)
    , m_search(search)
    , m_whileWaiting(whileWaiting)
    , m_source(source)
    , m_sorting(sorting)
{
}

bool ResultFilter::available() const
{
    return !m_search.searching() && m_results.entryCount() > 0;
}

search::ShowOnly ResultFilter::shown() const
{
    return m_shownForClears == m_results.clears() && m_results.showingOnly() ? m_shown : search::ShowOnly{};
}

void ResultFilter::showOnly(const search::ShowOnly& wanted)
{
    if (!available()) {
        return;
    }
    if (wanted.showsAll()) {
        showAll();
        return;
    }
    // Short of memory, here or on the engine's threads, the list stays as it was and says why.
    std::optional<std::vector<bool>> rows;
    try {
        rows = rowsToShow(wanted);
    } catch (const std::bad_alloc&) {
        m_whileWaiting.waitOver();
        forms::MessageBox::show("Out of memory: the list was left as it was.");
        return;
    }
    m_whileWaiting.waitOver();
    if (!rows) {
        return;
    }
    m_results.showOnly(std::move(*rows));
    m_shown = wanted;
    m_shownForClears = m_results.clears();
    tellCount();
}

void ResultFilter::showAll()
{
    if (!available() || !m_results.showingOnly()) {
        return;
    }
    m_results.showAll();
    m_shown = {};
    tellCount();
}

std::optional<std::vector<bool>> ResultFilter::rowsToShow(const search::ShowOnly& wanted)
{
    if (wanted.needsFacts() && !askFacts()) {
        return std::nullopt;
    }
    const engine::KeptFacts& facts = m_sorting.keptFacts();
    const auto count = static_cast<std::size_t>(m_results.entryCount());
    std::vector<bool> rows(count);
    search::NameKinds kinds;
    const auto began = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        // Telling kinds apart by name takes a while on a long list: the window answers meanwhile.
        if (i % rowsBetweenLooks == rowsBetweenLooks - 1 &&
            !m_whileWaiting.keepBusy(narrowingCaption, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - began))) {
            return std::nullopt;
        }
        const forms::StoredEntry entry = m_results.entryAdded(i);
        rows[i] = wanted.shows(entry.tail, wanted.needsFacts() ? facts.at(i) : std::nullopt, kinds);
    }
    return rows;
}

bool ResultFilter::askFacts()
{
    const auto count = static_cast<std::size_t>(m_results.entryCount());
    std::vector<engine::FoundFile> files;
    files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const forms::StoredEntry entry = m_results.entryAdded(i);
        files.push_back(engine::FoundFile{entry.head, entry.tail});
    }
    engine::FactsInBackground asking(files, m_sorting.keptFacts());
    const auto began = std::chrono::steady_clock::now();
    while (!asking.waitFor(engine::tuning::waitSlice)) {
        // Files on a file system that stopped answering are not shown, rather than hold the narrowing.
        if (asking.silentFor(m_source.patience())) {
            asking.goOnWithoutTheSilent();
        }
        if (!m_whileWaiting.keepBusy(narrowingCaption, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - began))) {
            return false;
        }
    }
    switch (asking.end()) {
    case engine::FactsAsking::End::OutOfMemory:
        throw std::bad_alloc();
    case engine::FactsAsking::End::NoThread:
        m_whileWaiting.waitOver();
        forms::MessageBox::show("The system has no thread to spare: the list was left as it was.");
        return false;
    case engine::FactsAsking::End::Answered:
        break;
    }
    return true;
}

void ResultFilter::tellCount()
{
    m_lblCount.setCaption(countCaption(m_results));
    m_lblCount.announceNow();
}
