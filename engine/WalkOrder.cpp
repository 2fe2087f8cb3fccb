/*
 * Splits each mount point once into its parent's path and its own name, so that asking about a
 * folder's entry joins no paths.
 */
#include "WalkOrder.h"

#include "PathSyntax.h"

#include <algorithm>

namespace engine {

PseudoMountPoints::PseudoMountPoints(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        // The root is no folder's entry, so it could never match; "/proc" is kept as parent "/"
        // and name "proc".
        if (!isRoot(path)) {
            m_mountPoints.push_back(
                MountPoint{normalizePath(path + "/.."), std::string(lastComponent(path))});
        }
    }
}

bool PseudoMountPoints::holds(std::string_view parent, std::string_view name) const
{
    return std::any_of(m_mountPoints.begin(), m_mountPoints.end(), [&](const MountPoint& mountPoint) {
        return mountPoint.name == name && mountPoint.parent == parent;
    });
}

bool PseudoMountPoints::holds(const FolderPath& parent, std::string_view name) const
{
    return std::any_of(m_mountPoints.begin(), m_mountPoints.end(), [&](const MountPoint& mountPoint) {
        return mountPoint.name == name && parent.is(mountPoint.parent);
    });
}

} // namespace engine
