#include "FormTest.h"
#include "QtPrinters.h"
#include "forms/MessageBox.h"
#include "fslists/ReadAheadReader.h"
#include "search/DirectoryPrefix.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

namespace {

using testing_support::FormTest;

class SearchTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        m_tree.file("Work/alpha.txt")
            .file("Work/beta.txt")
            .file("Work/Maps/map.txt")
            .file("Work/Maps/Old/old.txt")
            .file("Work/Notes/note.txt");
    }

    std::vector<std::string> workResults() const
    {
        return {m_tree.path("Work/Notes/note.txt"), m_tree.path("Work/Maps/Old/old.txt"),
                m_tree.path("Work/Maps/map.txt"), m_tree.path("Work/alpha.txt"),
                m_tree.path("Work/beta.txt")};
    }

    // The window is idle: the folder list shows, Stop does not, and the lists agree on one folder.
    void expectIdleOn(const std::string& folder)
    {
        pump();
        EXPECT_FALSE(widget("cmdStop")->isVisible());
        EXPECT_TRUE(widget("dirList")->isVisible());
        EXPECT_EQ(m_form->dirList.path(), folder);
        EXPECT_EQ(m_form->fillist.path(), folder);
        EXPECT_EQ(widget<QLabel>("lblStatus")->text().toStdString(), folder);
    }

    // Fills Work with folders d00 to d<count - 1>, each holding f.txt and the hidden .h.txt.
    void makeWideTree(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string folder = "Work/Wide/d" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            m_tree.file(folder + "/f.txt").file(folder + "/.h.txt");
        }
    }

    std::string count() { return widget<QLabel>("lblCount")->text().toStdString(); }
};

TEST_F(SearchTest, TheWalkListsSubfoldersLastFirstAndEachFoldersFilesAfterItsSubfolders)
{
    start();
    typePattern("*.txt");
    clickSearch();
    EXPECT_EQ(results(), workResults());
    EXPECT_EQ(count(), " 5");
    expectIdleOn(m_tree.path("Work"));
    EXPECT_EQ(m_form->drvList.listIndex(), 0);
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

    typePattern("*.zip");
    m_form->dirList.setPath(m_tree.path("Work"));
    clickSearch();
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(count(), "0");
    expectIdleOn(m_tree.path("Work"));
}

TEST_F(SearchTest, AnEntryHasExactlyOneSlashBetweenFolderAndName)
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
    makeWideTree(30);
    start();
    std::size_t entriesAtStop = 0;
    std::string folderAtStop;
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 10; },
                 [&] {
                     QTest::mouseClick(widget("cmdStop"), Qt::LeftButton);
                     entriesAtStop = results().size();
                     folderAtStop = m_form->dirList.path();
                     // Idle at once, while the walk is still on its way out.
                     EXPECT_FALSE(m_form->cmdStop.visible());
                     EXPECT_TRUE(m_form->dirList.visible());
                 });
    clickSearch();
    ASSERT_GE(entriesAtStop, 10U);
    EXPECT_EQ(results().size(), entriesAtStop);
    EXPECT_EQ(count(), " " + std::to_string(entriesAtStop));
    EXPECT_NE(folderAtStop, m_tree.path("Work"));
    expectIdleOn(folderAtStop);
}

TEST_F(SearchTest, HiddenTickedDuringASearchCountsFromTheNextFolderListed)
{
    makeWideTree(20);
    m_tree.file("Work/Wide/d05/.hid/inner.txt");
    start("Work/Wide");
    typePattern("*.txt");
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 8; },
                 [&] { QTest::mouseClick(widget("chkHidden"), Qt::LeftButton, {}, QPoint(4, 8)); });
    clickSearch();
    ASSERT_EQ(m_form->chkHidden.value(), 1);

    const std::vector<std::string> found = results();
    const std::set<std::string> distinct(found.begin(), found.end());
    EXPECT_EQ(distinct.size(), found.size());
    // Folders run from d19 down to d00; those listed after the tick show their hidden file too.
    const auto firstHidden = std::find_if(
        found.begin(), found.end(), [](const std::string& entry) { return entry.ends_with("/.h.txt"); });
    ASSERT_NE(firstHidden, found.end());
    EXPECT_GE(firstHidden - found.begin(), 8);
    for (int i = 0; i < 20; ++i) {
        const std::string folder =
            m_tree.path("Work/Wide/d" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        const auto visible = std::find(found.begin(), found.end(), folder + "/f.txt");
        ASSERT_NE(visible, found.end()) << folder;
        EXPECT_EQ(distinct.count(folder + "/.h.txt") == 1, visible > firstHidden) << folder;
    }
    // The hidden folder was listed after the tick, so the walk went into it.
    EXPECT_EQ(distinct.count(m_tree.path("Work/Wide/d05/.hid/inner.txt")), 1U);
}

TEST_F(SearchTest, AClickOnAResultDuringASearchShowsItsPath)
{
    makeWideTree(20);
    start();
    std::string shownDuringSearch;
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 3; },
                 [&] {
                     clickRow("lstFoundFiles", 1);
                     duringSearch(
                         [] { return true; },
                         [&] { shownDuringSearch = widget<QLineEdit>("Text1")->text().toStdString(); });
                 });
    clickSearch();
    ASSERT_GE(results().size(), 2U);
    EXPECT_EQ(shownDuringSearch, results()[1]);
    EXPECT_EQ(results().size(), 25U);
}

TEST_F(SearchTest, LinksToFoldersAreNotFollowed)
{
    m_tree.link("..", "Work/Maps/up").link(m_tree.path("Work"), "Work/Notes/loop").link("Maps", "Work/Atlas");
    start();
    typePattern("*.txt");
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
    EXPECT_EQ(m_form->foldersEntered(), depth + 1);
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
    typePattern("*.txt");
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
    EXPECT_FALSE(m_endStatus.has_value());
}

TEST_F(SearchTest, ReadingAheadChangesNoResultAndNoMessage)
{
    makeWideTree(40);
    m_reader.failOn(m_tree.path("Work/Wide/d17"), EACCES);
    fslists::ReadAheadReader readAhead(m_reader, 3, {});
    start("Work", &readAhead);
    clickSearch();
    std::vector<std::string> expected;
    for (int i = 39; i >= 0; --i) {
        if (i != 17) {
            expected.push_back(
                m_tree.path("Work/Wide/d" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "/f.txt"));
        }
    }
    const std::vector<std::string> work = workResults();
    expected.insert(expected.end(), work.begin(), work.end());
    EXPECT_EQ(results(), expected);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"1 folder could not be searched:\n\nPermission denied: " +
                                       m_tree.path("Work/Wide/d17")});
    expectIdleOn(m_tree.path("Work"));
    m_form.reset();
}

TEST_F(SearchTest, AFolderRemovedDuringTheSearchIsSkipped)
{
    makeWideTree(12);
    start("Work/Wide");
    // d00 is walked last, so it is still there to be removed when the first files come in.
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 1; },
                 [&] { std::filesystem::remove_all(m_tree.path("Work/Wide/d00")); });
    clickSearch();
    EXPECT_EQ(results().size(), 11U);
    const std::vector<std::string> shown = forms::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0], "1 folder could not be searched:\n\nNo such file or directory: " +
                            m_tree.path("Work/Wide/d00"));
    expectIdleOn(m_tree.path("Work/Wide"));
}

TEST_F(SearchTest, ManySkippedFoldersAreCountedAndTheFirstFewNamed)
{
    makeWideTree(8);
    for (int i = 0; i < 8; ++i) {
        m_reader.failOn(m_tree.path("Work/Wide/d0" + std::to_string(i)), EACCES);
    }
    start("Work/Wide");
    clickSearch();
    const std::vector<std::string> shown = forms::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_TRUE(shown[0].starts_with(
        "8 folders could not be searched:\n\nPermission denied: " + m_tree.path("Work/Wide/d07") + "\n"));
    EXPECT_TRUE(
        shown[0].ends_with("\nPermission denied: " + m_tree.path("Work/Wide/d03") + "\n... and 3 more."));
}

TEST_F(SearchTest, AFullResultListEndsTheSearchWithOneMessageAndKeepsItsEntries)
{
    start();
    m_form->lstFoundFiles.setCapacity(3);
    clickSearch();
    const std::vector<std::string> all = workResults();
    EXPECT_EQ(results(), std::vector<std::string>(all.begin(), all.begin() + 3));
    EXPECT_EQ(count(), " 3");
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"You've filled the list box. Abandoning search..."});
    pump();
    EXPECT_FALSE(widget("cmdStop")->isVisible());
    EXPECT_TRUE(widget("dirList")->isVisible());
    EXPECT_FALSE(m_endStatus.has_value());
}

TEST_F(SearchTest, ASearchStartedDuringASearchIsIgnored)
{
    start();
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 1; },
                 [&] { widget<QPushButton>("cmdSearch")->click(); });
    clickSearch();
    EXPECT_EQ(results(), workResults());
}

TEST_F(SearchTest, ClosingTheWindowDuringASearchEndsIt)
{
    makeWideTree(30);
    start();
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 5; }, [&] { m_form->close(); });
    clickSearch();
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_LT(results().size(), 35U);
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_FALSE(m_endStatus.has_value());
}

TEST_F(SearchTest, ADriveChangeDuringASearchChangesNoResult)
{
    makeWideTree(10);
    start();
    typePattern("*.txt");
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 2; },
                 [&] {
                     auto* drives = widget<QComboBox>("drvList");
                     drives->setFocus();
                     QTest::keyClick(drives, Qt::Key_Down);
                 });
    clickSearch();
    std::vector<std::string> expected;
    for (int i = 9; i >= 0; --i) {
        expected.push_back(m_tree.path("Work/Wide/d0" + std::to_string(i) + "/f.txt"));
    }
    const std::vector<std::string> work = workResults();
    expected.insert(expected.end(), work.begin(), work.end());
    EXPECT_EQ(results(), expected);
    expectIdleOn(m_tree.path("Work"));
    EXPECT_EQ(widget<QComboBox>("drvList")->currentText(), QStringLiteral("/ [root]"));
}

TEST_F(SearchTest, SearchOpensAHighlightedFolderAndSearchesIt)
{
    Form1& form = start();
    // Row order: the ancestors down to Work, then Maps and Notes.
    form.dirList.setListIndex(0);
    widget<QPushButton>("cmdSearch")->click();
    EXPECT_EQ(results(), (std::vector<std::string>{m_tree.path("Work/Maps/Old/old.txt"),
                                                   m_tree.path("Work/Maps/map.txt")}));
    expectIdleOn(m_tree.path("Work/Maps"));
}

TEST_F(SearchTest, ThePatternBoxSelectsItsWholeTextWhenTabbedInto)
{
    start();
    widget("Text1")->setFocus();
    QTest::keyClick(widget("Text1"), Qt::Key_Tab);
    pump();
    EXPECT_EQ(QApplication::focusWidget(), widget("txtSearchSpec"));
    EXPECT_EQ(widget<QLineEdit>("txtSearchSpec")->selectedText(), QStringLiteral("*.*"));
    QTest::keyClicks(widget("txtSearchSpec"), "*.md");
    EXPECT_EQ(m_form->fillist.pattern(), "*.md");
}

TEST_F(SearchTest, AnEmptyPatternListsEveryFile)
{
    m_tree.file("Work/Makefile");
    start();
    typePattern("");
    EXPECT_EQ(m_form->fillist.pattern(), "");
    clickSearch();
    EXPECT_EQ(results().size(), 6U);
}

TEST_F(SearchTest, HiddenTickedWhileIdleShowsHiddenFoldersAtOnce)
{
    m_tree.folder("Work/.cache");
    start();
    auto* folders = widget<QAbstractItemView>("dirList");
    const int rows = folders->model()->rowCount();
    QTest::mouseClick(widget("chkHidden"), Qt::LeftButton, {}, QPoint(4, 8));
    pump();
    EXPECT_EQ(folders->model()->rowCount(), rows + 1);
    EXPECT_EQ(m_form->dirList.list(0), m_tree.path("Work/.cache"));
}

} // namespace
