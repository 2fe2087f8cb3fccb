#include "search/Walk.h"
#include "FailingFolderReader.h"
#include "SearchTrees.h"
#include "TempTree.h"
#include "engine/ListingSource.h"
#include "fslists/DriveTable.h"
#include "fslists/FileListBox.h"
#include "fslists/FolderList.h"
#include "search/UnseenFolders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A runner that keeps what the walk told it, one line each, and whose settings and answers a test sets.
class RecordingRunner final : public search::WalkRunner {
public:
    search::WalkSettings settingsNow{"*.*", false};
    // Runs on entering each folder, before the walk's yield there.
    std::function<void(std::string_view folder)> onEnter;
    bool going = true;
    std::vector<std::string> told;

private:
    search::WalkSettings settings() override { return settingsNow; }
    void walkBegun() override { told.emplace_back("begun"); }
    void folderEntered(std::string_view folder) override
    {
        if (onEnter) {
            onEnter(folder);
        }
    }
    bool yield() override { return going; }
    bool goOn() const override { return going; }
    void fileFound(std::string_view path) override { told.emplace_back(path); }
    void foundSoFar(std::uint64_t /*found*/) override {}
    void folderSkipped(const forms::RuntimeError& error) override
    {
        told.push_back("skipped " + error.description());
    }
    void waitingFor(const std::string& /*folder*/) override {}
    void waitOver() override {}
    void walkFailed(const forms::RuntimeError& error, std::uint64_t /*found*/) override
    {
        told.push_back("failed " + error.description());
    }
};

// The walk with no window: a folder list and a file list no one sees, over the tree's real folders.
class WalkTest : public testing::Test {
protected:
    void SetUp() override { testing_support::makeWorkTree(m_tree); }

    // Walks relative with m_runner and returns what the runner was told.
    std::vector<std::string> walk(const std::string& relative = "Work")
    {
        const std::vector<fslists::Volume> volumes = {{"/", "root"}};
        fslists::DriveTable drives(volumes, {}, m_tree.path(relative));
        fslists::FolderList folders(m_source, drives, m_tree.path(relative));
        fslists::FileListBox files(m_source, folders.path());
        search::UnseenFolders walked(folders, files);
        search::Walk walk(walked, files, m_runner);
        walk.run();
        EXPECT_FALSE(walk.running());
        m_foldersEntered = walk.foldersEntered();
        return m_runner.told;
    }

    testing_support::TempTree m_tree;
    testing_support::FailingFolderReader m_reader;
    // With workers, so that what the walk skips is seen not to be read ahead either.
    engine::ListingSource m_source{m_reader, {2, 0}};
    RecordingRunner m_runner;
    std::int64_t m_foldersEntered = 0;
};

TEST_F(WalkTest, WalksInTheWindowsOrderAndTellsItsRunnerEachFileFound)
{
    std::vector<std::string> expected = {"begun"};
    for (const std::string& path : testing_support::workResults(m_tree)) {
        expected.push_back(path);
    }
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(m_foldersEntered, 4);
}

// The walk asks for its settings at each folder: a pattern or Hidden changed during a walk counts from the
// next folder listed on, as an edit in the window does.
TEST_F(WalkTest, AChangeOfTheSettingsDuringTheWalkCountsFromTheNextFolder)
{
    m_tree.file("Work/Maps/.hidden.txt")
        .file("Work/Maps/Old/plan.md")
        .file("Work/Notes/.secret.txt")
        .file("Work/Notes/note.md")
        .file("Work/gamma.md");
    m_runner.settingsNow = {"*.txt", false};
    m_runner.onEnter = [this](std::string_view folder) {
        if (folder == m_tree.path("Work/Maps")) {
            m_runner.settingsNow = {"*.txt;*.md", true};
        }
    };
    EXPECT_EQ(walk(), (std::vector<std::string>{
                          "begun", m_tree.path("Work/Notes/note.txt"), m_tree.path("Work/Maps/Old/old.txt"),
                          m_tree.path("Work/Maps/Old/plan.md"), m_tree.path("Work/Maps/.hidden.txt"),
                          m_tree.path("Work/Maps/map.txt"), m_tree.path("Work/alpha.txt"),
                          m_tree.path("Work/beta.txt"), m_tree.path("Work/gamma.md")}));
}

TEST_F(WalkTest, AFolderThatCannotBeReadIsToldAsSkippedAndTheWalkGoesOn)
{
    m_reader.failOn(m_tree.path("Work/Maps"), EACCES);
    EXPECT_EQ(walk(),
              (std::vector<std::string>{"begun", m_tree.path("Work/Notes/note.txt"),
                                        "skipped Permission denied: " + m_tree.path("Work/Maps"),
                                        m_tree.path("Work/alpha.txt"), m_tree.path("Work/beta.txt")}));
}

TEST_F(WalkTest, ARunnerThatSaysStopEndsTheWalkAtItsNextYield)
{
    m_runner.onEnter = [this](std::string_view folder) {
        if (folder == m_tree.path("Work/Maps")) {
            m_runner.going = false;
        }
    };
    EXPECT_EQ(walk(), (std::vector<std::string>{"begun", m_tree.path("Work/Notes/note.txt")}));
    EXPECT_EQ(m_foldersEntered, 3);
}

// Folders the pattern finds are listed as their paths with a "/", just before the files of the folder
// that holds them; folders it skips are neither entered nor read, nor told as skipped. Hidden folders are
// found and skipped only with Hidden, and a link to a folder is never a folder.
TEST_F(WalkTest, APatternFindsAndSkipsFoldersAndASkippedFolderIsNeverRead)
{
    m_tree.file("Work/Maps/node_modules/lib/x.txt")
        .file("Work/node_modules/y.txt")
        .file("Work/Notes/Build/z.txt")
        .file("Work/.build/h.txt")
        .link(m_tree.path("Work/Notes/Build"), "Work/build");
    struct Case {
        search::WalkSettings settings;
        std::vector<std::string> found;
    };
    const auto at = [this](const char* relative) {
        return m_tree.path(relative);
    };
    const Case cases[] = {
        {{"*.txt;!node_modules/", false},
         {at("Work/Notes/Build/z.txt"), at("Work/Notes/note.txt"), at("Work/Maps/Old/old.txt"),
          at("Work/Maps/map.txt"), at("Work/alpha.txt"), at("Work/beta.txt")}},
        {{"build/", false}, {at("Work/Notes/Build/")}},
        {{"*build/", true}, {at("Work/Notes/Build/"), at("Work/.build/")}},
        {{"Maps/**/*.txt;/Notes/;!/Maps/node_modules/", false},
         {at("Work/Maps/Old/old.txt"), at("Work/Maps/map.txt"), at("Work/Notes/")}},
        {{"!node_modules/;*.txt;node_modules/;Old/", false},
         {at("Work/Notes/Build/z.txt"), at("Work/Notes/note.txt"), at("Work/Maps/Old/old.txt"),
          at("Work/Maps/Old/"), at("Work/Maps/map.txt"), at("Work/alpha.txt"), at("Work/beta.txt")}},
    };
    for (const Case& given : cases) {
        m_runner.told.clear();
        m_runner.settingsNow = given.settings;
        std::vector<std::string> expected = {"begun"};
        expected.insert(expected.end(), given.found.begin(), given.found.end());
        EXPECT_EQ(walk(), expected) << given.settings.pattern << " hidden " << given.settings.hidden;
        if (&given == &cases[0]) {
            for (const char* skipped :
                 {"Work/node_modules", "Work/Maps/node_modules", "Work/Maps/node_modules/lib"}) {
                EXPECT_EQ(m_reader.readsOf(m_tree.path(skipped)), 0) << skipped;
            }
        }
    }
}

// A skip typed during a search counts from the next folder on, as every edit of the pattern does; one
// taken out again lets the walk into folders the workers were told to leave unread.
TEST_F(WalkTest, ASkipAddedOrTakenOutDuringTheWalkCountsFromTheNextFolder)
{
    m_tree.file("Work/Maps/Old/Older/oldest.txt");
    const std::vector<std::string> outsideOld = {m_tree.path("Work/Notes/note.txt"),
                                                 m_tree.path("Work/Maps/map.txt"),
                                                 m_tree.path("Work/alpha.txt"), m_tree.path("Work/beta.txt")};
    std::vector<std::string> withOld = outsideOld;
    withOld.insert(withOld.begin() + 1,
                   {m_tree.path("Work/Maps/Old/Older/oldest.txt"), m_tree.path("Work/Maps/Old/old.txt")});
    for (const bool added : {true, false}) {
        m_runner.told.clear();
        m_runner.settingsNow = {added ? "*.txt" : "*.txt;!old/", false};
        m_runner.onEnter = [this, added](std::string_view folder) {
            if (folder == m_tree.path("Work/Maps")) {
                m_runner.settingsNow = {added ? "*.txt;!old/" : "*.txt", false};
            }
        };
        std::vector<std::string> expected = {"begun"};
        const std::vector<std::string>& found = added ? outsideOld : withOld;
        expected.insert(expected.end(), found.begin(), found.end());
        EXPECT_EQ(walk(), expected) << "skip added: " << added;
    }
}

// A folder's standing against the path parts was worked out under the pattern as it was: edited below the
// start, the pattern must take the folders above as the new pattern sees them.
TEST_F(WalkTest, APathPartTypedDuringTheWalkMatchesByTheWholePathBelowTheStart)
{
    m_runner.settingsNow = {"*.txt", false};
    m_runner.onEnter = [this](std::string_view folder) {
        if (folder == m_tree.path("Work/Maps")) {
            m_runner.settingsNow = {"maps/*.txt", false};
        }
    };
    EXPECT_EQ(walk(), (std::vector<std::string>{"begun", m_tree.path("Work/Notes/note.txt"),
                                                m_tree.path("Work/Maps/map.txt")}));
}

} // namespace
