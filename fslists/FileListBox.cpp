#include "FileListBox.h"

#include "ReadFailure.h"

namespace fslists {

FileListBox::FileListBox(engine::ListingSource& source, std::string path)
    : m_source(source)
    , m_path(std::move(path))
    , m_pattern(m_patternText)
{
}

void FileListBox::setPath(std::string_view path)
{
    if (path == m_path) {
        return;
    }
    m_path.assign(path);
    m_readStale = true;
}

void FileListBox::setPattern(std::string_view pattern)
{
    if (pattern == m_patternText) {
        return;
    }
    m_patternText.assign(pattern);
    m_pattern = WildcardPattern(m_patternText);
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
        engine::SharedListing listing = m_source.read(m_path, error);
        if (!listing) {
            m_listing.reset();
            m_listed.clear();
            throw readFailure(error);
        }
        m_source.giveBack(std::move(m_listing));
        m_listing = std::move(listing);
        m_readStale = false;
        m_filterStale = true;
    }
    if (m_filterStale) {
        m_listed.clear();
        const std::vector<engine::FolderEntry>& entries = m_listing->entries;
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            const engine::FolderEntry& entry = entries[i];
            const std::string_view name = m_listing->nameOf(entry);
            if (entry.kind == engine::EntryKind::File && (m_hidden || name.front() != '.') &&
                m_pattern.matches(name)) {
                m_listed.push_back(i);
            }
        }
        m_filterStale = false;
    }
}

} // namespace fslists
