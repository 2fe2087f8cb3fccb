/*
 * Checks engine::renameFile, renameFolder and moveToTrash on real files, comparing both the error
 * they return and what then lies on the disk. The helpers turn a folder into a map of names to
 * contents, so that one comparison shows a lost, an added and an altered entry alike. The fixture
 * points XDG_DATA_HOME into the test's own tree, which keeps the home trash of whoever runs the
 * tests out of play. Later tests put the file on a bind mount, a tmpfs or a FUSE view, where the
 * trash belongs at the top of that mount instead. Where the system does not allow such a setup,
 * the test skips itself.
 */
#include "engine/FileChanges.h"
#include "ScopedVariable.h"
#include "SlowView.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedVariable;
using testing_support::TempTree;

// Gives up, for the calling thread while it lives, the capabilities by which root passes over the
// rights of files and folders, so that a test of a folder that may not be written runs as root too.
class WithoutOverridingRights {
public:
    // Clears the three capabilities from the effective set alone and leaves the permitted set as
    // it is, which is what lets the destructor raise them again. When the sets cannot be read,
    // m_lowered stays false and nothing is changed, then or later.
    WithoutOverridingRights()
    {
        if (syscall(SYS_capget, &m_header, m_saved.data()) != 0) {
            return;
        }
        std::array<__user_cap_data_struct, 2> lowered = m_saved;
        // The sets come as two 32-bit words, and these capabilities have the numbers 1, 2 and 3,
        // so their bits all lie in the first word: CAP_DAC_READ_SEARCH, for one, clears 1U << 2,
        // which is 4.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            lowered[0].effective &= ~(1U << static_cast<unsigned>(capability));
        }
        m_lowered = syscall(SYS_capset, &m_header, lowered.data()) == 0;
    }
    ~WithoutOverridingRights()
    {
        // Restores only what was lowered: after a failed capget m_saved holds zeros, and setting
        // those would drop the thread's capabilities altogether.
        if (m_lowered) {
            syscall(SYS_capset, &m_header, m_saved.data());
        }
    }
    // A copy would put the capabilities back when it died, while the first object still counts on
    // their being lowered.
    WithoutOverridingRights(const WithoutOverridingRights&) = delete;
    WithoutOverridingRights& operator=(const WithoutOverridingRights&) = delete;

    // Whether a file may not be made in folder now: the rights bite.
    static bool bites(const std::string& folder)
    {
        // Tries it out rather than reading the mode, since capabilities and the file system have
        // their say too. The folder must hold no file named probe: O_EXCL refuses an existing one,
        // which would count as the rights biting.
        const std::string probe = folder + "/probe";
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return true;
        }
        close(fd);
        // The probe must go, as the tests compare the folder's whole contents afterwards.
        unlink(probe.c_str());
        return false;
    }

private:
    // Version 3 of the header goes with two data structs, hence the arrays of two; the pid 0 means
    // the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> m_saved{};
    bool m_lowered = false;
};

void writeFile(const std::string& path, const std::string& text)
{
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next call looks at it.
    std::ofstream(path, std::ios::binary) << text;
}

std::string contentOf(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so a check against empty content does
    // not by itself prove that the file exists.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The entries of a folder, by name, each with its content (a link's with its target, a folder's "/").
std::map<std::string, std::string> entriesOf(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    // With the error code given, a folder that is not there yields no entries instead of throwing.
    // An empty map therefore means either an empty folder or none, which the tests use for a trash
    // that may never have been made.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string path = entry.path().string();
        // The link test has to come first: is_directory follows links, so a link to a folder would
        // otherwise show as "/" and a renamed link could not be told from a renamed folder.
        entries[entry.path().filename().string()] = entry.is_symlink()
                                                        ? "-> " + fs::read_symlink(path).string()
                                                    : entry.is_directory() ? "/"
                                                                           : contentOf(path);
    }
    return entries;
}

// The Path line of an info file, as written.
std::string pathLineOf(const std::string& infoText)
{
    // The line break before Path= is part of the match, so only a line that starts with it counts.
    // In "[Trash Info]\nPath=near.txt\n" the match is at 12, the value starts at 12 + 6 = 18 and
    // the next line break is at 26, which gives a length of 26 - 12 - 6 = 8. The second search
    // starts at start + 1 so as not to find the same line break again.
    const std::size_t start = infoText.find("\nPath=");
    return start == std::string::npos
               ? ""
               : infoText.substr(start + 6, infoText.find('\n', start + 1) - start - 6);
}

// Each test has a tree of its own with the home trash inside it.
class FileChangesTest : public testing::Test {
protected:
    // Has to stay the first member: the initialisers below call tree.path, and members are
    // destroyed in reverse order, so the tree outlives the variable that points into it.
    TempTree tree;
    // The data folder is only named here, not made. Making it is up to moveToTrash, and some tests
    // check that it does not exist afterwards.
    ScopedVariable dataHome{"XDG_DATA_HOME", tree.path("data")};
    std::string files = tree.path("data/Trash/files");
    std::string info = tree.path("data/Trash/info");
};

TEST_F(FileChangesTest, RenameGivesANewNameOnlyWhenItIsFreeAndABareName)
{
    struct Case {
        std::string from;
        std::string to;
        int error;
        std::map<std::string, std::string> after;
    };
    const std::map<std::string, std::string> untouched = {{"a", "A"}, {"b", "B"}};
    // Names are bytes, so the lone \xE9, which is not valid UTF-8, must go through unchanged. The
    // names with a null byte are built with an explicit length: from the bare literal the string
    // would end at the null, and the row would try the ordinary name "c" or "a".
    const std::vector<Case> cases = {
        {"a", "c", 0, {{"b", "B"}, {"c", "A"}}},
        {"a", "caf\xE9", 0, {{"b", "B"}, {"caf\xE9", "A"}}},
        {"a", "b", EEXIST, untouched},
        {"missing", "c", ENOENT, untouched},
        {"", "c", EINVAL, untouched},
        {".", "c", EINVAL, untouched},
        {"..", "c", EINVAL, untouched},
        {"a", "", EINVAL, untouched},
        {"a", ".", EINVAL, untouched},
        {"a", "..", EINVAL, untouched},
        {"a", "../a", EINVAL, untouched},
        {"a", "sub/c", EINVAL, untouched},
        {"sub/a", "c", EINVAL, untouched},
        {"a", std::string("c\0d", 3), EINVAL, untouched},
        {std::string("a\0x", 3), "c", EINVAL, untouched},
    };
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        // A folder for each row keeps what one row renames from changing the start of the next.
        const std::string folder = "row" + std::to_string(row);
        tree.folder(folder);
        writeFile(tree.path(folder + "/a"), "A");
        writeFile(tree.path(folder + "/b"), "B");
        EXPECT_EQ(engine::renameFile(tree.path(folder), c.from, c.to), c.error) << "row " << row;
        EXPECT_EQ(entriesOf(tree.path(folder)), c.after) << "row " << row;
    }
    EXPECT_EQ(entriesOf(tree.path()).count("c"), 0U) << "nothing was renamed out of its folder";
    // Here the folder itself is missing, which gives the same error as a missing file in a folder
    // that exists.
    EXPECT_EQ(engine::renameFile(tree.path("gone"), "a", "c"), ENOENT);
}

TEST_F(FileChangesTest, RenameTakesNoFolderForAFileButRenamesALinkToOne)
{
    // The fault: a found file that had become a folder was renamed as the folder.
    tree.folder("sub");
    tree.link("sub", "link");
    EXPECT_EQ(engine::renameFile(tree.path(), "sub", "moved"), EISDIR);
    // The link itself is what gets renamed: its target still reads "sub", and the folder it points
    // to stays under its own name.
    EXPECT_EQ(engine::renameFile(tree.path(), "link", "moved"), 0);
    EXPECT_EQ(entriesOf(tree.path()),
              (std::map<std::string, std::string>{{"moved", "-> sub"}, {"sub", "/"}}));
}

TEST_F(FileChangesTest, AFolderIsRenamedWithWhatItHoldsOnlyWhereItIsStillARealFolderAndTheNameIsFree)
{
    struct Case {
        const char* from;
        const char* to;
        int error;
    };
    // Each row starts from the same folder: the folder found, a file, a link to a folder, a free and
    // two taken names.
    const std::vector<Case> cases = {
        {"found", "renamed", 0},      {"found", "taken", EEXIST},   {"found", "empty", EEXIST},
        {"file", "renamed", ENOTDIR}, {"link", "renamed", ENOTDIR}, {"missing", "renamed", ENOENT},
        {"found", "a/b", EINVAL},
    };
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        const std::string folder = "row" + std::to_string(row);
        // The empty folder is there because a plain rename of a folder onto an empty one replaces
        // it without an error; the EEXIST row shows that renameFolder does not let this happen.
        tree.folder(folder + "/found").folder(folder + "/empty").folder(folder + "/elsewhere");
        writeFile(tree.path(folder + "/found/inside"), "in");
        writeFile(tree.path(folder + "/taken"), "taken");
        writeFile(tree.path(folder + "/file"), "file");
        tree.link("elsewhere", folder + "/link");
        const std::map<std::string, std::string> before = entriesOf(tree.path(folder));

        EXPECT_EQ(engine::renameFolder(tree.path(folder), c.from, c.to), c.error) << "row " << row;
        // The expected state comes from the one before: a success moves the entry to its new key,
        // so in row 0 "found" gives way to "renamed" with the same "/", and a failure leaves the
        // map as it was.
        std::map<std::string, std::string> expected = before;
        if (c.error == 0) {
            expected[c.to] = expected[c.from];
            expected.erase(c.from);
        }
        EXPECT_EQ(entriesOf(tree.path(folder)), expected) << "row " << row;
        // The folder's content is looked for under the new name after a success, else under found,
        // also in the rows that try to rename something else.
        const std::string holder = tree.path(folder + "/" + (c.error == 0 ? c.to : "found"));
        EXPECT_EQ(entriesOf(holder), (std::map<std::string, std::string>{{"inside", "in"}})) << "row " << row;
        EXPECT_EQ(contentOf(tree.path(folder + "/taken")), "taken") << "row " << row;
    }
}

TEST_F(FileChangesTest, AFolderGoesToTheTrashWithAllItHoldsAndItsInfoNamesItsPath)
{
    tree.folder("docs/found/deeper");
    writeFile(tree.path("docs/found/a.txt"), "a");
    writeFile(tree.path("docs/found/deeper/b.txt"), "b");
    ASSERT_EQ(engine::moveToTrash(tree.path("docs/found")), 0);

    EXPECT_TRUE(entriesOf(tree.path("docs")).empty());
    EXPECT_EQ(entriesOf(files + "/found"),
              (std::map<std::string, std::string>{{"a.txt", "a"}, {"deeper", "/"}}));
    // entriesOf goes one level down only and shows deeper as "/", so the file inside it needs a
    // check of its own.
    EXPECT_EQ(contentOf(files + "/found/deeper/b.txt"), "b");
    // In the home trash the path is recorded in full, unlike in the trash of another mount, where
    // it starts from the mount's top.
    EXPECT_EQ(pathLineOf(contentOf(info + "/found.trashinfo")), tree.path("docs/found"));
}

TEST_F(FileChangesTest, TrashMovesTheFileWithItsExactBytesAndRecordsWhereItWasAndWhenInLocalTime)
{
    // A zone far from UTC shows a date written in UTC instead of local time.
    const ScopedVariable zone("TZ", "XYZ-14");
    // One name with a byte outside ASCII, a space, a # and a %, each of which the info file must
    // write as an escape (%E9, %20, %23, %25), while the file in the trash keeps the raw bytes.
    const std::string name = "caf\xE9 #1%.txt";
    tree.folder("docs");
    writeFile(tree.path("docs/" + name), "report");

    const auto localNow = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::array<char, 32> text{};
        std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &local);
        return std::string(text.data());
    };
    // The time is taken on both sides of the move, since the second may turn during it; the date
    // recorded may equal either.
    const std::string before = localNow();
    ASSERT_EQ(engine::moveToTrash(tree.path("docs/" + name)), 0);
    const std::string after = localNow();

    EXPECT_TRUE(entriesOf(tree.path("docs")).empty());
    EXPECT_EQ(entriesOf(files), (std::map<std::string, std::string>{{name, "report"}}));
    const std::map<std::string, std::string> infos = entriesOf(info);
    // These two stop the test on failure, because the lines below read the first entry and an
    // empty map has none.
    ASSERT_EQ(infos.size(), 1U);
    ASSERT_EQ(infos.begin()->first, name + ".trashinfo");
    const std::string text = infos.begin()->second;
    // The tree's own path goes in unescaped, which holds as long as the temporary folder's path
    // has no characters that need escaping; its slashes stay as they are.
    const std::string head =
        "[Trash Info]\nPath=" + tree.path("docs") + "/caf%E9%20%231%25.txt\nDeletionDate=";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string date = text.substr(head.size());
    EXPECT_TRUE(date == before + "\n" || date == after + "\n") << date;

    struct stat status {};
    ASSERT_EQ(stat(files.c_str(), &status), 0);
    // The mask leaves only the permission bits of st_mode, which also holds the file type.
    EXPECT_EQ(status.st_mode & 0777U, 0700U) << "the trash is for its user alone";
}

TEST_F(FileChangesTest, WithoutXdgDataHomeTheTrashIsInTheHomeFoldersLocalShare)
{
    const ScopedVariable noDataHome("XDG_DATA_HOME", "");
    const ScopedVariable home("HOME", tree.path("home"));
    tree.folder("home");
    writeFile(tree.path("note"), "n");
    ASSERT_EQ(engine::moveToTrash(tree.path("note")), 0);
    // Only home was made beforehand, so the whole chain from .local down to files is the work of
    // the move.
    EXPECT_EQ(entriesOf(tree.path("home/.local/share/Trash/files")),
              (std::map<std::string, std::string>{{"note", "n"}}));
    EXPECT_EQ(entriesOf(tree.path("home/.local/share/Trash/info")).size(), 1U);
}

TEST_F(FileChangesTest, FilesOfOneNameAreAllKeptInTheTrashEachWithWhereItWas)
{
    tree.folder("data/Trash/files").folder("data/Trash/info").folder("one").folder("two");
    // A file left in the trash without its info file still holds its name.
    writeFile(files + "/notes", "stray");
    writeFile(tree.path("one/notes"), "1");
    writeFile(tree.path("two/notes"), "2");
    // 255 bytes is the longest name Linux file systems commonly take. With the 10 bytes of
    // .trashinfo added it would be 265, so the name in the trash has to be shortened, while the
    // Path line must still give the whole one.
    const std::string longName(255, 'x');
    writeFile(tree.path(longName), "long");

    for (const std::string& path : {tree.path("one/notes"), tree.path("two/notes"), tree.path(longName)}) {
        EXPECT_EQ(engine::moveToTrash(path), 0) << path;
    }

    const std::map<std::string, std::string> trashed = entriesOf(files);
    ASSERT_EQ(trashed.size(), 4U);
    EXPECT_EQ(trashed.at("notes"), "stray");
    const std::map<std::string, std::string> infos = entriesOf(info);
    // One fewer than the files, as the stray has no info file and must not be given one.
    EXPECT_EQ(infos.size(), 3U);
    std::map<std::string, std::string> contentByPath;
    // Pairs each file with its info file by the name it has in the trash, whatever that is, and
    // then compares by original path. The test thus leaves open how the engine names a second file
    // of one name, but not that the two names match.
    for (const auto& [trashedName, content] : trashed) {
        if (trashedName != "notes") {
            const auto found = infos.find(trashedName + ".trashinfo");
            ASSERT_NE(found, infos.end()) << trashedName;
            contentByPath[pathLineOf(found->second)] = content;
        }
    }
    EXPECT_EQ(contentByPath, (std::map<std::string, std::string>{{tree.path("one/notes"), "1"},
                                                                 {tree.path("two/notes"), "2"},
                                                                 {tree.path(longName), "long"}}));
}

TEST_F(FileChangesTest, LinksAreTrashedAsLinksEvenDanglingOnes)
{
    writeFile(tree.path("target.txt"), "target");
    tree.link("target.txt", "link").link("nowhere", "dangling");
    EXPECT_EQ(engine::moveToTrash(tree.path("link")), 0);
    EXPECT_EQ(engine::moveToTrash(tree.path("dangling")), 0);
    EXPECT_EQ(entriesOf(files),
              (std::map<std::string, std::string>{{"dangling", "-> nowhere"}, {"link", "-> target.txt"}}));
    // The target staying where it was shows that the link was not followed.
    EXPECT_EQ(entriesOf(tree.path()).count("target.txt"), 1U);
}

TEST_F(FileChangesTest, PathsThatNameNoFileAreRefusedAndTheTrashIsLeftEmpty)
{
    tree.file("folder/kept");
    tree.link("folder", "linked");
    // Many of the EINVAL rows would lead to the existing file if the system resolved them: a
    // relative path, a doubled slash and a "." or ".." are refused for their form. The ELOOP row
    // reaches a file that exists, but through a folder that is a link.
    const std::vector<std::pair<std::string, int>> cases = {
        {tree.path("missing"), ENOENT},
        {tree.path("folder/missing/kept"), ENOENT},
        {tree.path("linked/kept"), ELOOP},
        {"folder/kept", EINVAL},
        {"/", EINVAL},
        {"", EINVAL},
        {tree.path("folder/"), EINVAL},
        {tree.path("folder//kept"), EINVAL},
        {tree.path("folder/./kept"), EINVAL},
        {tree.path("folder/../folder/kept"), EINVAL},
        {tree.path("folder/kept") + std::string("\0x", 2), EINVAL},
    };
    for (const auto& [path, error] : cases) {
        EXPECT_EQ(engine::moveToTrash(path), error) << path;
    }
    EXPECT_EQ(entriesOf(tree.path("folder")).count("kept"), 1U);
    // Both checks hold whether the trash was never made or was made and left empty.
    EXPECT_TRUE(entriesOf(info).empty());
    EXPECT_TRUE(entriesOf(files).empty());
}

TEST_F(FileChangesTest, AFileInAFolderThatMayNotBeWrittenStaysAndLeavesNoInfoBehind)
{
    tree.folder("locked");
    writeFile(tree.path("locked/kept"), "kept");
    // Without the write right on its folder a file cannot be moved out, whatever the rights of the
    // file itself.
    ASSERT_EQ(chmod(tree.path("locked").c_str(), 0555), 0);
    int error = 0;
    {
        // Lowered for this block only, so that the rights of the folder are put back with the
        // thread's usual capabilities.
        const WithoutOverridingRights asAUser;
        if (!asAUser.bites(tree.path("locked"))) {
            // GTEST_SKIP returns from the test at once, so the folder has to be made writable
            // before it, or its content could not be removed with the tree.
            chmod(tree.path("locked").c_str(), 0755);
            GTEST_SKIP() << "the rights of a folder do not bite here, not even without overriding them";
        }
        error = engine::moveToTrash(tree.path("locked/kept"));
    }
    chmod(tree.path("locked").c_str(), 0755);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(entriesOf(tree.path("locked")), (std::map<std::string, std::string>{{"kept", "kept"}}));
    // A failed move once left the trash's folders behind, made for it and empty.
    EXPECT_FALSE(fs::exists(tree.path("data"))) << "the folders made for the move are taken away";
}

// A file system mounted on a folder of the tree for one test: a bind mount of another folder of it
// (on the file system the home trash is on but a mount of its own, from which no file can be renamed
// into the home trash), or a new one of a type; only root can make one.
class TestMount {
public:
    TestMount(const std::string& source, const std::string& target, const char* type = nullptr)
        : m_target(target)
    {
        // Without a type this is a bind mount and source is a folder; with one, no flags are
        // passed and a new file system is mounted. A failure is only noted, for the test to ask
        // mounted() and skip.
        m_mounted = mount(source.c_str(), target.c_str(), type, type == nullptr ? MS_BIND : 0, nullptr) == 0;
    }
    ~TestMount()
    {
        if (m_mounted) {
            // MNT_DETACH takes the mount out of the tree even while something still uses it, so
            // that a busy mount does not stay behind in a tree about to be removed.
            umount2(m_target.c_str(), MNT_DETACH);
        }
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    bool mounted() const { return m_mounted; }

private:
    std::string m_target;
    bool m_mounted = false;
};

TEST_F(FileChangesTest, AFileOnAnotherMountOfTheHomeFileSystemGoesToThatMountsTrashAtAnyDepth)
{
    tree.folder("shared").folder("bound");
    writeFile(tree.path("shared/near.txt"), "near");
    // Past PATH_MAX, the trash was once looked for by whole path, and none was found.
    const std::string deep = tree.chain("shared", "d123456789", 500, "deep.txt");
    // A local of the test, so it is unmounted before the fixture's tree goes; otherwise removing
    // the tree would reach the shared files through the mount as well.
    const TestMount bound(tree.path("shared"), tree.path("bound"));
    if (!bound.mounted()) {
        GTEST_SKIP() << "a bind mount cannot be made here (not root)";
    }
    // Names the same deep folder through the mount by swapping the start of its path: what follows
    // tree.path("shared") is put after tree.path("bound").
    const std::string deepOnMount = tree.path("bound") + deep.substr(tree.path("shared").size());
    // Makes sure that the path really is too long to be handed to the system whole; with a shorter
    // chain the test would pass without trying that.
    ASSERT_GT(deepOnMount.size(), static_cast<std::size_t>(PATH_MAX));

    // The home trash lies on the same device, which once chose it, and the move failed with EXDEV.
    EXPECT_EQ(engine::moveToTrash(tree.path("bound/near.txt")), 0);
    EXPECT_EQ(engine::moveToTrash(deepOnMount + "/deep.txt"), 0);

    // Read through shared, the folder behind the bind mount, where what was done on the mount
    // shows just the same.
    const std::string trash = tree.path("shared/.Trash-" + std::to_string(getuid()));
    EXPECT_EQ(entriesOf(trash + "/files"),
              (std::map<std::string, std::string>{{"deep.txt", ""}, {"near.txt", "near"}}));
    const std::map<std::string, std::string> infos = entriesOf(trash + "/info");
    ASSERT_EQ(infos.count("deep.txt.trashinfo"), 1U);
    EXPECT_EQ(pathLineOf(infos.at("near.txt.trashinfo")), "near.txt");
    // The prefix taken off includes the slash, as the recorded path is relative to the mount's top
    // and does not start with one.
    EXPECT_EQ(pathLineOf(infos.at("deep.txt.trashinfo")),
              deepOnMount.substr(tree.path("bound/").size()) + "/deep.txt");
    EXPECT_FALSE(fs::exists(tree.path("data"))) << "the home trash was not made";
}

// A volume held in memory has a trash at its top as any other has; GIO refuses one, as it refuses the
// system's own mounts.
TEST_F(FileChangesTest, AFileOnATmpfsGoesToTheTrashAtItsTop)
{
    tree.folder("ram");
    const TestMount ram("tmpfs", tree.path("ram"), "tmpfs");
    if (!ram.mounted()) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here (not root)";
    }
    // Written only once the tmpfs is mounted: a file put there earlier would be hidden beneath it.
    writeFile(tree.path("ram/note"), "n");
    EXPECT_EQ(engine::moveToTrash(tree.path("ram/note")), 0);
    const std::string trash = tree.path("ram/.Trash-" + std::to_string(getuid()));
    EXPECT_EQ(entriesOf(trash + "/files"), (std::map<std::string, std::string>{{"note", "n"}}));
    EXPECT_EQ(pathLineOf(entriesOf(trash + "/info").at("note.trashinfo")), "note");
}

// Renames and moves to the trash on shares through FUSE, each checked on the disk the share serves.
TEST_F(FileChangesTest, OnSharesThatRefuseRenameFlagsFilesAreRenamedAndTrashedAndNeverReplaced)
{
    if (const std::string why = testing_support::SlowView::whyUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    struct Case {
        const char* share;
        testing_support::SlowViewOptions options;
    };
    // Each row takes one more means away from the engine: first none, then the rename flags, then
    // hard links too. The results below must be the same for all three.
    const Case cases[] = {
        {"that takes rename flags", {.writable = true}},
        {"served as by libfuse 2 (sshfs)", {.writable = true, .refuseRenameFlags = true}},
        {"without flags or hard links", {.writable = true, .refuseRenameFlags = true, .hardLinks = false}},
    };
    for (const Case& c : cases) {
        const TempTree served;
        writeFile(served.path() + "/a.txt", "A");
        writeFile(served.path() + "/b.txt", "B");
        writeFile(served.path() + "/c.txt", "C");
        // Declared after served, so the view is gone before the tree it serves is removed.
        const testing_support::SlowView view(served.path(), c.options);

        EXPECT_EQ(engine::renameFile(view.path(), "a.txt", "new.txt"), 0) << c.share;
        EXPECT_EQ(engine::renameFile(view.path(), "b.txt", "new.txt"), EEXIST) << c.share;
        EXPECT_EQ(engine::moveToTrash(view.path("c.txt")), 0) << c.share;
        // Put straight on the served disk under the same name, so that the second move finds c.txt
        // already taken in the trash and has to keep both.
        writeFile(served.path() + "/c.txt", "C again");
        EXPECT_EQ(engine::moveToTrash(view.path("c.txt")), 0) << c.share;

        const std::string trash = served.path() + "/.Trash-" + std::to_string(getuid());
        EXPECT_EQ(entriesOf(served.path()),
                  (std::map<std::string, std::string>{
                      {".Trash-" + std::to_string(getuid()), "/"}, {"b.txt", "B"}, {"new.txt", "A"}}))
            << c.share;
        // Keyed by content, since the name the second c.txt gets in the trash is the engine's
        // choice; both info files must still say c.txt.
        std::map<std::string, std::string> trashed;
        const std::map<std::string, std::string> infos = entriesOf(trash + "/info");
        for (const auto& [name, content] : entriesOf(trash + "/files")) {
            const auto found = infos.find(name + ".trashinfo");
            trashed[content] = found == infos.end() ? "no info" : pathLineOf(found->second);
        }
        EXPECT_EQ(trashed, (std::map<std::string, std::string>{{"C", "c.txt"}, {"C again", "c.txt"}}))
            << c.share;
    }
}

// Trash folders that someone else may have planted at the top of a share, each on a writable FUSE view
// of a tree of its own: a trash is used only where it is a real folder of the user's own (a shared
// .Trash only with the sticky bit), and none is ever reached through a link.
TEST_F(FileChangesTest, OnAShareAPlantedTrashFolderIsNeverUsedNorALinkFollowedIntoOne)
{
    if (const std::string why = testing_support::SlowView::whyUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string uid = std::to_string(getuid());
    const std::string own = ".Trash-" + uid;
    struct Case {
        const char* planted;
        // Plants it in the folder the share serves; false where it cannot be planted here.
        std::function<bool(TempTree&)> plant;
        int error;
        // Where the file is afterwards, relative to the share's top.
        std::string fileAt;
    };
    // 01777 is the sticky bit plus all rights for everyone. It is set with chmod because the mode
    // given there is not cut down by the umask.
    const auto sharedTrash = [](TempTree& served) {
        served.folder(".Trash");
        return chmod(served.path(".Trash").c_str(), 01777) == 0;
    };
    // A shared .Trash that fails the test costs nothing: the move turns to .Trash-UID and
    // succeeds. When .Trash-UID itself is no good there is nothing left to turn to, so the move
    // fails and f.txt stays where it was.
    const std::vector<Case> cases = {
        {"nothing", [](TempTree&) { return true; }, 0, own + "/files/f.txt"},
        {"a .Trash-UID that is a link to a folder",
         [&](TempTree& served) {
             served.link("elsewhere", own);
             return true;
         },
         EXDEV, "f.txt"},
        {"a .Trash-UID of another user",
         [&](TempTree& served) {
             served.folder(own);
             // Giving a folder to another user takes root's rights; without them chown fails and
             // the row is passed over.
             return chown(served.path(own).c_str(), getuid() + 1, getgid()) == 0;
         },
         EXDEV, "f.txt"},
        {"a .Trash-UID whose files folder is a link",
         [&](TempTree& served) {
             // The target is resolved from the folder that holds the link, so the ".." leads to
             // elsewhere at the share's top.
             served.folder(own).link("../elsewhere", own + "/files");
             return true;
         },
         ENOTDIR, "f.txt"},
        {"a sticky .Trash", sharedTrash, 0, ".Trash/" + uid + "/files/f.txt"},
        {"a .Trash without the sticky bit",
         [](TempTree& served) {
             served.folder(".Trash");
             // Without the sticky bit anyone who may write to the folder could rename or remove
             // what others have in it.
             return chmod(served.path(".Trash").c_str(), 0777) == 0;
         },
         0, own + "/files/f.txt"},
        {"a .Trash that is a link to a sticky folder",
         [](TempTree& served) {
             // The folder behind the link has the right mode, so a check that followed the link
             // would accept it; only one that looks at .Trash itself turns it down.
             served.folder("elsewhere/sticky").link("elsewhere/sticky", ".Trash");
             return chmod(served.path("elsewhere/sticky").c_str(), 01777) == 0;
         },
         0, own + "/files/f.txt"},
        {"a sticky .Trash whose UID folder is a link",
         [&](TempTree& served) {
             served.link("../elsewhere", ".Trash/" + uid);
             return sharedTrash(served);
         },
         0, own + "/files/f.txt"},
        {"a sticky .Trash whose UID folder is another user's",
         [&](TempTree& served) {
             served.folder(".Trash/" + uid);
             return sharedTrash(served) &&
                    chown(served.path(".Trash/" + uid).c_str(), getuid() + 1, getgid()) == 0;
         },
         0, own + "/files/f.txt"},
    };
    for (const Case& c : cases) {
        TempTree served;
        served.folder("elsewhere");
        writeFile(served.path("f.txt"), "F");
        if (!c.plant(served)) {
            // A note and not GTEST_SKIP, which would end the test and leave the remaining rows
            // untried.
            std::cout << "[ NOTE     ] not tried (cannot be planted here): " << c.planted << "\n";
            continue;
        }
        const testing_support::SlowView view(served.path(), {.writable = true});
        EXPECT_EQ(engine::moveToTrash(view.path("f.txt")), c.error) << c.planted;
        // Read from the served tree and not through the view, so it shows what really reached the
        // disk.
        EXPECT_EQ(contentOf(served.path(c.fileAt)), "F") << c.planted;
        EXPECT_FALSE(fs::exists(served.path("elsewhere/f.txt")) ||
                     fs::exists(served.path("elsewhere/sticky/f.txt")))
            << c.planted << ": the file went through a link";
    }
}

} // namespace
