#pragma once

#include "engine/RealPath.h"

#include <string>
#include <vector>

namespace fslists {

/** One mounted volume of a real file system. */
struct Volume {
    std::string mountPoint;
    /** What the drive list shows after the mount point: the volume's label, else its device. */
    std::string label;
    /** False when the device its source names could not be found: a file system on the way did not answer. */
    bool ready = true;
};

/**
 * The volumes in a mount table in the format of /proc/self/mounts, "/" first, then by mount point;
 * a mount point mounted twice counts once, with its latest mount. Pseudo file systems are left out
 * of volumes and their mount points are put in pseudoMountPoints. An unreadable table gives "/" alone.
 * Labels are looked up only when call is given, every look-up on a file system made through it: a
 * volume whose source names a device by a path that did not resolve in time is not ready. Without
 * call, each volume is labelled with its source as written and nothing but the table is read.
 */
std::vector<Volume> readVolumes(const std::string& mountsFile, std::vector<std::string>& pseudoMountPoints,
                                const engine::FileSystemCall& call = {});

} // namespace fslists
