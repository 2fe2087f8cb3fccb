#include "DelegatingFolderReader.h"
#include "FailingFolderReader.h"
#include "QtPrinters.h"
#include "SearchRig.h"
#include "SearchTrees.h"
#include "SwappingFolderReader.h"
#include "TempTree.h"
#include "UnansweringFolderReader.h"
#include "WidgetTest.h"
#include "engine/ListingSource.h"
#include "engine/PosixFolderReader.h"
#include "forms/MessageBox.h"
#include "search/DirectoryPrefix.h"
#include "search/WalkStack.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

using testing_support::makeWideTree;
using testing_support::SearchRig;
using testing_support::wideFolder;

// Search, Stop and the walk, on their controls alone, as the search window wires them.
class SearchTest : public testing_support::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        testing_support::makeWorkTree(m_tree);
    }

    // Shows the controls with the lists on relative; they get their folders from source, by default
    // m_source over m_reader. Pseudo file systems are mounted at pseudoMountPoints.
    SearchRig& start(const std::string& relative = "Work", engine::ListingSource* source = nullptr,
                     const std::vector<std::string>& pseudoMountPoints = {})
    {
        m_tree.folder(relative);
        const std::vector<fslists::Volume> volumes = {{"/", "root"}};
        auto rig = std::make_unique<SearchRig>(
            source != nullptr ? *source : m_source,
            fslists::DriveTable(volumes, pseudoMountPoints, m_tree.path(relative)), m_tree.path(relative));
        const forms::ListBox& resultList = rig->lstFoundFiles;
        m_rig = &show(std::move(rig), resultList);
        return *m_rig;
    }

    std::vector<std::string> workResults() const { return testing_support::workResults(m_tree); }

    // The controls are idle: the folder list shows, Stop does not, and the lists agree on one folder.
    void expectIdleOn(const std::string& folder)
    {
        pump();
        EXPECT_FALSE(widget("cmdStop")->isVisible());
        EXPECT_TRUE(widget("dirList")->isVisible());
        EXPECT_EQ(m_rig->dirList.path(), folder);
        EXPECT_EQ(m_rig->fillist.path(), folder);
    }

    std::string count() { return widget<QLabel>("lblCount")->text().toStdString(); }

    testing_support::TempTree m_tree;
    testing_support::FailingFolderReader m_reader;
    engine::ListingSource m_source{m_reader};
    SearchRig* m_rig = nullptr;
};

TEST_F(SearchTest, TheWalkListsSubfoldersLastFirstAndEachFoldersFilesAfterItsSubfolders)
{
    start();
    m_rig->txtSearchSpec.setText("*.txt");
    clickSearch();
    EXPECT_EQ(results(), workResults());
    EXPECT_EQ(count(), " 5");
    expectIdleOn(m_tree.path("Work"));
    EXPECT_EQ(m_rig->drvList.listIndex(), 0);
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
}

TEST_F(SearchTest, ASearchSeesTheFoldersMadeSinceTheListWasOpened)
{
    m_reader.backdateStamps();
    start();
    m_tree.file("Work/Later/late.txt");
    clickSearch();
    std::vector<std::string> expected = workResults();
    expected.insert(expected.begin() + 3, m_tree.path("Work/Later/late.txt"));
    EXPECT_EQ(results(), expected);
}

TEST_F(SearchTest, AFolderWithoutSubfoldersGivesItsOwnFilesAndNoMatchGivesZero)
{
    start("Work/Maps/Old");
    clickSearch();
    EXPECT_EQ(results(), std::vector<std::string>{m_tree.path("Work/Maps/Old/old.txt")});

    m_rig->txtSearchSpec.setText("*.zip");
    m_rig->dirList.setPath(m_tree.path("Work"));
    clickSearch();
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(count(), "0");
    expectIdleOn(m_tree.path("Work"));
}

TEST(DirectoryPrefixTest, AnEntryHasExactlyOneSlashBetweenFolderAndName)
{
    const struct {
        const char* folder;
        const char* entry;
    } cases[] = {
        {"/", "/boot.ini"}, {"/data", "/data/boot.ini"}, {"/data/letters", "/data/letters/boot.ini"}};
    for (const auto& row : cases) {
        std::string entry;
        search::appendDirectoryPrefix(entry, row.folder);
        entry += "boot.ini";
        EXPECT_EQ(entry, row.entry) << row.folder;
    }
}

TEST_F(SearchTest, StopEndsTheWalkAtOnceWhereItWas)
{
    makeWideTree(m_tree, 30);
    start();
    std::size_t entriesAtStop = 0;
    std::string folderAtStop;
    duringSearch([&] { return m_rig->lstFoundFiles.listCount() >= 10; },
                 [&] {
                     QTest::mouseClick(widget("cmdStop"), Qt::LeftButton);
                     entriesAtStop = results().size();
                     folderAtStop = m_rig->dirList.path();
                     // Idle at once, while the walk is still on its way out.
                     EXPECT_FALSE(m_rig->cmdStop.visible());
                     EXPECT_TRUE(m_rig->dirList.visible());
                 });
    clickSearch();
    ASSERT_GE(entriesAtStop, 10U);
    EXPECT_EQ(results().size(), entriesAtStop);
    EXPECT_EQ(count(), " " + std::to_string(entriesAtStop));
    EXPECT_NE(folderAtStop, m_tree.path("Work"));
    expectIdleOn(folderAtStop);
}

TEST_F(SearchTest, StopInAHugeFolderEndsItsListingAtOnce)
{
    const int fileCount = 2 * search::SearchCommands::filesBetweenYields + 10;
    for (int i = 0; i < fileCount; ++i) {
        m_tree.file("Work/Huge/n" + std::to_string(100000 + i));
    }
    start("Work/Huge");
    std::string countAtTheYield;
    duringSearch([&] { return m_rig->lstFoundFiles.listCount() > 0; },
                 [&] {
                     countAtTheYield = m_rig->lblCount.caption();
                     QTest::mouseClick(widget("cmdStop"), Qt::LeftButton);
                 });
    clickSearch();
    // The walk yielded partway through the folder, and Stop added nothing after that yield.
    const std::vector<std::string> found = results();
    ASSERT_EQ(found.size(), static_cast<std::size_t>(search::SearchCommands::filesBetweenYields));
    EXPECT_EQ(countAtTheYield, " " + std::to_string(found.size()));
    EXPECT_EQ(found.front(), m_tree.path("Work/Huge/n100000"));
    EXPECT_EQ(found.back(), m_tree.path("Work/Huge/n" + std::to_string(100000 + found.size() - 1)));
    EXPECT_EQ(count(), " " + std::to_string(found.size()));
    expectIdleOn(m_tree.path("Work/Huge"));
}

TEST_F(SearchTest, StopWhileAHugeFolderIsFilteredEndsTheSearchBeforeItsFilesAndTheFoldersAfterIt)
{
    for (std::uint32_t i = 0; i < 2 * fslists::FileListBox::entriesBetweenYields; ++i) {
        m_tree.file("Work/Big/Huge/n" + std::to_string(100000 + i));
    }
    m_tree.file("Work/Big/Huge/z.none").file("Work/Big/Huge/Sub/s.none").file("Work/Big/Aaa/a.none");
    start("Work/Big");
    m_rig->txtSearchSpec.setText("*.none");
    const std::string huge = m_tree.path("Work/Big/Huge");
    // Back in the huge folder after its subfolder, the walk yields only while it filters the files.
    duringSearch([&] { return m_rig->dirList.path() == huge && m_rig->lstFoundFiles.listCount() == 1; },
                 [&] { QTest::mouseClick(widget("cmdStop"), Qt::LeftButton); });
    clickSearch();
    EXPECT_EQ(results(), std::vector<std::string>{m_tree.path("Work/Big/Huge/Sub/s.none")});
    EXPECT_EQ(count(), " 1");
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    expectIdleOn(huge);

    // Stopped midway, the folder is filtered in full by the next search.
    clickSearch();
    EXPECT_EQ(results(), (std::vector<std::string>{m_tree.path("Work/Big/Huge/Sub/s.none"),
                                                   m_tree.path("Work/Big/Huge/z.none")}));
}

// Reads for real, but holds a read of the chosen folder until let go, or for five seconds at most.
class HeldFolderReader : public testing_support::DelegatingFolderReader {
public:
    explicit HeldFolderReader(std::string heldFolder)
        : m_held(std::move(heldFolder))
    {
    }

    engine::SharedListing read(const std::string& path, engine::ReadError& error) override
    {
        if (path == m_held) {
            std::unique_lock lock(m_mutex);
            m_entered = true;
            m_letGo.wait_for(lock, std::chrono::seconds(5), [&] { return m_released; });
            m_finished = true;
        }
        return DelegatingFolderReader::read(path, error);
    }

    bool entered()
    {
        const std::lock_guard lock(m_mutex);
        return m_entered;
    }
    bool finished()
    {
        const std::lock_guard lock(m_mutex);
        return m_finished;
    }
    void letGo()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_letGo.notify_all();
    }

private:
    const std::string m_held;
    std::mutex m_mutex;
    std::condition_variable m_letGo;
    bool m_entered = false;
    bool m_released = false;
    bool m_finished = false;
};

TEST_F(SearchTest, StopWorksWhileTheWalkWaitsForAFolderBeingReadAhead)
{
    makeWideTree(m_tree, 5);
    // The walk enters d04 first, and waits for a worker stuck reading it.
    HeldFolderReader held(m_tree.path(wideFolder(4)));
    {
        engine::ListingSource readingAhead(held, {2, 0});
        start("Work/Wide", &readingAhead);
        // Stop comes at a yield well after the read began: not the one on entering Wide, so one
        // while the walk waits for d04.
        std::optional<std::chrono::steady_clock::time_point> firstSeen;
        duringSearch(
            [&] {
                if (!held.entered()) {
                    return false;
                }
                const auto now = std::chrono::steady_clock::now();
                firstSeen = firstSeen.value_or(now);
                return now - *firstSeen >= std::chrono::milliseconds(50);
            },
            [&] { QTest::mouseClick(widget("cmdStop"), Qt::LeftButton); });
        clickSearch();
        EXPECT_FALSE(held.finished()) << "the walk waited for the read without yielding";
        EXPECT_TRUE(results().empty());
        expectIdleOn(m_tree.path("Work/Wide"));
        held.letGo();
        destroyWindow();
    }
}

// Reads for real, and notes which thread read which folder, in the order they were read.
class ThreadNotingFolderReader : public testing_support::DelegatingFolderReader {
public:
    engine::SharedListing read(const std::string& path, engine::ReadError& error) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_reads.emplace_back(std::this_thread::get_id(), path);
        }
        return DelegatingFolderReader::read(path, error);
    }

    /** The folders read since the last call, in order, split into those read on this thread and the rest. */
    void takeReads(std::vector<std::string>& here, std::vector<std::string>& elsewhere)
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& [thread, path] : m_reads) {
            (thread == std::this_thread::get_id() ? here : elsewhere).push_back(path);
        }
        m_reads.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::thread::id, std::string>> m_reads;
};

// The workers read ahead in an order or by a rule of their own, so that the walk reached folders no
// worker had read and read them itself, or the workers read folders the walk never entered.
TEST_F(SearchTest, TheWorkersReadTheFoldersInTheOrderTheWalkEntersThemAndTheWindowReadsNone)
{
    m_tree.file("Work/Notes/b/c/deep.txt")
        .folder("Work/Notes/a")
        .file("Work/.hidden/inside/h.txt")
        .file("Work/proc/self.txt")
        .link("../Notes", "Work/Maps/linked");
    ThreadNotingFolderReader noting;
    engine::ListingSource readingAhead(noting, {1, 0});
    start("Work", &readingAhead, {m_tree.path("Work/proc")});
    std::vector<std::string> beforeTheSearch;
    noting.takeReads(beforeTheSearch, beforeTheSearch);
    clickSearch();
    std::vector<std::string> here;
    std::vector<std::string> elsewhere;
    noting.takeReads(here, elsewhere);
    // The start folder is read anew as the walk begins, then every folder below it by the worker.
    EXPECT_EQ(elsewhere, (std::vector<std::string>{m_tree.path("Work"), m_tree.path("Work/Notes"),
                                                   m_tree.path("Work/Notes/b"), m_tree.path("Work/Notes/b/c"),
                                                   m_tree.path("Work/Notes/a"), m_tree.path("Work/Maps"),
                                                   m_tree.path("Work/Maps/Old")}));
    EXPECT_TRUE(here.empty());
    EXPECT_EQ(results().size(), workResults().size() + 1);
    destroyWindow();
}

TEST_F(SearchTest, LinksToFoldersAreNotFollowed)
{
    m_tree.link("..", "Work/Maps/up").link(m_tree.path("Work"), "Work/Notes/loop").link("Maps", "Work/Atlas");
    start();
    m_rig->txtSearchSpec.setText("*.txt");
    clickSearch();
    EXPECT_EQ(results(), workResults());
}

TEST_F(SearchTest, ADeepTreeIsWalkedToTheBottom)
{
    constexpr int depth = 700;
    std::string folder = "Deep";
    for (int level = 0; level < depth; ++level) {
        folder += "/down";
    }
    m_tree.file(folder + "/bottom.txt").file("Deep/top.txt");
    start("Deep");
    clickSearch();
    EXPECT_EQ(results(),
              (std::vector<std::string>{m_tree.path(folder + "/bottom.txt"), m_tree.path("Deep/top.txt")}));
    EXPECT_EQ(m_rig->commands.foldersEntered(), depth + 1);
    expectIdleOn(m_tree.path("Deep"));
}

TEST_F(SearchTest, OddNamesAreFoundByteForByte)
{
    const std::vector<std::string> names = {"with space.txt", "line\nbreak.txt", "-leading.txt",
                                            "ünïcödé.txt", std::string("caf\xe9.txt")};
    for (const std::string& name : names) {
        m_tree.file("Odd/sub dir/" + name);
    }
    start("Odd");
    m_rig->txtSearchSpec.setText("*.txt");
    clickSearch();
    std::vector<std::string> expected;
    for (const std::string& name : {names[2], names[4], names[1], names[0], names[3]}) {
        expected.push_back(m_tree.path("Odd/sub dir/" + name));
    }
    EXPECT_EQ(results(), expected);
}

TEST_F(SearchTest, FoldersThatCannotBeReadAreSkippedAndReportedOnceAtTheEnd)
{
    m_reader.failOn(m_tree.path("Work/Notes"), EACCES);
    m_reader.failOn(m_tree.path("Work/Maps/Old"), EIO);
    start();
    clickSearch();
    EXPECT_EQ(results(),
              (std::vector<std::string>{m_tree.path("Work/Maps/map.txt"), m_tree.path("Work/alpha.txt"),
                                        m_tree.path("Work/beta.txt")}));
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{
                  "2 folders could not be searched:\n\nPermission denied: " + m_tree.path("Work/Notes") +
                  "\nInput/output error: " + m_tree.path("Work/Maps/Old")});
    expectIdleOn(m_tree.path("Work"));
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

// A folder on a share whose server went away held the walk up for ever, and every folder after it.
TEST_F(SearchTest, AFolderThatDoesNotAnswerIsSkippedAndNamedAndEveryOtherIsSearched)
{
    m_tree.file("Work/Notes/deep/deeper.txt");
    testing_support::UnansweringFolderReader unanswering;
    unanswering.stopAnswering(m_tree.path("Work/Maps"));
    unanswering.stopAnswering(m_tree.path("Work/Notes/deep"));
    for (const engine::ReadAheadThreads threads :
         {engine::ReadAheadThreads{2, 0}, engine::ReadAheadThreads{}}) {
        engine::ListingSource source(unanswering, threads);
        source.setPatience(std::chrono::milliseconds(200));
        start("Work", &source);
        clickSearch();
        EXPECT_EQ(results(),
                  (std::vector<std::string>{m_tree.path("Work/Notes/note.txt"), m_tree.path("Work/alpha.txt"),
                                            m_tree.path("Work/beta.txt")}))
            << threads.steady << " workers";
        EXPECT_EQ(forms::MessageBox::takeShown(),
                  std::vector<std::string>{"2 folders could not be searched:\n\nDid not answer: " +
                                           m_tree.path("Work/Notes/deep") +
                                           "\nDid not answer: " + m_tree.path("Work/Maps")});
        expectIdleOn(m_tree.path("Work"));
        destroyWindow();
    }
}

TEST_F(SearchTest, ReadingAheadChangesNoResultAndNoMessage)
{
    makeWideTree(m_tree, 40);
    m_reader.failOn(m_tree.path(wideFolder(17)), EACCES);
    engine::ListingSource readingAhead(m_reader, {3, 0});
    start("Work", &readingAhead);
    clickSearch();
    std::vector<std::string> expected;
    for (int i = 39; i >= 0; --i) {
        if (i != 17) {
            expected.push_back(m_tree.path(wideFolder(i) + "/f.txt"));
        }
    }
    const std::vector<std::string> work = workResults();
    expected.insert(expected.end(), work.begin(), work.end());
    EXPECT_EQ(results(), expected);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"1 folder could not be searched:\n\nPermission denied: " +
                                       m_tree.path(wideFolder(17))});
    expectIdleOn(m_tree.path("Work"));
    destroyWindow();
}

TEST_F(SearchTest, AFolderRemovedDuringTheSearchIsSkipped)
{
    makeWideTree(m_tree, 12);
    start("Work/Wide");
    // d00 is walked last, so it is still there to be removed when the first files come in.
    duringSearch([&] { return m_rig->lstFoundFiles.listCount() >= 1; },
                 [&] { std::filesystem::remove_all(m_tree.path(wideFolder(0))); });
    clickSearch();
    EXPECT_EQ(results().size(), 11U);
    const std::vector<std::string> shown = forms::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0],
              "1 folder could not be searched:\n\nNo such file or directory: " + m_tree.path(wideFolder(0)));
    expectIdleOn(m_tree.path("Work/Wide"));
}

TEST_F(SearchTest, ManySkippedFoldersAreCountedTheFirstFewNamedAndAllOfThemGivenAsTheDetails)
{
    makeWideTree(m_tree, 8);
    for (int i = 0; i < 8; ++i) {
        m_reader.failOn(m_tree.path(wideFolder(i)), EACCES);
    }
    start("Work/Wide");
    clickSearch();
    const std::vector<std::string> shown = forms::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_TRUE(shown[0].starts_with(
        "8 folders could not be searched:\n\nPermission denied: " + m_tree.path(wideFolder(7)) + "\n"));
    EXPECT_TRUE(shown[0].ends_with("\nPermission denied: " + m_tree.path(wideFolder(3)) +
                                   "\n... and 3 more, all named in the details."));
    // The folders past those named could be seen nowhere else.
    std::string all;
    for (int i = 7; i >= 0; --i) {
        all += "Permission denied: " + m_tree.path(wideFolder(i)) + "\n";
    }
    EXPECT_EQ(forms::MessageBox::takeShownDetails(), std::vector<std::string>{all});
}

TEST_F(SearchTest, AFullResultListEndsTheSearchWithOneMessageAndKeepsItsEntries)
{
    start();
    m_rig->lstFoundFiles.setCapacity(3);
    clickSearch();
    const std::vector<std::string> all = workResults();
    EXPECT_EQ(results(), std::vector<std::string>(all.begin(), all.begin() + 3));
    EXPECT_EQ(count(), " 3");
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"You've filled the list box. Abandoning search..."});
    pump();
    EXPECT_FALSE(widget("cmdStop")->isVisible());
    EXPECT_TRUE(widget("dirList")->isVisible());
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

// Running out of memory was told as a full result list.
TEST_F(SearchTest, RunningOutOfMemoryEndsTheSearchSayingSoAndKeepsWhatWasFound)
{
    start();
    m_reader.throwOnFirstReadOf(m_tree.path("Work/Maps"));
    clickSearch();
    const std::vector<std::string> found = results();
    const std::vector<std::string> all = workResults();
    ASSERT_FALSE(found.empty());
    for (const std::string& file : found) {
        EXPECT_NE(std::find(all.begin(), all.end(), file), all.end()) << file;
        EXPECT_FALSE(file.starts_with(m_tree.path("Work/Maps/"))) << file;
    }
    EXPECT_EQ(count(), " " + std::to_string(found.size()));
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Out of memory: the search stopped after " +
                                       std::to_string(found.size()) + " files."});
    pump();
    EXPECT_FALSE(widget("cmdStop")->isVisible());
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

TEST_F(SearchTest, ASearchStartedDuringASearchIsIgnored)
{
    start();
    duringSearch([&] { return m_rig->lstFoundFiles.listCount() >= 1; },
                 [&] { widget<QPushButton>("cmdSearch")->click(); });
    clickSearch();
    EXPECT_EQ(results(), workResults());
}

// Search used to mark the walk as under way before starting it, so a start that failed left every
// later Search ignored and the controls in their searching look.
TEST_F(SearchTest, ASearchThatFailsToStartLeavesTheControlsIdleAndTheNextSearchWorks)
{
    start();
    m_reader.throwOnNextCall();
    clickSearch();
    expectIdleOn(m_tree.path("Work"));
    EXPECT_TRUE(widget("cmdSearch")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), widget("cmdSearch")) << "Stop had the focus as the start failed";
    EXPECT_TRUE(results().empty());
    clickSearch();
    EXPECT_EQ(results(), workResults());
    expectIdleOn(m_tree.path("Work"));
}

TEST_F(SearchTest, SearchOpensAHighlightedFolderAndSearchesIt)
{
    SearchRig& rig = start();
    // Row order: the ancestors down to Work, then Maps and Notes.
    rig.dirList.setListIndex(0);
    widget<QPushButton>("cmdSearch")->click();
    EXPECT_EQ(results(), (std::vector<std::string>{m_tree.path("Work/Maps/Old/old.txt"),
                                                   m_tree.path("Work/Maps/map.txt")}));
    expectIdleOn(m_tree.path("Work/Maps"));
}

// The walk opened folders by their whole path, so a folder swapped for a link between its parent's
// listing and its own read led the search out of its start folder.
class LinkSwapTest : public SearchTest, public testing::WithParamInterface<engine::OpenMethod> {
protected:
    // Every result is a file that lies under the start folder, reached without any link.
    void expectOnlyRealFilesUnder(const std::string& start)
    {
        for (const std::string& result : results()) {
            EXPECT_EQ(result.rfind(start + "/", 0), 0U) << result;
            EXPECT_EQ(result.find("secret"), std::string::npos) << "found through the link: " << result;
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(result))) << result;
        }
    }
};

TEST_P(LinkSwapTest, AFolderSwappedForALinkBeforeTheWalkEntersItIsSkipped)
{
    m_tree.file("Outside/secret.txt").file("Outside/Inner/secret.txt");
    testing_support::SwappingFolderReader swapping(GetParam());
    engine::ListingSource source(swapping);
    start("Work", &source);
    // The walk enters Notes before Maps, which the listing of Work it walks by still calls a folder.
    swapping.swapAfterReading(m_tree.path("Work/Notes"), m_tree.path("Work/Maps"), m_tree.path("Outside"));
    clickSearch();
    swapping.undo();
    expectOnlyRealFilesUnder(m_tree.path("Work"));
    EXPECT_EQ(results(),
              (std::vector<std::string>{m_tree.path("Work/Notes/note.txt"), m_tree.path("Work/alpha.txt"),
                                        m_tree.path("Work/beta.txt")}));
    const std::vector<std::string> shown = forms::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_NE(shown[0].find(m_tree.path("Work/Maps")), std::string::npos) << shown[0];
}

// Its subfolders are opened from the descriptor of the folder that was listed, which was moved aside
// for the link but never left the start folder: what they hold is found, and nothing behind the link.
TEST_P(LinkSwapTest, AnAncestorSwappedForALinkWhileFoldersAreReadAheadLeadsNowhere)
{
    makeWideTree(m_tree, 40);
    for (int i = 0; i < 40; ++i) {
        m_tree.file("Outside/" + wideFolder(i).substr(std::string("Work/Wide/").size()) + "/secret.txt");
    }
    testing_support::SwappingFolderReader swapping(GetParam());
    engine::ListingSource readingAhead(swapping, {3, 0});
    start("Work", &readingAhead);
    // The subfolders of Wide are read ahead once Wide has been read, by then swapped for the link.
    swapping.swapAfterReading(m_tree.path("Work/Wide"), m_tree.path("Work/Wide"), m_tree.path("Outside"));
    clickSearch();
    swapping.undo();
    expectOnlyRealFilesUnder(m_tree.path("Work"));
    std::vector<std::string> expected;
    for (int i = 39; i >= 0; --i) {
        expected.push_back(m_tree.path(wideFolder(i) + "/f.txt"));
    }
    for (const std::string& result : workResults()) {
        expected.push_back(result);
    }
    EXPECT_EQ(results(), expected);
    destroyWindow();
}

INSTANTIATE_TEST_SUITE_P(EitherWayOfOpening, LinkSwapTest,
                         testing::Values(engine::OpenMethod::Openat2IfThere, engine::OpenMethod::StepByStep),
                         [](const testing::TestParamInfo<engine::OpenMethod>& method) {
                             return method.param == engine::OpenMethod::StepByStep ? std::string("StepByStep")
                                                                                   : std::string("Openat2");
                         });

// Past PATH_MAX the walk reported one folder "File name too long" and skipped the rest.
TEST_F(SearchTest, AChainOfAThousandFoldersPastPathMaxIsWalkedToTheBottom)
{
    const std::string bottom = m_tree.chain("Chain", "deeper", 1000, "bottom.txt");
    ASSERT_GT(bottom.size(), 7000U);
    m_tree.file("Chain/top.txt");
    start("Chain");
    clickSearch();
    EXPECT_EQ(results(), (std::vector<std::string>{bottom + "/bottom.txt", m_tree.path("Chain/top.txt")}));
    EXPECT_EQ(m_rig->commands.foldersEntered(), 1001);
    expectIdleOn(m_tree.path("Chain"));
}

// The walk went one call deeper per level on the window thread's own stack, and a chain deeper than
// that stack held ended the program with a segmentation fault and no result.
TEST_F(SearchTest, AChainDeeperThanTheThreadsStackHoldsIsWalkedToTheBottom)
{
    const std::string bottom = m_tree.chain("Chain", "deeper", 1200, "bottom.txt");
    m_tree.file("Chain/top.txt");
    start("Chain");
    // The thread's stack may grow no further than a walk of a few hundred levels would need.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &before), 0);
    rlimit small = before;
    small.rlim_cur = rlim_t{256} << 10;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
    clickSearch();
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &before), 0);
    EXPECT_EQ(results(), (std::vector<std::string>{bottom + "/bottom.txt", m_tree.path("Chain/top.txt")}));
    EXPECT_EQ(m_rig->commands.foldersEntered(), 1201);
    expectIdleOn(m_tree.path("Chain"));
}

// A walk with no room left to go down stops there, names where, and still lists every folder above.
TEST_F(SearchTest, AWalkOutOfRoomStopsGoingDownAndNamesTheFolderItDidNotEnter)
{
    const std::string bottom = m_tree.chain("Chain", "deeper", 1500, "bottom.txt");
    m_tree.file("Chain/top.txt");
    start("Chain");
    const std::size_t reserved = search::WalkStack::reserved();
    search::WalkStack::setReserved(search::WalkStack::keptFree + (std::size_t{256} << 10));
    clickSearch();
    search::WalkStack::setReserved(reserved);
    EXPECT_EQ(results(), std::vector<std::string>{m_tree.path("Chain/top.txt")});
    EXPECT_GT(m_rig->commands.foldersEntered(), 1);
    EXPECT_LT(m_rig->commands.foldersEntered(), 1501);
    const std::vector<std::string> shown = forms::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1U);
    const std::string stoppedAt = bottom.substr(
        0, m_tree.path("Chain").size() +
               std::string("/deeper").size() * static_cast<std::size_t>(m_rig->commands.foldersEntered()));
    EXPECT_EQ(shown[0],
              "1 folder could not be searched:\n\nToo many levels of folders to go down into: " + stoppedAt);
    expectIdleOn(m_tree.path("Chain"));
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

} // namespace
