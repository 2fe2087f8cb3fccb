#include "FileListBox.h"

#include "NameOrder.h"
#include "ReadFailure.h"

#include <algorithm>

namespace fslists {

FileListBox::FileListBox(DirReader& reader, std::string path)
    : m_reader(reader)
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

const std::string& FileListBox::list(int index)
{
    bringUpToDate();
    if (index < 0 || index >= static_cast<int>(m_listed.size())) {
        throw forms::subscriptOutOfRange(index);
    }
    return m_fileNames[m_listed[static_cast<std::size_t>(index)]];
}

void FileListBox::bringUpToDate()
{
    if (m_readStale) {
        FolderStamp stamp;
        if (auto failure = m_reader.read(m_path, m_entries, stamp)) {
            m_fileNames.clear();
            m_listed.clear();
            throw readFailure(*failure);
        }
        m_fileNames.clear();
        for (DirEntry& entry : m_entries) {
            if (entry.kind == EntryKind::File) {
                m_fileNames.push_back(std::move(entry.name));
            }
        }
        m_readStale = false;
        m_filterStale = true;
    }
    if (m_filterStale) {
        m_listed.clear();
        for (std::uint32_t i = 0; i < m_fileNames.size(); ++i) {
            const std::string& name = m_fileNames[i];
            if ((m_hidden || name.front() != '.') && m_pattern.matches(name)) {
                m_listed.push_back(i);
            }
        }
        std::sort(m_listed.begin(), m_listed.end(), [this](std::uint32_t a, std::uint32_t b) {
            return nameLess(m_fileNames[a], m_fileNames[b]);
        });
        m_filterStale = false;
    }
}

} // namespace fslists
