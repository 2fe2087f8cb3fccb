/*
 * Acts on the window from inside a running search and checks the results, the focus and the
 * controls afterwards. Each test builds a tree large enough for the search to be caught midway,
 * then gives duringSearch a condition and an action before the search starts. clickSearch, or
 * Return on a control, runs the whole search before it returns, and the action runs within it once
 * enough entries are listed. What an action sees is kept in locals captured by reference and
 * compared after the search.
 */
#include "FormTest.h"
#include "QtPrinters.h"
#include "SearchTrees.h"
#include "forms/MessageBox.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using testing_support::makeWideTree;
using testing_support::wideFolder;

// What the user does in the window while a search runs changes no result.
class WhileSearchingTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // Gives Work the five files that make up the rest of the totals of 25 and 35 below, beside
        // the wide folders' one each.
        testing_support::makeWorkTree(m_tree);
    }

    std::vector<std::string> workResults() const { return testing_support::workResults(m_tree); }
};

TEST_F(WhileSearchingTest, HiddenTickedDuringASearchCountsFromTheNextFolderListed)
{
    makeWideTree(m_tree, 20);
    // Found only if the hidden folder itself is walked, and d05 comes late enough to be listed
    // after the tick.
    m_tree.file(wideFolder(5) + "/.hid/inner.txt");
    start("Work/Wide");
    typePattern("*.txt");
    // Eight entries are the f.txt files of d19 to d12, one from each, so the tick comes with
    // twelve folders at most still to be listed.
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 8; },
                 [&] { QTest::mouseClick(widget("chkHidden"), Qt::LeftButton, {}, QPoint(4, 8)); });
    clickSearch();
    ASSERT_EQ(m_form->chkHidden.value(), 1);

    const std::vector<std::string> found = results();
    // The set is smaller than the list if an entry was listed twice, as it would be if the tick
    // made the walk begin again.
    const std::set<std::string> distinct(found.begin(), found.end());
    EXPECT_EQ(distinct.size(), found.size());
    // Folders run from d19 down to d00; those listed after the tick show their hidden file too.
    const auto firstHidden = std::find_if(
        found.begin(), found.end(), [](const std::string& entry) { return entry.ends_with("/.h.txt"); });
    ASSERT_NE(firstHidden, found.end());
    EXPECT_GE(firstHidden - found.begin(), 8);
    for (int i = 0; i < 20; ++i) {
        const std::string folder = m_tree.path(wideFolder(i));
        const auto visible = std::find(found.begin(), found.end(), folder + "/f.txt");
        ASSERT_NE(visible, found.end()) << folder;
        // Holds both ways: a folder whose f.txt comes after the first .h.txt has its hidden file
        // in the list, an earlier one has not. This fits the first such folder as well, because
        // .h.txt is listed ahead of f.txt within a folder.
        EXPECT_EQ(distinct.count(folder + "/.h.txt") == 1, visible > firstHidden) << folder;
    }
    // The hidden folder was listed after the tick, so the walk went into it.
    EXPECT_EQ(distinct.count(m_tree.path(wideFolder(5) + "/.hid/inner.txt")), 1U);
}

TEST_F(WhileSearchingTest, APatternTypedWhileAHugeFolderIsListedCountsFromTheNextFolderListed)
{
    // Ten files more than one stretch between yields, so the pattern is typed while the folder
    // still has files to list.
    const int fileCount = search::SearchCommands::filesBetweenYields + 10;
    for (int i = 0; i < fileCount; ++i) {
        // Counting from 100000 gives all names six digits, so their order by name is that of the
        // numbers and the last file is known below.
        m_tree.file("Work/Top/Huge/n" + std::to_string(100000 + i) + ".txt");
    }
    // Belongs to the parent, which is listed after its subfolder. It matches *.txt but not *.none,
    // so its absence from the results shows that the new pattern had taken effect by then.
    m_tree.file("Work/Top/after.txt");
    start("Work/Top");
    typePattern("*.txt");
    duringSearch([&] { return m_form->lstFoundFiles.listCount() > 0; }, [&] { typePattern("*.none"); });
    clickSearch();
    // The huge folder, whose listing had begun, is listed whole as it was; its parent, listed
    // after the edit, with the new pattern.
    const std::vector<std::string> found = results();
    ASSERT_EQ(found.size(), static_cast<std::size_t>(fileCount));
    EXPECT_EQ(found.back(), m_tree.path("Work/Top/Huge/n" + std::to_string(100000 + fileCount - 1) + ".txt"));
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

TEST_F(WhileSearchingTest, AClickOnAResultDuringASearchShowsItsPath)
{
    makeWideTree(m_tree, 20);
    start();
    std::string shownDuringSearch;
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 3; },
                 [&] {
                     clickRow("lstFoundFiles", 1);
                     // Asked for from within the first action, with a condition that holds at
                     // once, so the path is read at a later point of the same search, after the
                     // click has taken effect.
                     duringSearch(
                         [] { return true; },
                         [&] { shownDuringSearch = widget<QLineEdit>("Text1")->text().toStdString(); });
                 });
    clickSearch();
    ASSERT_GE(results().size(), 2U);
    EXPECT_EQ(shownDuringSearch, results()[1]);
    EXPECT_EQ(results().size(), 25U);
}

TEST_F(WhileSearchingTest, ClosingTheWindowDuringASearchEndsIt)
{
    makeWideTree(m_tree, 30);
    start();
    std::size_t entriesAtClose = 0;
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 5; },
                 [&] {
                     // Taken just before the close; with 35 entries in the whole tree, a search
                     // that went on would pass this number.
                     entriesAtClose = results().size();
                     m_form->close();
                 });
    clickSearch();
    // Not one more entry after the close, and no message about the search that was cut short.
    ASSERT_GE(entriesAtClose, 5U);
    EXPECT_EQ(results().size(), entriesAtClose);
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

TEST_F(WhileSearchingTest, ADriveChangeDuringASearchChangesNoResult)
{
    makeWideTree(m_tree, 10);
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
    // The wide folders come first, from the highest number down, then Work's own files.
    for (int i = 9; i >= 0; --i) {
        expected.push_back(m_tree.path(wideFolder(i) + "/f.txt"));
    }
    const std::vector<std::string> work = workResults();
    expected.insert(expected.end(), work.begin(), work.end());
    EXPECT_EQ(results(), expected);
    pump();
    EXPECT_FALSE(widget("cmdStop")->isVisible());
    EXPECT_TRUE(widget("dirList")->isVisible());
    EXPECT_EQ(m_form->dirList.path(), m_tree.path("Work"));
    EXPECT_EQ(m_form->fillist.path(), m_tree.path("Work"));
    EXPECT_EQ(widget<QLabel>("lblStatus")->text().toStdString(), m_tree.path("Work"));
    EXPECT_EQ(widget<QComboBox>("drvList")->currentText(), QStringLiteral("/ [root]"));
}

TEST_F(WhileSearchingTest, WhenASearchEndsTheFocusGoesToSearchUnlessTheUserPutItElsewhere)
{
    makeWideTree(m_tree, 30);
    const struct {
        const char* name;
        std::function<void()> duringTheSearch;
        const char* focusAfter;
    } cases[] = {
        {"Stop clicked", [&] { QTest::mouseClick(widget("cmdStop"), Qt::LeftButton); }, "cmdSearch"},
        {"the search finished", [] {}, "cmdSearch"},
        {"the user went to the results", [&] { widget("lstFoundFiles")->setFocus(); }, "lstFoundFiles"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        start();
        duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 5; }, row.duringTheSearch);
        clickSearch();
        pump();
        EXPECT_EQ(QApplication::focusWidget(), widget(row.focusAfter));
        // When Stop is hidden with the focus on it, Qt passes the focus on as Tab would, and a
        // line edit reached that way selects its text. Text1 follows Stop in the tab order, so a
        // selection here would betray that detour.
        EXPECT_FALSE(widget<QLineEdit>("Text1")->hasSelectedText());
        destroyWindow();
    }
}

// The focus stayed on Search under Stop: Return went to the covered button and did nothing, no focus
// mark showed, and a screen reader named Search as the focused control.
TEST_F(WhileSearchingTest, DuringASearchTheFocusIsOnStopAndGoesBackWhereTheSearchWasStarted)
{
    makeWideTree(m_tree, 30);
    const std::size_t everyFile = 35;
    enum class During { Nothing, ReturnOnStop, SpaceOnStop, GoToResults, TabAllRound };
    const struct {
        const char* name;
        // The control Return is pressed on to start the search.
        const char* startedFrom;
        During during;
        const char* focusAfter;
    } cases[] = {
        {"from Search, the search ends", "cmdSearch", During::Nothing, "cmdSearch"},
        {"from Search, Return on Stop", "cmdSearch", During::ReturnOnStop, "cmdSearch"},
        {"from Search, Space on Stop", "cmdSearch", During::SpaceOnStop, "cmdSearch"},
        {"from the pattern box, the search ends", "txtSearchSpec", During::Nothing, "txtSearchSpec"},
        {"from the pattern box, Return on Stop", "txtSearchSpec", During::ReturnOnStop, "txtSearchSpec"},
        {"from Search, Tab all round to Stop", "cmdSearch", During::TabAllRound, "cmdSearch"},
        {"from Search, the user goes to the results", "cmdSearch", During::GoToResults, "lstFoundFiles"},
        {"from the pattern box, the user goes to the results", "txtSearchSpec", During::GoToResults,
         "lstFoundFiles"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Form1& form = start();
        QWidget* focusedDuring = nullptr;
        bool stopShown = false;
        QString focusToldAs;
        std::size_t foundWhenStopped = 0;
        std::vector<std::string> tabbedTo;
        duringSearch(
            [&] { return form.lstFoundFiles.listCount() >= 5; },
            [&] {
                focusedDuring = QApplication::focusWidget();
                stopShown = widget("cmdStop")->isVisible();
                if (QAccessibleInterface* focused =
                        QAccessible::queryAccessibleInterface(&form)->focusChild()) {
                    focusToldAs = focused->text(QAccessible::Name);
                }
                foundWhenStopped = results().size();
                if (row.during == During::ReturnOnStop || row.during == During::SpaceOnStop) {
                    // Sent to whatever has the focus, as a real key press would be, and not to
                    // Stop by name: with the focus left on the covered Search, the test would then
                    // fail.
                    QTest::keyClick(QApplication::focusWidget(),
                                    row.during == During::ReturnOnStop ? Qt::Key_Return : Qt::Key_Space);
                } else if (row.during == During::GoToResults) {
                    widget("lstFoundFiles")->setFocus();
                } else if (row.during == During::TabAllRound) {
                    // The focus starts on Stop, so the condition is tested after the step; tested
                    // first, it would end the loop before one Tab. The limit of 20 ends it if the
                    // focus never comes round.
                    do {
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                        QWidget* reached = QApplication::focusWidget();
                        tabbedTo.push_back(reached->objectName().toStdString() +
                                           (reached->isVisible() ? "" : " (hidden)"));
                    } while (QApplication::focusWidget() != widget("cmdStop") && tabbedTo.size() < 20);
                }
            });
        // The search is started by Return on the control itself, because the focus is to go back
        // to that control afterwards. keyClick returns when the search has ended, so the checks
        // below see the window at rest.
        widget(row.startedFrom)->setFocus();
        QTest::keyClick(widget(row.startedFrom), Qt::Key_Return);
        pump();
        EXPECT_EQ(focusedDuring, widget("cmdStop"));
        EXPECT_TRUE(stopShown);
        EXPECT_EQ(focusToldAs, QStringLiteral("Stop"));
        EXPECT_EQ(QApplication::focusWidget(), widget(row.focusAfter));
        // Compared as a string_view, since == on two char pointers compares addresses. The pattern
        // box gets the focus back with its whole text selected.
        if (row.focusAfter == std::string_view("txtSearchSpec")) {
            EXPECT_EQ(widget<QLineEdit>("txtSearchSpec")->selectedText(), QStringLiteral("*.*"));
        }
        EXPECT_FALSE(widget("cmdStop")->isVisible());
        EXPECT_TRUE(widget("cmdSearch")->isVisible());
        if (row.during == During::TabAllRound) {
            // Search lies under Stop, and the folder list is hidden: Tab passes them by.
            const std::vector<std::string> visibleControls{"Text1",   "txtSearchSpec", "lstFoundFiles",
                                                           "drvList", "chkHidden",     "cmdStop"};
            EXPECT_EQ(tabbedTo, visibleControls);
        }
        if (row.during == During::ReturnOnStop || row.during == During::SpaceOnStop) {
            // Nothing is added after the key, and fewer than 35 entries show that the search was
            // cut short rather than finished.
            EXPECT_EQ(results().size(), foundWhenStopped);
            EXPECT_LT(foundWhenStopped, everyFile);
        } else {
            EXPECT_EQ(results().size(), everyFile);
        }
        destroyWindow();
    }
}

TEST_F(WhileSearchingTest, EscapeStopsTheSearchAndLeavesTheFocusWhereItWas)
{
    makeWideTree(m_tree, 30);
    start();
    std::size_t entriesAtEscape = 0;
    duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 5; },
                 [&] {
                     widget("txtSearchSpec")->setFocus();
                     QTest::keyClick(widget("txtSearchSpec"), Qt::Key_Escape);
                     entriesAtEscape = results().size();
                 });
    clickSearch();
    pump();
    ASSERT_GE(entriesAtEscape, 5U);
    EXPECT_EQ(results().size(), entriesAtEscape);
    EXPECT_FALSE(widget("cmdStop")->isVisible());
    // The user had moved to the pattern box, so the end of the search does not pull the focus back
    // to Search.
    EXPECT_EQ(QApplication::focusWidget(), widget("txtSearchSpec"));
    EXPECT_TRUE(m_form->isVisible());
}

} // namespace
