/*
 * Builds the drives from mounted volumes and remembers a current folder for each. Every
 * construction and rereading goes through setMounts, which starts the drives afresh with each
 * current folder at its mount point; the start folder, or the folders kept from before, are put
 * back afterwards. driveOf matches a path to its drive, and recordCurrentDirectory relies on it to
 * know which folder to replace.
 */
#include "DriveTable.h"

#include "engine/PathSyntax.h"

#include <algorithm>
#include <utility>

namespace fslists {

DriveTable::DriveTable(const std::vector<Volume>& volumes, const std::vector<std::string>& pseudoMountPoints,
                       const std::string& startDirectory)
{
    setMounts(volumes, pseudoMountPoints);
    recordCurrentDirectory(startDirectory);
}

DriveTable DriveTable::fromSystem(const std::string& startDirectory, engine::FileSystemCall call)
{
    return fromMountTable("/proc/self/mounts", startDirectory, std::move(call));
}

DriveTable DriveTable::fromMountTable(const std::string& mountsFile, const std::string& startDirectory,
                                      engine::FileSystemCall call)
{
    std::vector<std::string> pseudoMountPoints;
    const std::vector<Volume> volumes = readVolumes(mountsFile, pseudoMountPoints);
    DriveTable drives(volumes, pseudoMountPoints, startDirectory);
    drives.m_mountsFile = mountsFile;
    drives.m_call = std::move(call);
    return drives;
}

bool DriveTable::rereadMounts()
{
    if (m_mountsFile.empty()) {
        return false;
    }
    std::vector<std::string> pseudoMountPoints;
    const std::vector<Volume> volumes = readVolumes(m_mountsFile, pseudoMountPoints, m_call);
    // A copy, since setMounts clears the drives and their current folders have to be carried over
    // by mount point.
    const std::vector<Drive> before = m_drives;
    setMounts(volumes, pseudoMountPoints);
    for (Drive& drive : m_drives) {
        const auto kept = std::find_if(before.begin(), before.end(),
                                       [&](const Drive& old) { return old.mountPoint == drive.mountPoint; });
        if (kept != before.end()) {
            drive.currentDirectory = kept->currentDirectory;
        }
    }
    // Current folders don't count as a change; a different number or order of drives does.
    const auto sameDrive = [](const Drive& left, const Drive& right) {
        return left.mountPoint == right.mountPoint && left.shownName == right.shownName;
    };
    return !std::equal(before.begin(), before.end(), m_drives.begin(), m_drives.end(), sameDrive);
}

void DriveTable::setMounts(const std::vector<Volume>& volumes,
                           const std::vector<std::string>& pseudoMountPoints)
{
    m_pseudoMountPoints = engine::PseudoMountPoints(pseudoMountPoints);
    m_drives.clear();
    // The old index may now mean another drive, and the raised count tells callers that a shared
    // start they know of no longer holds.
    m_lastRecorded = -1;
    ++m_records;
    for (const Volume& volume : volumes) {
        m_drives.push_back(
            Drive{volume.mountPoint,
                  volume.mountPoint + " [" + volume.label + "]" + (volume.ready ? "" : " (not ready)"),
                  volume.mountPoint});
    }
    // With "/" always among the drives the table is never empty, so index 0 is valid in driveOf.
    if (std::none_of(m_drives.begin(), m_drives.end(),
                     [](const Drive& drive) { return engine::isRoot(drive.mountPoint); })) {
        m_drives.insert(m_drives.begin(), Drive{"/", "/", "/"});
    }
}

int DriveTable::driveOf(std::string_view path) const
{
    int best = 0;
    std::size_t bestLength = 0;
    for (int i = 0; i < count(); ++i) {
        const std::string& mountPoint = drive(i).mountPoint;
        // For "/home/a" with "/" and "/home" mounted, length 1 is beaten by 5, so "/home" wins; of
        // equal mount points the first stays.
        if (engine::isWithin(path, mountPoint) && mountPoint.size() > bestLength) {
            best = i;
            bestLength = mountPoint.size();
        }
    }
    return best;
}

void DriveTable::recordCurrentDirectory(const std::string& path, std::size_t sameStart)
{
    const int drive = driveOf(path);
    std::string& current = m_drives[static_cast<std::size_t>(drive)].currentDirectory;
    // The shared start refers to the path recorded last, so it helps only on that same drive. From
    // "/a/b" to "/a/b/c" with sameStart 4, "/a/b" stays and "/c" is appended.
    if (sameStart > 0 && drive == m_lastRecorded && sameStart <= current.size() && sameStart <= path.size()) {
        current.resize(sameStart);
        current.append(path, sameStart);
    } else {
        current = path;
    }
    m_lastRecorded = drive;
    ++m_records;
}

} // namespace fslists
