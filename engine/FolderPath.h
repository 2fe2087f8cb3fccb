#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

/**
 * A folder's path held once and shared: a folder below another keeps its parent's path and its own
 * name, so that down a chain of folders thousands deep no path is copied or compared whole to name
 * the next folder. Immutable, so threads share it freely; text() spells the path out where it is
 * needed. A walk's folders are told apart by their FolderPath objects, each made once.
 */
class FolderPath {
public:
    using Shared = std::shared_ptr<const FolderPath>;
    /**
     * Where the folder stands against the folders a walk skips (FolderSkips::State), for whoever
     * reads it to tell which of its subfolders to leave out; unknownSkipState where that was not
     * worked out.
     */
    using SkipState = std::uint32_t;
    static constexpr SkipState unknownSkipState = UINT32_MAX;

    /** The folder at path, a whole path as normalizePath spells it, with no parent of its own. */
    static Shared at(std::string_view path, SkipState skipState = unknownSkipState);
    /** The subfolder name, a bare name, of parent. */
    static Shared below(Shared parent, std::string_view name, SkipState skipState = unknownSkipState);

    FolderPath(Shared parent, std::string_view piece, std::size_t length, SkipState skipState);
    /** Lets go of the parents with no other owner one by one, however long the chain. */
    ~FolderPath();
    FolderPath(const FolderPath&) = delete;
    FolderPath& operator=(const FolderPath&) = delete;

    /** The folder this one was made below, or null for one made at a whole path. */
    const Shared& parent() const { return m_parent; }
    /** The bare name below the parent, or the whole path for a folder without one. */
    std::string_view piece() const { return m_piece; }
    /** The length of the whole path. */
    std::size_t length() const { return m_length; }
    SkipState skipState() const { return m_skipState; }
    /** The whole path, spelt out: as long as the path, so not for every step of a walk. */
    std::string text() const;
    /** Whether the whole path is path, compared from the end, where paths of one walk differ. */
    bool is(std::string_view path) const;

private:
    Shared m_parent;
    std::string m_piece;
    std::size_t m_length;
    SkipState m_skipState;
};

} // namespace engine
