#pragma once

#include "Walk.h"
#include "fslists/FileListBox.h"
#include "fslists/FolderList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace search {

/**
 * The folder list of a walk no window shows: a plain FolderList, whose every move the file list
 * follows, as the window's file list follows its folder list.
 */
class UnseenFolders final : public WalkedFolders {
public:
    UnseenFolders(fslists::FolderList& list, fslists::FileListBox& files)
        : m_list(list)
        , m_files(files)
    {
        follow();
    }

    const std::string& path() const override { return m_list.path(); }
    std::uint64_t moves() const override { return m_list.moves(); }
    engine::KnownStart knownStart(std::size_t sameStart) const override
    {
        return m_list.knownStart(sameStart);
    }
    void setPath(std::string_view path, std::size_t sameStart) override
    {
        if (m_list.setPath(path, sameStart)) {
            follow();
        }
    }
    const fslists::FolderList::SharedNames& sharedSubfolderNames() const override
    {
        return m_list.sharedSubfolderNames();
    }
    void setHidden(bool hidden) override { m_list.setHidden(hidden); }
    std::unique_ptr<engine::ReadAhead> beginWalk(std::shared_ptr<const engine::FolderSkips> skips) override
    {
        return m_list.beginWalk(std::move(skips));
    }

private:
    void follow()
    {
        // Where the file list took the folder list's path at its last move, and nothing else set it
        // since, only the names that changed are taken in.
        const bool followedLastMove =
            m_files.pathChanges() == m_filesChangesThen && m_list.moves() == m_followedMoves + 1;
        m_files.setPath(m_list.path(), followedLastMove ? m_list.sameStartAsBefore() : 0);
        m_followedMoves = m_list.moves();
        m_filesChangesThen = m_files.pathChanges();
    }

    fslists::FolderList& m_list;
    fslists::FileListBox& m_files;
    std::uint64_t m_followedMoves = 0;
    std::uint64_t m_filesChangesThen = ~std::uint64_t{0};
};

} // namespace search
