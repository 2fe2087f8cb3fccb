#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

/**
 * The mount points of a mount table in the format of /proc/self/mountinfo, read once, to tell by a
 * path's text alone which file system holds it: nothing is asked of the file system itself, so a
 * share whose server went away costs no wait. A table that cannot be read holds "/" alone.
 */
class MountPoints {
public:
    explicit MountPoints(const char* mountInfo = "/proc/self/mountinfo");

    /** The mount point of the file system holding path, an absolute path: the longest that path is or lies
     * below. */
    std::string holding(std::string_view path) const;
    /** Every mount point of the table, "/" first. */
    const std::vector<std::string>& paths() const { return m_mountPoints; }

private:
    std::vector<std::string> m_mountPoints;
};

} // namespace engine
