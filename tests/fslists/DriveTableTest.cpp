#include "fslists/DriveTable.h"
#include "TempTree.h"
#include "fslists/FolderList.h"
#include "fslists/PosixFolderReader.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testing_support::TempTree;

TEST(DriveTableTest, VolumesAreTheRealFileSystemsRootFirst)
{
    TempTree tree;
    std::ofstream(tree.path("mounts")) << "sysfs /sys sysfs rw 0 0\n"
                                          "proc /proc proc rw 0 0\n"
                                          "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
                                          "/dev/sda1 / ext4 rw 0 0\n"
                                          "tmpfs /tmp tmpfs rw 0 0\n"
                                          "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                                          "/dev/sda2 /home ext4 rw 0 0\n";
    std::vector<std::string> pseudo;
    const std::vector<fslists::Volume> volumes = fslists::readVolumes(tree.path("mounts"), pseudo);
    std::vector<std::string> mountPoints;
    mountPoints.reserve(volumes.size());
    for (const fslists::Volume& volume : volumes) {
        mountPoints.push_back(volume.mountPoint);
    }
    EXPECT_EQ(mountPoints, (std::vector<std::string>{"/", "/home", "/media/usb stick", "/tmp"}));
    EXPECT_EQ(volumes[1].label, "/dev/sda2");
    EXPECT_EQ(pseudo, (std::vector<std::string>{"/sys", "/proc", "/sys/fs/cgroup"}));

    const fslists::DriveTable drives(volumes, pseudo, "/home/ann");
    EXPECT_EQ(drives.drive(1).shownName, "/home [/dev/sda2]");
    EXPECT_EQ(drives.pseudoMountNamesIn("/"), (std::vector<std::string>{"sys", "proc"}));
}

TEST(DriveTableTest, AnUnreadableMountTableStillGivesTheRoot)
{
    std::vector<std::string> pseudo;
    const std::vector<fslists::Volume> volumes = fslists::readVolumes("/nonexistent/mounts", pseudo);
    ASSERT_EQ(volumes.size(), 1U);
    EXPECT_EQ(volumes[0].mountPoint, "/");
}

TEST(DriveTableTest, EachDriveRemembersItsCurrentFolder)
{
    TempTree tree;
    tree.folder("vol/data/old").folder("home/ann");
    const std::vector<fslists::Volume> volumes = {{"/", "root"}, {tree.path("vol"), "vol"}};
    fslists::DriveTable drives(volumes, {}, tree.path("home/ann"));
    EXPECT_EQ(drives.drive(0).currentDirectory, tree.path("home/ann"));
    EXPECT_EQ(drives.drive(1).currentDirectory, tree.path("vol"));

    fslists::PosixFolderReader reader;
    fslists::FolderList list(reader, drives, tree.path("home/ann"));
    list.setPath(tree.path("vol/data/old"));
    list.setPath(tree.path("vol/data"));
    EXPECT_EQ(drives.driveOf(tree.path("vol/data")), 1);
    EXPECT_EQ(drives.drive(1).currentDirectory, tree.path("vol/data"));
    EXPECT_EQ(drives.drive(0).currentDirectory, tree.path("home/ann"));
    EXPECT_EQ(drives.driveOf(tree.path("volume")), 0);
}

} // namespace
