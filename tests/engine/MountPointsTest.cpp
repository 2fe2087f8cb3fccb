/*
 * Writes a small table laid out like Linux's mountinfo, builds engine::MountPoints from it and
 * checks which mount point holds each path. The unnamed stream closes at the end of its statement,
 * so the whole text is in the file before it is read.
 */
#include "engine/MountPoints.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(MountPointsTest, APathIsHeldByTheLongestMountPointItIsOrLiesBelowAsTheTableSpellsIt)
{
    testing_support::TempTree tree;
    const std::string table = tree.path("mountinfo");
    // The doubled backslashes leave octal escapes in the file: "\040" there must come back as a
    // space.
    std::ofstream(table) << "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                            "30 21 0:40 / /mnt/share rw shared:2 - fuse.sshfs host:/ rw\n"
                            "31 30 0:41 / /mnt/share/inner rw - tmpfs tmpfs rw\n"
                            "32 21 0:42 /sub /mnt/my\\040disk rw - fuse.slow_view slow rw\n"
                            "33 21 0:43 / /mnt/back\\134slash rw - tmpfs tmpfs rw\n"
                            "34 21 0:44 / /mnt/new\\012line\\011tab rw - tmpfs tmpfs rw\n"
                            "a line that is not one\n";
    struct Case {
        const char* path;
        const char* mountPoint;
    };
    // "/mnt/share/innermost/d.txt" begins with "/mnt/share/inner", but no slash follows, so
    // "/mnt/share" holds it.
    const Case cases[] = {
        {"/home/ann/a.txt", "/"},
        {"/mnt/share", "/mnt/share"},
        {"/mnt/share/a/b.txt", "/mnt/share"},
        {"/mnt/share/inner/c.txt", "/mnt/share/inner"},
        {"/mnt/share/innermost/d.txt", "/mnt/share"},
        {"/mnt/shared/e.txt", "/"},
        {"/mnt/my disk/f.txt", "/mnt/my disk"},
        {"/mnt/back\\slash/g", "/mnt/back\\slash"},
        {"/mnt/new\nline\ttab/h", "/mnt/new\nline\ttab"},
    };
    const engine::MountPoints mountPoints(table.c_str());
    for (const Case& c : cases) {
        EXPECT_EQ(mountPoints.holding(c.path), c.mountPoint) << c.path;
    }
    // With no table to open, the root holds every path.
    EXPECT_EQ(engine::MountPoints(tree.path("no table").c_str()).holding("/mnt/share/x"), "/");
}

} // namespace
