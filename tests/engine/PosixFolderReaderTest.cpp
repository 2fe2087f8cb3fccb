#include "engine/PosixFolderReader.h"
#include "TempTree.h"
#include "engine/NameOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::TempTree;

TEST(PosixFolderReaderTest, AHugeFolderListsEveryEntryWithItsNameAndKindInNameOrder)
{
    // Past a few thousand entries a listing's names are laid out anew in the entries' order.
    TempTree tree;
    tree.folder("huge");
    std::vector<std::pair<std::string, engine::EntryKind>> expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string name = (i % 2 == 0 ? "File " : "f") + std::to_string(i * 7919 % 5000) +
                                 std::string(static_cast<std::size_t>(i % 13), 'x') + ".c";
        tree.file("huge/" + name);
        expected.emplace_back(name, engine::EntryKind::File);
    }
    for (const std::string name : {"sub", "Sub2", "\xc3\xa9t\xc3\xa9"}) {
        tree.folder("huge/" + name);
        expected.emplace_back(name, engine::EntryKind::Folder);
    }
    std::sort(expected.begin(), expected.end(),
              [](const auto& left, const auto& right) { return engine::nameLess(left.first, right.first); });

    engine::ReadError error;
    const engine::SharedListing listing = engine::PosixFolderReader().read(tree.path("huge"), error);
    ASSERT_TRUE(listing) << error.errnum;
    std::vector<std::pair<std::string, engine::EntryKind>> listed;
    for (const engine::FolderEntry& entry : listing->entries) {
        listed.emplace_back(listing->nameOf(entry), entry.kind);
    }
    EXPECT_EQ(listed, expected);
}

TEST(PosixFolderReaderTest, ALinkIsListedAsAFileUnlessWhatItLeadsToAtLastIsAFolder)
{
    TempTree tree;
    tree.file("in/sub/file.txt").folder("other/deeper");
    struct Case {
        const char* name;
        std::string target;
        engine::EntryKind kind;
    };
    const Case cases[] = {
        {"relativeFolder", "sub", engine::EntryKind::Other},
        {"relativeFile", "sub/file.txt", engine::EntryKind::File},
        {"upAndDown", "../other/deeper", engine::EntryKind::Other},
        {"absoluteFolder", tree.path("other"), engine::EntryKind::Other},
        {"absoluteFile", tree.path("in/sub/file.txt"), engine::EntryKind::File},
        {"throughAnAbsoluteLink", tree.path("in/absoluteFolder/deeper"), engine::EntryKind::Other},
        {"toALinkToAFolder", "upAndDown", engine::EntryKind::Other},
        {"dangling", "nowhere", engine::EntryKind::File},
        {"throughAFile", "sub/file.txt/x", engine::EntryKind::File},
        {"loop", "loop", engine::EntryKind::File},
        {"root", "/", engine::EntryKind::Other},
        // On another mount than the tree's.
        {"otherMount", "/proc/self", engine::EntryKind::Other},
        {"otherMountFile", "/proc/self/status", engine::EntryKind::File},
    };
    for (const Case& link : cases) {
        tree.link(link.target, std::string("in/") + link.name);
    }
    engine::ReadError error;
    const engine::SharedListing listing = engine::PosixFolderReader().read(tree.path("in"), error);
    ASSERT_TRUE(listing) << error.errnum;
    for (const Case& link : cases) {
        const auto entry =
            std::find_if(listing->entries.begin(), listing->entries.end(),
                         [&](const engine::FolderEntry& each) { return listing->nameOf(each) == link.name; });
        ASSERT_NE(entry, listing->entries.end()) << link.name;
        EXPECT_EQ(entry->kind, link.kind) << link.name;
    }
}

// Pseudo file systems were kept out by their mount points' paths alone, which a link could get round.
TEST(PosixFolderReaderTest, APathWithAZeroByteIsRefusedRatherThanReadAsThePathBeforeIt)
{
    // Such a path listed the folder named by its part before the zero byte.
    TempTree tree;
    tree.file("sub/inside.txt");
    engine::PosixFolderReader reader;
    const auto refused = [&] {
        for (const std::string& path :
             {tree.path("sub") + std::string("\0evil", 5), tree.path() + std::string("/sub\0", 5)}) {
            engine::ReadError error;
            EXPECT_EQ(reader.read(path, error), nullptr);
            EXPECT_EQ(error.errnum, EINVAL);
            EXPECT_FALSE(reader.stamp(path).has_value());
        }
    };
    refused();
    // Also where the folder above is kept open, as on a worker reading ahead, and opened from there.
    const engine::KeepingDescriptors keeping;
    engine::ReadError error;
    ASSERT_TRUE(reader.read(tree.path(), error));
    ASSERT_TRUE(reader.read(tree.path("sub"), error));
    refused();
}

TEST(PosixFolderReaderTest, AFolderOnAPseudoFileSystemListsNothingWhereverItIsMet)
{
    engine::PosixFolderReader reader;
    for (const char* folder : {"/proc", "/proc/sys", "/sys/kernel"}) {
        engine::ReadError error;
        const engine::SharedListing listing = reader.read(folder, error);
        if (listing == nullptr && error.errnum == ENOENT) {
            continue; // not mounted here
        }
        ASSERT_TRUE(listing) << folder << ": " << error.errnum;
        EXPECT_TRUE(listing->entries.empty()) << folder;
    }
    engine::ReadError error;
    TempTree tree;
    tree.file("real/file.txt");
    EXPECT_FALSE(reader.read(tree.path("real"), error)->entries.empty()) << "a real folder still lists";
}

} // namespace

std::size_t openDescriptors()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// Subfolders are opened from the descriptor of their parent, kept from its read as on a worker that
// reads ahead of a walk: those kept are few and let go of at the end, and one kept for a folder that
// was replaced since does not stand in for what its path names.
TEST(PosixFolderReaderTest, SubfoldersOpenedFromTheirParentsFollowWhatThePathNamesWithFewDescriptors)
{
    const engine::KeepingDescriptors keeping;
    TempTree tree;
    for (int i = 0; i < 400; ++i) {
        tree.folder("many/f" + std::to_string(i) + "/sub");
    }
    tree.file("replaced/sub/old.txt");
    engine::PosixFolderReader reader;
    engine::ReadError error;
    const std::size_t before = openDescriptors();
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(reader.read(tree.path("many/f" + std::to_string(i)), error));
        ASSERT_TRUE(reader.read(tree.path("many/f" + std::to_string(i) + "/sub"), error));
    }
    EXPECT_LE(openDescriptors(), before + 200);

    ASSERT_TRUE(reader.read(tree.path("replaced"), error));
    std::filesystem::remove_all(tree.path("replaced"));
    tree.file("replaced/sub/new.txt");
    const engine::SharedListing listing = reader.read(tree.path("replaced/sub"), error);
    ASSERT_TRUE(listing) << error.errnum;
    ASSERT_EQ(listing->entries.size(), 1U);
    EXPECT_EQ(listing->nameOf(listing->entries[0]), "new.txt");

    reader.letGoOfKept();
    EXPECT_EQ(openDescriptors(), before);
}
