#pragma once

#include "MountTable.h"
#include "engine/WalkOrder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fslists {

/** A drive: a mounted volume and the folder that is current on it. */
struct Drive {
    std::string mountPoint;
    /**
     * The text the drive list shows: the mount point and, in brackets, the label or device, followed
     * by "(not ready)" when the device could not be found in time.
     */
    std::string shownName;
    std::string currentDirectory;
};

/**
 * The drives, "/" first, each remembering its current folder: the start folder on the drive that
 * holds it, the mount point on every other.
 */
class DriveTable {
public:
    DriveTable(const std::vector<Volume>& volumes, const std::vector<std::string>& pseudoMountPoints,
               const std::string& startDirectory);

    /** The drives of the mounted real file systems, read from /proc/self/mounts: see fromMountTable. */
    static DriveTable fromSystem(const std::string& startDirectory, engine::FileSystemCall call = {});
    /**
     * The drives of the mount table mountsFile (in the format of /proc/self/mounts), which rereadMounts
     * reads again. This first reading asks no file system for labels, so that neither the window nor
     * a printed search waits on one to start: each drive shows its source as written. Each reading
     * again looks the labels up through call, if given (readVolumes).
     */
    static DriveTable fromMountTable(const std::string& mountsFile, const std::string& startDirectory,
                                     engine::FileSystemCall call = {});

    /**
     * Reads the mount table the drives came from again, so that a volume mounted since appears and
     * one unmounted disappears; a drive still mounted keeps its current folder. Returns whether the
     * drives changed (their names included); drives not made from a mount table never do.
     */
    bool rereadMounts();

    int count() const { return static_cast<int>(m_drives.size()); }
    /** The drive at index, which must be below count(). */
    const Drive& drive(int index) const { return m_drives[static_cast<std::size_t>(index)]; }

    /** The index of the drive that holds path: the one with the longest mount point above it. */
    int driveOf(std::string_view path) const;
    /**
     * Records path as the current folder of the drive that holds it. sameStart tells how many of its
     * first bytes are those of the path recorded last, where the caller knows (recordCount() has not
     * changed since), so that a step down or up a deep tree copies only the names that changed.
     */
    void recordCurrentDirectory(const std::string& path, std::size_t sameStart = 0);
    /** How many times a current folder was recorded or the drives were made again. */
    std::uint64_t recordCount() const { return m_records; }

    /** Where pseudo file systems (proc, sysfs, ...) are mounted: folders no list shows and no walk enters. */
    const engine::PseudoMountPoints& pseudoMountPoints() const { return m_pseudoMountPoints; }

private:
    void setMounts(const std::vector<Volume>& volumes, const std::vector<std::string>& pseudoMountPoints);

    std::vector<Drive> m_drives;
    // The drive whose current folder was recorded last (-1: none since the drives were made).
    int m_lastRecorded = -1;
    std::uint64_t m_records = 0;
    engine::PseudoMountPoints m_pseudoMountPoints;
    // Empty unless the drives came from a mount table.
    std::string m_mountsFile;
    // How the labels are looked up when the mount table is read again; null: they are not.
    engine::FileSystemCall m_call;
};

} // namespace fslists
