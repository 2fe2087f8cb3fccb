#include "FailingFolderReader.h"
#include "TempTree.h"
#include "engine/ListingSource.h"
#include "engine/PathSyntax.h"
#include "engine/PosixFolderReader.h"
#include "fslists/FileListBox.h"
#include "fslists/FolderList.h"
#include "fslists/ReadFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::FailingFolderReader;
using testing_support::TempTree;

// The byte 0xE9 followed by a dot is no complete UTF-8 character, so this name checks that lists
// hand back names byte for byte.
const std::string notUtf8 = "caf\xe9.txt";

// Every kind of entry the lists must tell apart, in one folder.
void makeMixedFolder(TempTree& tree)
{
    for (const std::string& name :
         {std::string("b.txt"), std::string("A.txt"), std::string("a.txt"), std::string("Zeta"),
          std::string("_under"), std::string("10.txt"), std::string("9.txt"), std::string(".hidden"),
          std::string("ünï.txt"), notUtf8}) {
        tree.file(name);
    }
    tree.folder("sub").folder("Sub2").folder(".hiddendir").folder("sub/deeper");
    tree.fifo("pipe");
    tree.link("sub", "linkdir");
    tree.link("nowhere", "dangling");
    tree.link("b.txt", "linkfile");
}

std::vector<std::string> listedFiles(fslists::FileListBox& files)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(files.listCount()));
    for (int i = 0; i < files.listCount(); ++i) {
        names.emplace_back(files.list(i));
    }
    return names;
}

std::vector<std::string> listedFolders(const fslists::FolderList& folders)
{
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(folders.listCount()));
    for (int i = 0; i < folders.listCount(); ++i) {
        paths.push_back(folders.list(i));
    }
    return paths;
}

class ListingTest : public testing::Test {
protected:
    ListingTest()
        : m_drives({{"/", "root"}}, {}, "/")
    {
        makeMixedFolder(m_tree);
    }

    TempTree m_tree;
    FailingFolderReader m_reader;
    // Built from m_reader, so it has to stay below it: members are constructed in the order they
    // are declared.
    engine::ListingSource m_source{m_reader};
    fslists::DriveTable m_drives;
};

TEST_F(ListingTest, TheFileListShowsFilesAndLinksToFilesSortedByName)
{
    fslists::FileListBox files(m_source, m_tree.path());
    // Case folds to small letters: "_" (0x5F) comes before "a" (0x61), though it would follow "Z"
    // (0x5A). "A.txt" and "a.txt" are equal when folded, so their bytes decide. The pipe, the link
    // to a folder and ".hidden" are absent, while the link without a target counts as a file.
    EXPECT_EQ(listedFiles(files),
              (std::vector<std::string>{"10.txt", "9.txt", "_under", "A.txt", "a.txt", "b.txt", notUtf8,
                                        "dangling", "linkfile", "Zeta", "ünï.txt"}));
    files.setHidden(true);
    EXPECT_EQ(files.list(0), ".hidden");
}

TEST_F(ListingTest, TheFolderListShowsRealFoldersOnly)
{
    fslists::FolderList folders(m_source, m_drives, m_tree.path());
    EXPECT_EQ(listedFolders(folders), (std::vector<std::string>{m_tree.path("sub"), m_tree.path("Sub2")}));

    // Hidden folders appear from the next listing on.
    folders.setHidden(true);
    // Setting the path it already has would do nothing, so the list goes to another folder and
    // comes back to get a new listing.
    folders.setPath(m_tree.path("sub"));
    folders.setPath(m_tree.path());
    EXPECT_EQ(listedFolders(folders),
              (std::vector<std::string>{m_tree.path(".hiddendir"), m_tree.path("sub"), m_tree.path("Sub2")}));
}

TEST_F(ListingTest, TheFileListFiltersAgainWithoutReadingTheFolderAgain)
{
    fslists::FileListBox files(m_source, m_tree.path());
    files.setPattern("*.TXT");
    // 10, 9, A, a, b, ünï and the name that is not UTF-8 make seven; the links have no extension
    // and ".hidden" is not shown.
    EXPECT_EQ(files.listCount(), 7);
    files.setPattern("?.txt");
    EXPECT_EQ(listedFiles(files), (std::vector<std::string>{"9.txt", "A.txt", "a.txt", "b.txt"}));
    files.setPattern("caf?.txt");
    EXPECT_EQ(listedFiles(files), std::vector<std::string>{notUtf8});
    EXPECT_EQ(m_reader.readsOf(m_tree.path()), 1);

    files.setPath(m_tree.path("sub"));
    EXPECT_EQ(files.listCount(), 0);
    EXPECT_EQ(m_reader.readsOf(m_tree.path("sub")), 1);
}

TEST_F(ListingTest, AHugeFolderIsFilteredInStepsThatMayStopItAndChangesDuringAStepComeAtTheNextRead)
{
    // One entry more than two full steps, so the second pause still has an entry after it and a
    // whole run gives two yields.
    constexpr std::uint32_t fileCount = 2 * fslists::FileListBox::entriesBetweenYields + 1;
    std::vector<std::string> texts;
    std::vector<std::string> notes;
    for (std::uint32_t i = 0; i < fileCount; ++i) {
        // Starting at 100000 keeps the numbers equally long, so the order of creation is also the
        // order by name and the expected lists need no sorting.
        const std::string name = "f" + std::to_string(100000 + i) + (i % 2 == 0 ? ".txt" : ".md");
        m_tree.file("huge/" + name);
        (i % 2 == 0 ? texts : notes).push_back(name);
    }
    fslists::FileListBox files(m_source, m_tree.path("huge"));
    files.setPattern("*.txt");
    int yields = 0;
    bool goOn = true;
    files.setYield([&] {
        ++yields;
        files.setPattern("*.md");
        return goOn;
    });
    const auto names = [](const fslists::FileListBox::Listed& listed) {
        std::vector<std::string> listedNames;
        listedNames.reserve(listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            listedNames.emplace_back(listed.name(i));
        }
        return listedNames;
    };

    // Still the .txt names, although the first yield set "*.md": a run keeps the pattern it began
    // with, and the next read uses the new one.
    EXPECT_EQ(names(files.listedNow()), texts);
    EXPECT_EQ(yields, 2);
    EXPECT_EQ(names(files.listedNow()), notes);
    EXPECT_EQ(yields, 4);

    files.setPattern("*.txt");
    goOn = false;
    try {
        files.listedNow();
        FAIL() << "a filtering told to stop went on";
    } catch (const forms::RuntimeError& error) {
        EXPECT_EQ(error.errorNumber(), forms::ErrorNumber::UserInterrupt);
    }
    // Just one yield more than before, as the run ended at its first pause. The callback had set
    // "*.md" by then, which is why the read below gives the notes.
    EXPECT_EQ(yields, 5);
    // The stopped filtering left nothing half done behind: the next read filters the whole folder.
    goOn = true;
    files.setYield({});
    EXPECT_EQ(names(files.listedNow()), notes);
    EXPECT_EQ(m_reader.readsOf(m_tree.path("huge")), 1);
}

TEST_F(ListingTest, APatternOfManyPartsMatchedOneByOneYieldsAfterFewerEntries)
{
    constexpr int fileCount = 10;
    for (int i = 0; i < fileCount; ++i) {
        m_tree.file("few/f" + std::to_string(i) + ".txt");
    }
    std::string pattern = "*.t?t";
    for (std::uint32_t i = 0; i < fslists::FileListBox::entriesBetweenYields; ++i) {
        // The "?" keeps these parts from being plain extensions or whole names. None of them
        // matches f0.txt to f9.txt, where "x" is followed by "t".
        pattern += ";*x" + std::to_string(i) + "?";
    }
    fslists::FileListBox files(m_source, m_tree.path("few"));
    files.setPattern(pattern);
    int yields = 0;
    files.setYield([&] {
        ++yields;
        return true;
    });
    EXPECT_EQ(files.listCount(), fileCount);
    // With this many parts a single entry is a full step's work, so a yield falls between each two
    // entries: ten entries, nine gaps.
    EXPECT_EQ(yields, fileCount - 1);
}

TEST_F(ListingTest, AnUnreadableFolderRaisesItsErrorNamingThePath)
{
    m_reader.failOn(m_tree.path("sub"), EACCES);
    fslists::FileListBox files(m_source, m_tree.path("sub"));
    try {
        files.listCount();
        FAIL() << "an unreadable folder was listed";
    } catch (const forms::RuntimeError& error) {
        EXPECT_EQ(error.number(), 75);
        EXPECT_EQ(error.description(), "Permission denied: " + m_tree.path("sub"));
    }

    fslists::FolderList folders(m_source, m_drives, m_tree.path());
    folders.setListIndex(0);
    // A failed change of path must leave the list as it was: its folder, both entries and the
    // selection.
    EXPECT_THROW(folders.setPath(m_tree.path("sub")), forms::RuntimeError);
    EXPECT_EQ(folders.path(), m_tree.path());
    EXPECT_EQ(folders.listCount(), 2);
    EXPECT_EQ(folders.listIndex(), 0);
}

// A listing addresses its names with 32-bit offsets; past them an entry silently got another's name.
TEST_F(ListingTest, AFolderWhoseNamesPassWhatAListingAddressesIsUnreadableWithAClearReason)
{
    m_tree.file("few/alpha.txt").file("few/beta.txt");
    const std::string few = m_tree.path("few");
    engine::ReadError error;
    // The reader's argument limits the total bytes of the names: 9 + 8 = 17 just fit, while a
    // limit of 16 fails.
    EXPECT_TRUE(engine::PosixFolderReader(std::string("alpha.txtbeta.txt").size()).read(few, error));
    EXPECT_FALSE(engine::PosixFolderReader(std::string("alpha.txtbeta.txt").size() - 1).read(few, error));
    EXPECT_EQ(error.errnum, EOVERFLOW);
    EXPECT_EQ(fslists::readFailure(error).description(), "Too many names in the folder to list them: " + few);
}

TEST_F(ListingTest, NegativeIndexesNameTheFolderAndItsAncestorsUpToTheRoot)
{
    fslists::FolderList folders(m_source, m_drives, m_tree.path("sub"));
    folders.setListIndex(0);
    EXPECT_TRUE(folders.setPath(m_tree.path("sub/deeper")));
    EXPECT_EQ(folders.listIndex(), -1);
    EXPECT_EQ(folders.list(-1), m_tree.path("sub/deeper"));
    EXPECT_EQ(folders.list(-2), m_tree.path("sub"));
    // Index -1 is the folder itself, so ancestorCount() includes it: for "/a/b" the count is 3 and
    // -3 gives "/".
    EXPECT_EQ(folders.list(-folders.ancestorCount()), "/");
    EXPECT_THROW(folders.list(-folders.ancestorCount() - 1), forms::RuntimeError);
    // The folder is empty, so listCount() is 0 and index 0 is already out of range.
    EXPECT_THROW(folders.list(folders.listCount()), forms::RuntimeError);
}

TEST_F(ListingTest, EveryMoveUpDownOrAcrossShowsTheNewFolderWithItsOwnAncestorsAndSubfolders)
{
    fslists::FolderList folders(m_source, m_drives, m_tree.path());
    const struct {
        std::string to;
        std::string current;
    } moves[] = {
        {m_tree.path("sub/deeper"), m_tree.path("sub/deeper")},
        {"..", m_tree.path("sub")},
        {m_tree.path("Sub2"), m_tree.path("Sub2")},
        {"/", "/"},
        {m_tree.path("sub"), m_tree.path("sub")},
        {m_tree.path(), m_tree.path()},
        {m_tree.path("sub"), m_tree.path("sub")},
        {"deeper", m_tree.path("sub/deeper")},
        {m_tree.path(), m_tree.path()},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.to);
        folders.setPath(move.to);
        EXPECT_EQ(folders.path(), move.current);
        const std::vector<std::string> ancestors = engine::pathAndAncestors(move.current);
        ASSERT_EQ(folders.ancestorCount(), static_cast<int>(ancestors.size()));
        for (int level = 1; level <= folders.ancestorCount(); ++level) {
            EXPECT_EQ(folders.list(-level), ancestors[ancestors.size() - static_cast<std::size_t>(level)]);
        }
        const fslists::FolderList fresh(m_source, m_drives, move.current);
        EXPECT_EQ(listedFolders(folders), listedFolders(fresh));
    }
}

// A walk tells the list how much of the new path it knows to be the current one's: a sibling of the
// same length, a step from a folder reached by a jump, and the room of an earlier path must still
// land the list on the very path asked for, with that folder's own names.
TEST_F(ListingTest, MovesToldWhatTheyShareWithTheCurrentPathLandWhereThePathSays)
{
    m_tree.folder("sub/aa").folder("sub/ab").folder("sub/ab/x").folder("sub/aa/y");
    fslists::FolderList folders(m_source, m_drives, m_tree.path());
    const std::size_t top = m_tree.path().size();
    const std::size_t sub = m_tree.path("sub").size();
    const struct {
        std::string to;
        std::size_t sameStart;
        std::string current;
    } moves[] = {
        {m_tree.path("sub"), top, m_tree.path("sub")},
        {m_tree.path("sub/aa"), sub, m_tree.path("sub/aa")},
        {m_tree.path("sub/ab"), sub + 1, m_tree.path("sub/ab")},
        {m_tree.path("sub"), sub, m_tree.path("sub")},
        {m_tree.path("sub/aa"), sub, m_tree.path("sub/aa")},
        {m_tree.path("sub/ab"), 0, m_tree.path("sub/ab")},
        {m_tree.path("sub/ab/x"), m_tree.path("sub/ab").size(), m_tree.path("sub/ab/x")},
        {m_tree.path("sub/ab"), m_tree.path("sub/ab").size(), m_tree.path("sub/ab")},
        {m_tree.path("sub/aa"), sub + 1, m_tree.path("sub/aa")},
        {m_tree.path("sub/aa/y"), m_tree.path("sub/aa").size(), m_tree.path("sub/aa/y")},
        {m_tree.path(), top, m_tree.path()},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.to);
        folders.setPath(move.to, move.sameStart);
        EXPECT_EQ(folders.path(), move.current);
        EXPECT_EQ(folders.ancestorCount(), static_cast<int>(engine::pathAndAncestors(move.current).size()));
        const fslists::FolderList fresh(m_source, m_drives, move.current);
        EXPECT_EQ(listedFolders(folders), listedFolders(fresh));
    }
}

TEST_F(ListingTest, WritingTheCurrentPathChangesNothingAndReadsNothing)
{
    fslists::FolderList folders(m_source, m_drives, m_tree.path());
    const int reads = m_reader.readsOf(m_tree.path());
    folders.setListIndex(1);
    // The trailing slash is normalized away, so this is the current path; false says that nothing
    // changed, and the selection stays.
    EXPECT_FALSE(folders.setPath(m_tree.path() + "/"));
    EXPECT_EQ(folders.listIndex(), 1);
    EXPECT_EQ(m_reader.readsOf(m_tree.path()), reads);
}

TEST_F(ListingTest, GoingBackToAnUnchangedFolderReadsItNoMore)
{
    // Without this the folders just made would count as changed too recently for a kept listing to
    // be reused, as the next test shows.
    m_reader.backdateStamps();
    fslists::FolderList folders(m_source, m_drives, m_tree.path());
    folders.setPath(m_tree.path("sub/deeper"));
    folders.setPath(m_tree.path("sub"));
    folders.setPath(m_tree.path());
    EXPECT_EQ(m_reader.readsOf(m_tree.path()), 1);
    EXPECT_EQ(m_reader.readsOf(m_tree.path("sub")), 1);

    // A folder made meanwhile changes the parent's stamp, so the parent is read again.
    folders.setPath(m_tree.path("sub"));
    m_tree.folder("new");
    folders.setPath(m_tree.path());
    EXPECT_EQ(m_reader.readsOf(m_tree.path()), 2);
    EXPECT_EQ(folders.list(0), m_tree.path("new"));
}

TEST_F(ListingTest, AFolderThatChangedMomentsBeforeItWasReadIsReadAgain)
{
    // Its stamp could miss a change made in the same tick of the clock as the read.
    fslists::FolderList folders(m_source, m_drives, m_tree.path());
    folders.setPath(m_tree.path("sub"));
    folders.setPath(m_tree.path());
    EXPECT_EQ(m_reader.readsOf(m_tree.path()), 2);
}

TEST_F(ListingTest, TheRootReadsAsASlashAndItsChildrenHaveOneSlash)
{
    fslists::FolderList folders(m_source, m_drives, "/");
    EXPECT_EQ(folders.path(), "/");
    EXPECT_EQ(folders.list(-1), "/");
    // The machine's own root is listed, so its content is not known here; without a child, list(0)
    // would throw.
    ASSERT_GT(folders.listCount(), 0);
    EXPECT_EQ(folders.list(0).rfind('/'), 0U);
}

TEST_F(ListingTest, PseudoFileSystemsAreNotListed)
{
    fslists::DriveTable drives({{"/", "root"}}, {m_tree.path("sub")}, "/");
    fslists::FolderList folders(m_source, drives, m_tree.path());
    EXPECT_EQ(listedFolders(folders), std::vector<std::string>{m_tree.path("Sub2")});
}

TEST_F(ListingTest, AnUnreadableStartFolderFallsBackToItsNearestReadableAncestor)
{
    // Three levels are tried: gone does not exist, deeper is refused, and sub is the first that
    // opens.
    m_reader.failOn(m_tree.path("sub/deeper"), EACCES);
    fslists::FolderList folders(m_source, m_drives, m_tree.path("sub/deeper/gone"),
                                fslists::FolderList::openLater);
    const std::optional<engine::ReadError> failed = folders.openStart();
    // The error is the start folder's own, not that of the ancestor that failed after it.
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->path, m_tree.path("sub/deeper/gone"));
    EXPECT_EQ(failed->errnum, ENOENT);
    EXPECT_EQ(folders.path(), m_tree.path("sub"));
    EXPECT_EQ(m_drives.drive(0).currentDirectory, m_tree.path("sub"));

    fslists::FolderList opened(m_source, m_drives, m_tree.path("sub"), fslists::FolderList::openLater);
    EXPECT_EQ(opened.openStart(), std::nullopt);
}

// The command line leaves a start folder given through a link as written when its real path takes long:
// opened with no link followed, it failed as a loop of links. A real loop still fails as one, a link
// to a file as no folder, and a link to nothing as a missing folder.
TEST_F(ListingTest, AStartFolderGivenAsALinkOpensWhereTheLinkLeads)
{
    m_tree.link(m_tree.path("sub/deeper"), "toDeeper")
        .link("loop2", "loop1")
        .link("loop1", "loop2")
        .link("gone", "toGone");
    struct Case {
        std::string start;
        std::string opened;
        std::optional<engine::ReadError> failed;
    };
    const Case cases[] = {
        {m_tree.path("toDeeper"), m_tree.path("sub/deeper"), std::nullopt},
        {m_tree.path("linkdir"), m_tree.path("sub"), std::nullopt},
        {m_tree.path("loop1"), m_tree.path(), engine::ReadError{m_tree.path("loop1"), ELOOP}},
        {m_tree.path("linkfile"), m_tree.path(), engine::ReadError{m_tree.path("b.txt"), ENOTDIR}},
        {m_tree.path("toGone"), m_tree.path(), engine::ReadError{m_tree.path("toGone"), ENOENT}},
    };
    for (const Case& given : cases) {
        fslists::FolderList folders(m_source, m_drives, given.start, fslists::FolderList::openLater);
        const std::optional<engine::ReadError> failed = folders.openStart();
        EXPECT_EQ(failed.has_value(), given.failed.has_value()) << given.start;
        if (failed && given.failed) {
            EXPECT_EQ(failed->path, given.failed->path) << given.start;
            EXPECT_EQ(failed->errnum, given.failed->errnum) << given.start;
        }
        EXPECT_EQ(folders.path(), given.opened) << given.start;
    }
}

} // namespace
