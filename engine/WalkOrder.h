#pragma once

#include "FolderPath.h"
#include "FolderReader.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/** Where pseudo file systems (proc, sysfs, ...) are mounted: folders no walk enters and no list shows. */
class PseudoMountPoints {
public:
    PseudoMountPoints() = default;
    /** The mount points at paths, full paths; the root among them is left out. */
    explicit PseudoMountPoints(const std::vector<std::string>& paths);

    /** Whether the entry name of the folder at parent is one of them. */
    bool holds(std::string_view parent, std::string_view name) const;
    bool holds(const FolderPath& parent, std::string_view name) const;

private:
    struct MountPoint {
        std::string parent;
        std::string name;
    };
    std::vector<MountPoint> m_mountPoints;
};

/**
 * The folders a walk skips beyond its rule's own, by their names and where they lie below the walk's
 * start, so that none is read ahead of the walk. A folder's standing is a small number carried down
 * from the start's, one name at a time. Asked on several threads at once.
 */
class FolderSkips {
public:
    using State = FolderPath::SkipState;
    /** The standing of the walk's start. */
    static constexpr State startState = 0;

    virtual ~FolderSkips() = default;
    /** The standing of the subfolder name of a folder standing at folder; nothing when it is skipped. */
    virtual std::optional<State> subfolder(State folder, std::string_view name) const = 0;
};

/** Which of a folder's entries a walk enters. */
struct WalkRule {
    /** Whether folders whose names start with "." are entered. */
    bool includeHidden = false;
    PseudoMountPoints neverEnter;
    /** The folders skipped below the start, if any. */
    std::shared_ptr<const FolderSkips> skips;
};

/**
 * Calls visit with the bare name of each subfolder of the folder at path (a path or a FolderPath),
 * whose listing is listing, that a walk enters and the folder list shows, in the listing's order:
 * real folders (never links to folders), hidden ones only if includeHidden, and no pseudo file
 * system's mount point.
 */
template <typename Path, typename Visit>
void forEachSubfolderEntered(const Path& path, const FolderListing& listing, bool includeHidden,
                             const PseudoMountPoints& neverEnter, const Visit& visit)
{
    for (const FolderEntry& entry : listing.entries) {
        const std::string_view name = listing.nameOf(entry);
        if (entry.kind == EntryKind::Folder && (includeHidden || name.front() != '.') &&
            !neverEnter.holds(path, name)) {
            visit(name);
        }
    }
}

/**
 * A folder's subfolders, given in the listing's order, in the order a walk enters them: from the
 * last to the first, each one's own below it before the next. The walk and the read-ahead queue
 * both go by it, so that the workers read the folders in the order the walk comes to them.
 */
template <typename Subfolders> auto inWalkOrder(Subfolders& subfolders)
{
    // Not std::views::reverse, which clang-tidy's clang cannot parse in this standard library.
    struct InWalkOrder {
        Subfolders& subfolders;
        auto begin() const { return subfolders.rbegin(); }
        auto end() const { return subfolders.rend(); }
    };
    return InWalkOrder{subfolders};
}

} // namespace engine
