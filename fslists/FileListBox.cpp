/*
 * Lists one folder's matching files lazily: the setters only note what changed, and the next
 * listCount, list or listedNow brings the result up to date. A new path makes the read stale,
 * while a new pattern or hidden flag makes just the filter stale and reuses the listing. The
 * result is kept as indexes into the shared listing, not as copied names.
 */
#include "FileListBox.h"

#include "ReadFailure.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace fslists {

FileListBox::FileListBox(engine::ListingSource& source, std::string path)
    : m_source(source)
    , m_path(std::move(path))
    , m_pattern(std::make_shared<const WildcardPattern>(m_patternText))
{
}

void FileListBox::setPath(std::string_view path, std::size_t sameStart)
{
    // At equal lengths, a sameStart covering the whole path proves it unchanged without comparing
    // the text.
    if (path.size() == m_path.size() && (sameStart == path.size() || path == m_path)) {
        return;
    }
    if (sameStart > 0 && sameStart <= m_path.size() && sameStart <= path.size()) {
        m_path.resize(sameStart);
        m_path.append(path.substr(sameStart));
        // Several moves may come between two reads, so the smallest shared start counts: after
        // reading a 10-byte path, going up to 6 bytes and down again to 9 leaves 6.
        m_sameStartAsRead = std::min(m_sameStartAsRead, sameStart);
    } else {
        m_path.assign(path);
        m_sameStartAsRead = 0;
    }
    ++m_pathChanges;
    m_readStale = true;
}

void FileListBox::setPattern(std::string_view pattern)
{
    // The same text may stand beside a filter made for one folder by setNameFilter, which has to
    // be replaced all the same.
    if (pattern == m_patternText && m_filterIsWholePattern) {
        return;
    }
    m_patternText.assign(pattern);
    m_pattern = std::make_shared<const WildcardPattern>(m_patternText);
    m_filterIsWholePattern = true;
    m_filterStale = true;
}

void FileListBox::setNameFilter(std::string_view pattern, std::shared_ptr<const WildcardPattern> names)
{
    if (names == m_pattern) {
        return;
    }
    m_patternText.assign(pattern);
    m_pattern = std::move(names);
    m_filterIsWholePattern = false;
    m_filterStale = true;
}

void FileListBox::setHidden(bool hidden)
{
    if (hidden == m_hidden) {
        return;
    }
    m_hidden = hidden;
    m_filterStale = true;
}

int FileListBox::listCount()
{
    bringUpToDate();
    return static_cast<int>(m_listed.size());
}

std::string_view FileListBox::list(int index)
{
    bringUpToDate();
    if (index < 0 || index >= static_cast<int>(m_listed.size())) {
        throw forms::subscriptOutOfRange(index);
    }
    return m_listing->nameOf(m_listing->entries[m_listed[static_cast<std::size_t>(index)]]);
}

FileListBox::Listed FileListBox::listedNow()
{
    bringUpToDate();
    return Listed{m_listing, m_listed};
}

void FileListBox::bringUpToDate()
{
    if (m_readStale) {
        engine::ReadError error;
        const std::uint64_t changesBefore = m_pathChanges;
        engine::SharedListing listing = m_source.read(m_path, error, {m_readMark, m_sameStartAsRead});
        if (!listing) {
            // A failed read leaves no files of the previous folder behind, and the read stays
            // stale so that the next call tries again.
            m_listing.reset();
            m_listed.clear();
            throw readFailure(error);
        }
        // A path set while the read waited was not the one read.
        m_readMark = m_pathChanges == changesBefore ? m_source.pathMark() : 0;
        m_sameStartAsRead = m_path.size();
        m_source.giveBack(std::move(m_listing));
        m_listing = std::move(listing);
        m_readStale = false;
        // The old indexes belong to the previous listing, so a new one is always filtered.
        m_filterStale = true;
    }
    if (m_filterStale) {
        // The folder is filtered as it is now: whatever a yield changes is taken at the next read.
        const engine::SharedListing listing = m_listing;
        const std::shared_ptr<const WildcardPattern> pattern = m_pattern;
        const bool hidden = m_hidden;
        // Cleared before the loop, so that a change made during a yield sets it again and isn't
        // lost.
        m_filterStale = false;
        std::vector<std::uint32_t> listed;
        // Takes over the old list's memory; the member stays empty until the filtering is
        // complete.
        listed.swap(m_listed);
        listed.clear();
        // A name costs about as much as the parts it is matched against one by one, and thousands of
        // those make a single name take a millisecond.
        const std::size_t step = std::max<std::size_t>(
            1, entriesBetweenYields / std::max<std::size_t>(1, pattern->partsMatchedOneByOne()));
        const std::vector<engine::FolderEntry>& entries = listing->entries;
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            // With 8 parts matched one by one the step is 4096 / 8 = 512, so yields come before
            // entries 512, 1024 and so on. The step is at least 1, which keeps the remainder
            // defined.
            if (m_yield && i > 0 && i % step == 0 && !m_yield()) {
                // The next read has to filter from the beginning, as the partial result is
                // dropped.
                m_filterStale = true;
                throw forms::RuntimeError(forms::ErrorNumber::UserInterrupt, "Stopped listing: " + m_path);
            }
            const engine::FolderEntry& entry = entries[i];
            const std::string_view name = listing->nameOf(entry);
            if (entry.kind == engine::EntryKind::File && (hidden || name.front() != '.') &&
                pattern->matches(name)) {
                listed.push_back(i);
            }
        }
        m_listed = std::move(listed);
    }
}

} // namespace fslists
