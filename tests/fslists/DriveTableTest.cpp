/*
 * Checks how a mount table becomes the list of drives. Most tests write a table into a temporary
 * folder and have it split into volumes, which become drives, and pseudo mount points, which are
 * kept apart. They then compare the names shown or the current folder remembered for each drive. A
 * DriveTable made by fromMountTable() can read its file again, so a test changes the mounts by
 * rewriting that file. Looking up a source goes through a call the test hands in, which lets it
 * end a wait or limit how long one lasts.
 */
#include "fslists/DriveTable.h"
#include "SlowView.h"
#include "TempTree.h"
#include "engine/FolderCalls.h"
#include "engine/ListingSource.h"
#include "engine/PosixFolderReader.h"
#include "fslists/DriveListBox.h"
#include "fslists/FolderList.h"

#include <QComboBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::TempTree;
using namespace std::chrono_literals;

// The names are gathered in drive order, so one comparison checks the order, the labels and the
// "(not ready)" marks together.
std::vector<std::string> shownNames(const fslists::DriveTable& drives)
{
    std::vector<std::string> shown;
    shown.reserve(static_cast<std::size_t>(drives.count()));
    for (int i = 0; i < drives.count(); ++i) {
        shown.push_back(drives.drive(i).shownName);
    }
    return shown;
}

TEST(DriveTableTest, VolumesAreTheRealFileSystemsRootFirst)
{
    TempTree tree;
    // The stream is a temporary that closes at the end of the statement, so the table is complete
    // before it is read. The root comes fourth on purpose, and the file holds a space in its
    // escaped form, \040.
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
    // The root comes first and the rest follow by mount point, whatever their order in the table.
    // The escaped space is decoded, and tmpfs counts as a real volume.
    EXPECT_EQ(mountPoints, (std::vector<std::string>{"/", "/home", "/media/usb stick", "/tmp"}));
    EXPECT_EQ(volumes[1].label, "/dev/sda2");
    // The pseudo file systems are told by their type and keep the order of the table.
    EXPECT_EQ(pseudo, (std::vector<std::string>{"/sys", "/proc", "/sys/fs/cgroup"}));

    const fslists::DriveTable drives(volumes, pseudo, "/home/ann");
    EXPECT_EQ(drives.drive(1).shownName, "/home [/dev/sda2]");
    // The folder and the name inside it are passed separately, so "/sys" is asked for as "sys" in
    // "/".
    EXPECT_TRUE(drives.pseudoMountPoints().holds("/", "sys"));
    EXPECT_TRUE(drives.pseudoMountPoints().holds("/", "proc"));
    EXPECT_TRUE(drives.pseudoMountPoints().holds("/sys/fs", "cgroup"));
    EXPECT_FALSE(drives.pseudoMountPoints().holds("/", "home"));
}

TEST(DriveTableTest, AMountPointWithAZeroByteIsNoDrive)
{
    // Such a mount point listed the folder before the zero byte under a name that never existed.
    TempTree tree;
    // The table holds the escape \000, which stands for a zero byte. One such line is of a real
    // type and one of a pseudo type, and both must be dropped.
    std::ofstream(tree.path("mounts")) << "/dev/sda1 / ext4 rw 0 0\n"
                                          "tmpfs /tmp\\000evil tmpfs rw 0 0\n"
                                          "proc /proc\\000x proc rw 0 0\n";
    std::vector<std::string> pseudo;
    const std::vector<fslists::Volume> volumes = fslists::readVolumes(tree.path("mounts"), pseudo);
    ASSERT_EQ(volumes.size(), 1U);
    EXPECT_EQ(volumes[0].mountPoint, "/");
    EXPECT_TRUE(pseudo.empty());
}

TEST(DriveTableTest, NetworkSharesAreDrivesShownWithTheirSource)
{
    TempTree tree;
    // None of these sources but the first is a device under /dev. The shares and the FUSE view
    // still count as drives, and each shows its source as written.
    std::ofstream(tree.path("mounts")) << "/dev/sda1 / ext4 rw 0 0\n"
                                          "server:/export /mnt/nfs nfs4 rw 0 0\n"
                                          "//nas/share /mnt/smb cifs rw 0 0\n"
                                          "ann@host:/home/ann /mnt/ssh fuse.sshfs rw 0 0\n"
                                          "view /mnt/view fuse.slow_view ro 0 0\n";
    std::vector<std::string> pseudo;
    const fslists::DriveTable drives(fslists::readVolumes(tree.path("mounts"), pseudo), pseudo, "/");
    EXPECT_EQ(shownNames(drives), (std::vector<std::string>{
                                      "/ [/dev/sda1]", "/mnt/nfs [server:/export]", "/mnt/smb [//nas/share]",
                                      "/mnt/ssh [ann@host:/home/ann]", "/mnt/view [view]"}));
    EXPECT_TRUE(pseudo.empty());
}

TEST(DriveTableTest, AnUnreadableMountTableStillGivesTheRoot)
{
    std::vector<std::string> pseudo;
    // The file does not exist. The root is supplied all the same, so the drive list has an entry
    // to show.
    const std::vector<fslists::Volume> volumes = fslists::readVolumes("/nonexistent/mounts", pseudo);
    ASSERT_EQ(volumes.size(), 1U);
    EXPECT_EQ(volumes[0].mountPoint, "/");
}

TEST(DriveTableTest, EachDriveRemembersItsCurrentFolder)
{
    TempTree tree;
    tree.folder("vol/data/old").folder("home/ann");
    // The drives are given by hand, so an ordinary folder can play a mount point and nothing has
    // to be mounted.
    const std::vector<fslists::Volume> volumes = {{"/", "root"}, {tree.path("vol"), "vol"}};
    fslists::DriveTable drives(volumes, {}, tree.path("home/ann"));
    EXPECT_EQ(drives.drive(0).currentDirectory, tree.path("home/ann"));
    // Only the drive that holds the starting folder takes it as its current one. The other starts
    // at its own mount point.
    EXPECT_EQ(drives.drive(1).currentDirectory, tree.path("vol"));

    engine::PosixFolderReader reader;
    engine::ListingSource source(reader);
    // The list records each folder it moves to in the drive table, and the checks below read it
    // there.
    fslists::FolderList list(source, drives, tree.path("home/ann"));
    list.setPath(tree.path("vol/data/old"));
    list.setPath(tree.path("vol/data"));
    EXPECT_EQ(drives.driveOf(tree.path("vol/data")), 1);
    EXPECT_EQ(drives.drive(1).currentDirectory, tree.path("vol/data"));
    EXPECT_EQ(drives.drive(0).currentDirectory, tree.path("home/ann"));
    // "volume" begins with the letters of "vol" but is not inside it. Whole folder names are
    // compared, so the path belongs to the root's drive.
    EXPECT_EQ(drives.driveOf(tree.path("volume")), 0);

    // A step copies only the names that changed into the drive's current folder: not when another
    // folder was recorded since, nor when the step leaves the drive recorded last.
    const std::string elsewhere = "/" + std::string(tree.path().size(), 'z');
    // The steps build on each other: each starts from the folder the one before it went to, so
    // their order matters.
    const struct {
        // A folder recorded in the table behind the list's back before the step, or empty for
        // none.
        std::string recordedBetween;
        const char* to;
        std::string onDrive0;
        // Relative to the temporary tree, as the step's target is, while the folder expected on
        // drive 0 is a full path.
        const char* onDrive1;
    } steps[] = {
        {"", "vol/data/old", tree.path("home/ann"), "vol/data/old"},
        {elsewhere, "vol/data", elsewhere, "vol/data"},
        {"", "vol", elsewhere, "vol"},
        {"", "", tree.path(), "vol"},
        {"", "vol", tree.path(), "vol"},
        {"", "vol/data/old", tree.path(), "vol/data/old"},
        {tree.path("vol/dawn/old"), "vol/data", tree.path(), "vol/data"},
    };
    for (const auto& step : steps) {
        if (!step.recordedBetween.empty()) {
            // In the last step this replaces vol/data/old by vol/dawn/old, of the same length.
            // Copying only what changed between the list's own two folders would then leave "dawn"
            // in place, so the whole path has to be written.
            drives.recordCurrentDirectory(step.recordedBetween);
        }
        list.setPath(tree.path(step.to));
        EXPECT_EQ(drives.drive(0).currentDirectory, step.onDrive0) << step.to;
        EXPECT_EQ(drives.drive(1).currentDirectory, tree.path(step.onDrive1)) << step.to;
    }
}

TEST(DriveTableTest, OpeningTheDriveListShowsTheDrivesMountedNowAndKeepsTheSelectedOne)
{
    TempTree tree;
    const auto mount = [&](const std::string& table) {
        // Opening the file empties it first, so each call replaces the whole table.
        std::ofstream(tree.path("mounts")) << table;
    };
    mount("/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/usb vfat rw 0 0\n/dev/sdc1 /media/card vfat rw 0 0\n");
    fslists::DriveTable drives = fslists::DriveTable::fromMountTable(tree.path("mounts"), "/home/ann");
    QWidget window;
    fslists::DriveListBox list(&window, drives, "/media/usb/photos");
    auto* shown = static_cast<QComboBox*>(list.widget());
    int changes = 0;
    list.setChangeHandler([&] { ++changes; });
    const auto items = [&] {
        std::vector<std::string> texts;
        texts.reserve(static_cast<std::size_t>(shown->count()));
        for (int i = 0; i < shown->count(); ++i) {
            texts.push_back(shown->itemText(i).toStdString());
        }
        return texts;
    };

    // The card goes, a disk comes; the stick stays selected and remembers its folder.
    drives.recordCurrentDirectory("/media/usb/photos");
    mount("/dev/sda1 / ext4 rw 0 0\n/dev/sdd1 /media/disk ext4 rw 0 0\n/dev/sdb1 /media/usb vfat rw 0 0\n");
    // Opening the popup is what makes the list read the mounts again. It is closed at once, as the
    // test only needs the new items.
    shown->showPopup();
    shown->hidePopup();
    EXPECT_EQ(items(), (std::vector<std::string>{"/ [/dev/sda1]", "/media/disk [/dev/sdd1]",
                                                 "/media/usb [/dev/sdb1]"}));
    EXPECT_EQ(shown->currentText(), QStringLiteral("/media/usb [/dev/sdb1]"));
    // The drive is answered as the current folder on it, not as its mount point or the text shown.
    EXPECT_EQ(list.drive(), "/media/usb/photos");

    // The selected stick goes: its folder is now on the root's drive, and no drive change is raised.
    mount("/dev/sda1 / ext4 rw 0 0\n");
    shown->showPopup();
    shown->hidePopup();
    EXPECT_EQ(items(), std::vector<std::string>{"/ [/dev/sda1]"});
    // The folder no longer lies under any other mount point, so the root's drive is the one that
    // holds it.
    EXPECT_EQ(list.listIndex(), 0);
    EXPECT_EQ(list.drive(), "/media/usb/photos");
    EXPECT_EQ(changes, 0);
}

// Once the user ends the wait for one source (Escape, or closing the window), the others are shown as
// written: no more look-ups are made, each of which would have waited again.
TEST(DriveTableTest, AfterAWaitTheUserEndedNoMoreSourcesAreLookedUp)
{
    TempTree tree;
    tree.folder("share");
    // The first source starts with /dev/ but its ".." leads out into the shared folder, so finding
    // where it ends means asking that folder.
    std::ofstream(tree.path("mounts")) << "/dev/../" << tree.path("share") << "/x /mnt/one ext4 rw 0 0\n"
                                       << "/dev/sdb1 /mnt/two ext4 rw 0 0\n";
    std::vector<std::string> asked;
    const engine::FileSystemCall escaped = [&](const std::string& path, const std::function<int()>& task) {
        asked.push_back(path);
        // Answers ECANCELED for the share, as a wait the user ended does, and runs the task for
        // any other path.
        return path == tree.path("share") ? ECANCELED : task();
    };
    std::vector<std::string> pseudo;
    const fslists::DriveTable drives(fslists::readVolumes(tree.path("mounts"), pseudo, escaped), pseudo, "/");
    // The table has no line for the root, so one is added with "/" as its label. The second source
    // carries no mark, because it was never looked up.
    EXPECT_EQ(shownNames(drives), (std::vector<std::string>{
                                      "/ [/]", "/mnt/one [/dev/../" + tree.path("share") + "/x] (not ready)",
                                      "/mnt/two [/dev/sdb1]"}));
    // The share is the last path asked about, which shows that nothing was looked up after the
    // cancelled wait.
    EXPECT_EQ(asked.back(), tree.path("share"));
}

// A mount whose source led into a share that did not answer kept the window from ever showing, and
// a printed search from ever ending.
TEST(DriveTableTest, AMountWhoseSourceLeadsIntoADeadShareIsNotReadyAndTheOthersAreListed)
{
    if (const std::string why = testing_support::SlowView::whyUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // How long a call may wait for a folder to answer. The time limits below are all multiples of
    // it.
    constexpr std::chrono::milliseconds patience = 500ms;
    TempTree tree;
    tree.folder("share/dead");
    engine::PosixFolderReader reader;
    engine::FolderCalls calls(reader, patience);
    // Declared after the calls, so that it goes first and frees the threads stuck on it.
    const testing_support::SlowView view(tree.path("share"), {.deadFolders = {"dead"}});
    // Starts with /dev/ and steps out again at once, so each source made from it leads into the
    // folder that does not answer.
    const std::string dead = "/dev/.." + view.path("dead");
    std::ofstream(tree.path("mounts")) << "/dev/sda1 / ext4 rw 0 0\n"
                                       << "view " << view.mountPoint() << " fuse.slow_view ro 0 0\n"
                                       << dead << "/x /mnt/one tmpfs rw 0 0\n"
                                       << dead << "/y /mnt/two ext4 rw 0 0\n"
                                       << "/dev/../dev/./null /mnt/null ext4 rw 0 0\n"
                                       << dead << "/z /mnt/three vfat rw 0 0\n"
                                       << "server:/export /mnt/nfs nfs4 rw 0 0\n";
    fslists::DriveTable drives = fslists::DriveTable::fromMountTable(
        tree.path("mounts"), "/", [&calls](const std::string& path, std::function<int()> task) {
            return calls.run(path, std::move(task));
        });
    // Ordered by mount point, so three stands before two. This first reading gives the silent
    // sources without a mark; only rereading marks them.
    const std::vector<std::string> asWritten = {"/ [/dev/sda1]",
                                                "/mnt/nfs [server:/export]",
                                                "/mnt/null [/dev/../dev/./null]",
                                                "/mnt/one [" + dead + "/x]",
                                                "/mnt/three [" + dead + "/z]",
                                                "/mnt/two [" + dead + "/y]",
                                                view.mountPoint() + " [view]"};
    EXPECT_EQ(shownNames(drives), asWritten);

    // One look-up waits for the silent share; the others into it are judged at once.
    auto began = std::chrono::steady_clock::now();
    // True tells that the drives shown have changed, here by the three marks.
    EXPECT_TRUE(drives.rereadMounts());
    // Three waits of 500 ms would take 1500 ms. Staying under 1000 ms shows that the silent folder
    // was waited for only once.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2 * patience);
    std::vector<std::string> notReady = asWritten;
    // These are the places of /mnt/one, /mnt/three and /mnt/two. The source of /mnt/null also has
    // a ".." in it, but it leads back into /dev and stays unmarked.
    for (const std::size_t index : {3, 4, 5}) {
        notReady[index] += " (not ready)";
    }
    EXPECT_EQ(shownNames(drives), notReady);

    // Opening the drive list again does not wait for the share that is still silent.
    began = std::chrono::steady_clock::now();
    // False, because the drives come out just as they did the time before.
    EXPECT_FALSE(drives.rereadMounts());
    EXPECT_LT(std::chrono::steady_clock::now() - began, patience);
    EXPECT_EQ(shownNames(drives), notReady);

    // Only the folder that did not answer is taken as silent: the rest of the share still reads.
    engine::ReadError error;
    EXPECT_NE(calls.read(view.mountPoint(), error), nullptr);
}

} // namespace
