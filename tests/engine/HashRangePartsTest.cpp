#include "engine/HashRangeParts.h"
#include "TempTree.h"
#include "engine/PosixFolderReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using testing_support::TempTree;

// A folder's entries as the lists get them: names and kinds, in order.
std::vector<std::pair<std::string, engine::EntryKind>> entriesOf(const engine::SharedListing& listing)
{
    std::vector<std::pair<std::string, engine::EntryKind>> entries;
    for (const engine::FolderEntry& entry : listing->entries) {
        entries.emplace_back(listing->nameOf(entry), entry.kind);
    }
    return entries;
}

// How many parts a reader taking bytesPerPart for each would read the folder in.
std::size_t partsFor(const std::string& folder, std::size_t bytesPerPart)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    fstat(fd, &status);
    const std::size_t parts = engine::hashRangePartsFor(fd, status, bytesPerPart);
    close(fd);
    return parts;
}

// Whether a folder can be read in parts here: it is an indexed ext4 folder and there is more than
// one processor to read it on.
bool readsInParts(const std::string& folder)
{
    return partsFor(folder, 1) >= 2;
}

constexpr const char* whyNotInParts = "the temporary folder is not on ext4, or one processor only";

// The folder read in parts of one byte each, as many as may be, and read whole.
void expectTheSameListingInPartsAsWhole(const std::string& folder)
{
    const std::string name = std::filesystem::path(folder).filename().string();
    engine::ReadError error;
    const engine::SharedListing whole =
        engine::PosixFolderReader(engine::PosixFolderReader::mostNameBytesAddressable,
                                  engine::OpenMethod::Openat2IfThere, 0)
            .read(folder, error);
    ASSERT_TRUE(whole) << name;
    const engine::SharedListing inParts =
        engine::PosixFolderReader(engine::PosixFolderReader::mostNameBytesAddressable,
                                  engine::OpenMethod::Openat2IfThere, 1)
            .read(folder, error);
    ASSERT_TRUE(inParts) << name;
    EXPECT_EQ(entriesOf(inParts), entriesOf(whole)) << name;
}

TEST(HashRangePartsTest, ALargeIndexedFolderReadInPartsListsEveryEntryOnceAsReadWhole)
{
    TempTree tree;
    tree.folder("large");
    for (int i = 0; i < 3000; ++i) {
        tree.file("large/file " + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".c"));
    }
    tree.folder("large/sub").link("file 1.c", "large/link").fifo("large/pipe");
    if (!readsInParts(tree.path("large"))) {
        GTEST_SKIP() << whyNotInParts;
    }
    expectTheSameListingInPartsAsWhole(tree.path("large"));
}

TEST(HashRangePartsTest, AnIndexedFolderWithFewEntriesLeftListsEachOnceThoughMostPartsAreEmpty)
{
    // A folder stays indexed when its entries go: most ranges of hashes then hold none, and a
    // part that starts in an empty range reads the first entry of the next one.
    TempTree tree;
    tree.folder("emptied");
    for (int i = 0; i < 400; ++i) {
        tree.file("emptied/" + std::string(100, 'n') + std::to_string(i));
    }
    for (int i = 2; i < 400; ++i) {
        std::filesystem::remove(tree.path("emptied/" + std::string(100, 'n') + std::to_string(i)));
    }
    if (!readsInParts(tree.path("emptied"))) {
        GTEST_SKIP() << whyNotInParts;
    }
    expectTheSameListingInPartsAsWhole(tree.path("emptied"));
}

} // namespace
