#pragma once

#include <string>
#include <vector>

namespace fslists {

/** One mounted volume of a real file system. */
struct Volume {
    std::string mountPoint;
    /** What the drive list shows after the mount point: the volume's label, else its device. */
    std::string label;
};

/**
 * The volumes in a mount table in the format of /proc/self/mounts, "/" first, then by mount point;
 * a mount point mounted twice counts once, with its latest mount. Pseudo file systems are left out
 * of volumes and their mount points are put in pseudoMountPoints. An unreadable table gives "/" alone.
 */
std::vector<Volume> readVolumes(const std::string& mountsFile, std::vector<std::string>& pseudoMountPoints);

} // namespace fslists
