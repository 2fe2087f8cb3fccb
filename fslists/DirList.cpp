/*
 * Keeps a current folder with its sorted subfolders and its ancestors, and numbers them around it:
 * 0 and up for subfolders, below 0 for the folder and its ancestors. Moving and rereading fill a
 * local list and swap it in only after the read succeeded, so a failed read throws with the old
 * state intact.
 */
#include "DirList.h"

#include "NameOrder.h"
#include "PathSyntax.h"
#include "ReadFailure.h"

#include <algorithm>

namespace fslists {

DirList::DirList(DirReader& reader, DriveTable& drives, const std::string& startPath)
    : m_reader(reader)
    , m_drives(drives)
{
    // The start path is tried first, then its ancestors from the nearest up; read errors here are
    // dropped. If none can be read, the list stands at "/" with no subfolders.
    std::vector<std::string> candidates = pathAndAncestors(normalizePath(startPath));
    std::reverse(candidates.begin(), candidates.end());
    for (const std::string& candidate : candidates) {
        ReadError error;
        if (readSubfolders(candidate, m_subfolders, error)) {
            m_path = candidate;
            break;
        }
    }
    if (m_path.empty()) {
        m_path = "/";
    }
    m_ancestors = pathAndAncestors(m_path);
    m_drives.recordCurrentDirectory(m_path);
}

bool DirList::setPath(std::string_view path)
{
    std::string target = normalizePath(path, m_path);
    // The same folder is not read again; reread does that.
    if (target == m_path) {
        return false;
    }
    std::vector<std::string> subfolders;
    ReadError error;
    if (!readSubfolders(target, subfolders, error)) {
        throw readFailure(error);
    }
    m_subfolders.swap(subfolders);
    m_path.swap(target);
    m_ancestors = pathAndAncestors(m_path);
    // An old index would point into another folder's entries.
    m_listIndex = -1;
    m_drives.recordCurrentDirectory(m_path);
    return true;
}

void DirList::reread()
{
    std::vector<std::string> subfolders;
    ReadError error;
    if (!readSubfolders(m_path, subfolders, error)) {
        throw readFailure(error);
    }
    m_subfolders.swap(subfolders);
    m_listIndex = -1;
}

std::string DirList::list(int index) const
{
    if (index >= 0 && index < listCount()) {
        return childPath(m_path, m_subfolders[static_cast<std::size_t>(index)]);
    }
    if (index < 0 && index >= -ancestorCount()) {
        // With three ancestors, index -1 gives entry 2, the last, and -3 gives entry 0.
        return m_ancestors[static_cast<std::size_t>(ancestorCount() + index)];
    }
    throw forms::subscriptOutOfRange(index);
}

void DirList::setListIndex(int index)
{
    if (index >= listCount() || index < -ancestorCount()) {
        throw forms::subscriptOutOfRange(index);
    }
    m_listIndex = index;
}

bool DirList::readSubfolders(const std::string& path, std::vector<std::string>& names, ReadError& error)
{
    if (auto failure = m_reader.read(path, m_entries)) {
        error = std::move(*failure);
        return false;
    }
    const std::vector<std::string> pseudoMounts = m_drives.pseudoMountNamesIn(path);
    names.clear();
    for (DirEntry& entry : m_entries) {
        const bool shown =
            entry.kind == EntryKind::Folder && (m_hidden || entry.name.front() != '.') &&
            std::find(pseudoMounts.begin(), pseudoMounts.end(), entry.name) == pseudoMounts.end();
        if (shown) {
            // The name is moved out, so m_entries is only a buffer for the next read to replace.
            names.push_back(std::move(entry.name));
        }
    }
    std::sort(names.begin(), names.end(), nameLess);
    return true;
}

} // namespace fslists
