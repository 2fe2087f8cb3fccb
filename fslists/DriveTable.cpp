#include "DriveTable.h"

#include "PathSyntax.h"

#include <algorithm>

namespace fslists {

DriveTable::DriveTable(const std::vector<Volume>& volumes, const std::vector<std::string>& pseudoMountPoints,
                       const std::string& startDirectory)
{
    for (const std::string& mountPoint : pseudoMountPoints) {
        if (!isRoot(mountPoint)) {
            m_pseudoMounts.push_back(
                PseudoMount{normalizePath(mountPoint + "/.."), std::string(lastComponent(mountPoint))});
        }
    }
    for (const Volume& volume : volumes) {
        m_drives.push_back(
            Drive{volume.mountPoint, volume.mountPoint + " [" + volume.label + "]", volume.mountPoint});
    }
    if (std::none_of(m_drives.begin(), m_drives.end(),
                     [](const Drive& drive) { return isRoot(drive.mountPoint); })) {
        m_drives.insert(m_drives.begin(), Drive{"/", "/", "/"});
    }
    recordCurrentDirectory(startDirectory);
}

DriveTable DriveTable::fromSystem(const std::string& startDirectory)
{
    std::vector<std::string> pseudoMountPoints;
    const std::vector<Volume> volumes = readVolumes("/proc/self/mounts", pseudoMountPoints);
    return DriveTable(volumes, pseudoMountPoints, startDirectory);
}

int DriveTable::driveOf(std::string_view path) const
{
    int best = 0;
    std::size_t bestLength = 0;
    for (int i = 0; i < count(); ++i) {
        const std::string& mountPoint = drive(i).mountPoint;
        if (isWithin(path, mountPoint) && mountPoint.size() > bestLength) {
            best = i;
            bestLength = mountPoint.size();
        }
    }
    return best;
}

void DriveTable::recordCurrentDirectory(const std::string& path)
{
    m_drives[static_cast<std::size_t>(driveOf(path))].currentDirectory = path;
}

std::vector<std::string> DriveTable::pseudoMountPoints() const
{
    std::vector<std::string> paths;
    for (const PseudoMount& mount : m_pseudoMounts) {
        paths.push_back(childPath(mount.parent, mount.name));
    }
    return paths;
}

std::vector<std::string> DriveTable::pseudoMountNamesIn(std::string_view folder) const
{
    std::vector<std::string> names;
    for (const PseudoMount& mount : m_pseudoMounts) {
        if (mount.parent == folder) {
            names.push_back(mount.name);
        }
    }
    return names;
}

} // namespace fslists
