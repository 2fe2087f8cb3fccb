/*
 * Tests the Show only menu over a list of found files: which rows a choice leaves, what the menu
 * marks, what the count says, and how other commands act on a narrowed list. SetUp makes five
 * files on either side of the conditions' limits, and searchWork starts the window and finds them
 * before a test narrows anything. choose then triggers menu entries, while results(), marked() and
 * count() read back what the user would see. Conditions stay in force from one choose to the next,
 * so the order of steps in a test matters.
 */
#include "FormTest.h"
#include "QtPrinters.h"
#include "ScopedVariable.h"
#include "forms/InputBox.h"
#include "forms/MessageBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Decimal, as the menu's 1 MB is: a file of 1,000,000 bytes passes that condition and one of
// 999,999 does not.
constexpr off_t megabyte = 1'000'000;
constexpr time_t fortyDays = time_t{40} * 24 * 3600;

class ResultFilterTest : public testing_support::FormTest {
protected:
    // Files of sizes around a megabyte, of several kinds; the walk finds Sub's before Work's own.
    void SetUp() override
    {
        FormTest::SetUp();
        const time_t now = time(nullptr);
        make("Sub/song.mp3", 3 * megabyte, now);
        make("Sub/notes.txt", 10, now - fortyDays);
        make("big.pdf", 2 * megabyte, now - fortyDays);
        make("edge.txt", megabyte, now);
        make("main.c", megabyte - 1, now);
    }

    // The dates have to be set last, because truncate changes the modification time itself. A
    // failed ASSERT leaves only this helper, and SetUp goes on to the next file.
    void make(const std::string& name, off_t size, time_t modified)
    {
        m_tree.file("Work/" + name);
        const std::string path = m_tree.path("Work/" + name);
        ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    std::vector<std::string> in(const std::vector<std::string>& names) const
    {
        return pathsIn("Work", names);
    }

    // Leaves the full list in the order of the walk, which the row numbers given to clickRow
    // before a sort count on.
    void searchWork()
    {
        start();
        clickSearch();
        ASSERT_EQ(results(), in({"Sub/notes.txt", "Sub/song.mp3", "big.pdf", "edge.txt", "main.c"}));
    }

    QAbstractItemView* list() const { return widget<QAbstractItemView>("lstFoundFiles"); }

    // Chooses an entry of the Show only menu as the user does, the menu opened first so that it shows
    // what is chosen.
    void choose(const char* objectName)
    {
        auto* menu = widget<QMenu>("showOnlyMenu");
        menu->popup(QPoint(0, 0));
        pump();
        // trigger() acts without a click on the menu, so the menu would stay open but for the
        // hide() after it.
        widget<QAction>(objectName)->trigger();
        menu->hide();
        pump();
    }

    // The entries of the Show only menu marked as chosen.
    std::vector<std::string> marked()
    {
        auto* menu = widget<QMenu>("showOnlyMenu");
        menu->popup(QPoint(0, 0));
        pump();
        // Filled in the order of the menu and not of the choices: with Documents chosen before
        // Last7Days, Last7Days still comes first in the lists expected.
        std::vector<std::string> names;
        for (const QAction* action : menu->actions()) {
            if (action->isChecked()) {
                names.push_back(action->objectName().toStdString());
            }
        }
        menu->hide();
        pump();
        return names;
    }

    // The count as the window shows it and as a screen reader hears it.
    std::pair<std::string, std::string> count() const
    {
        pump();
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget("lblCount"));
        return {widget<QLabel>("lblCount")->text().toStdString(),
                reader != nullptr ? reader->text(QAccessible::Name).toStdString() : std::string()};
    }

    static std::string contentsOf(const std::string& path)
    {
        // A file that cannot be opened gives an empty string, so a save that wrote nothing fails
        // the comparison.
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

// The steps build on one another, each starting from the conditions the step before left. A row
// must meet them all, but a size replaces a size and a kind a kind. So 1 MB leaves 3 of 5,
// Documents then drops song.mp3, and the last seven days drop big.pdf, which is 40 days old.
TEST_F(ResultFilterTest, ConditionsNarrowTheListTogetherTheCountSaysHowManyOfHowManyAndShowAllBringsAllBack)
{
    searchWork();
    ASSERT_EQ(count(), std::make_pair(std::string(" 5"), std::string("Found: 5")));
    const struct {
        const char* chosen;
        std::vector<std::string> shown;
        std::vector<std::string> marked;
    } steps[] = {
        {"actionShowAtLeast1MB", in({"Sub/song.mp3", "big.pdf", "edge.txt"}), {"actionShowAtLeast1MB"}},
        {"actionShowDocuments", in({"big.pdf", "edge.txt"}), {"actionShowAtLeast1MB", "actionShowDocuments"}},
        {"actionShowLast7Days",
         in({"edge.txt"}),
         {"actionShowAtLeast1MB", "actionShowLast7Days", "actionShowDocuments"}},
        // A size chosen in place of another replaces it; the one chosen again is taken away.
        {"actionShowAtLeast100MB",
         {},
         {"actionShowAtLeast100MB", "actionShowLast7Days", "actionShowDocuments"}},
        {"actionShowAtLeast100MB", in({"edge.txt"}), {"actionShowLast7Days", "actionShowDocuments"}},
        {"actionShowLast7Days", in({"Sub/notes.txt", "big.pdf", "edge.txt"}), {"actionShowDocuments"}},
        {"actionShowSourceCode", in({"main.c"}), {"actionShowSourceCode"}},
    };
    for (const auto& step : steps) {
        choose(step.chosen);
        EXPECT_EQ(results(), step.shown) << step.chosen;
        EXPECT_EQ(marked(), step.marked) << step.chosen;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list())->childCount(),
                  static_cast<int>(step.shown.size()))
            << "a screen reader finds the rows shown, " << step.chosen;
        const std::string counted = " " + std::to_string(step.shown.size()) + "/5";
        EXPECT_EQ(count(), std::make_pair(counted, "Found:" + counted)) << step.chosen;
    }
    choose("actionShowAll");
    EXPECT_EQ(results(), in({"Sub/notes.txt", "Sub/song.mp3", "big.pdf", "edge.txt", "main.c"}));
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(count(), std::make_pair(std::string(" 5"), std::string("Found: 5")));
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
}

TEST_F(ResultFilterTest, SortingCopyingAndSavingActOnTheRowsShownAndShowAllKeepsTheOrderSorted)
{
    searchWork();
    choose("actionShowAtLeast1MB");
    list()->setFocus();
    // Ctrl+3 orders by size, smallest first: 1,000,000, then 2,000,000, then 3,000,000 bytes.
    QTest::keyClick(list(), Qt::Key_3, Qt::ControlModifier);
    pump();
    const std::vector<std::string> bigBySize = in({"edge.txt", "big.pdf", "Sub/song.mp3"});
    EXPECT_EQ(results(), bigBySize);
    EXPECT_EQ(count().first, " 3/5") << "a sort changes nothing of what is shown";

    // Row 1 of the rows shown is big.pdf. In the full list sorted by size row 1 would be main.c,
    // so a row number taken for a place in the full list would copy the wrong path.
    clickRow("lstFoundFiles", 1);
    widget<QAction>("actionCopyPath")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).toStdString(),
              bigBySize[1]);
    widget<QAction>("actionCopyAll")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).toStdString(),
              bigBySize[0] + "\n" + bigBySize[1] + "\n" + bigBySize[2]);
    m_tree.folder("Lists");
    m_desktop.saveTarget = QString::fromStdString(m_tree.path("Lists/found.txt"));
    widget<QAction>("actionSaveList")->trigger();
    EXPECT_EQ(contentsOf(m_tree.path("Lists/found.txt")),
              bigBySize[0] + "\n" + bigBySize[1] + "\n" + bigBySize[2] + "\n");

    // The rows hidden come back in their places in the order sorted, and the highlight stays on its file.
    choose("actionShowAll");
    // main.c was hidden when the sort ran, yet its 999,999 bytes put it between the 10 of
    // notes.txt and the 1,000,000 of edge.txt.
    EXPECT_EQ(results(), in({"Sub/notes.txt", "main.c", "edge.txt", "big.pdf", "Sub/song.mp3"}));
    EXPECT_EQ(m_form->lstFoundFiles.text(), bigBySize[1]);
    QTest::keyClick(list(), Qt::Key_3, Qt::ControlModifier);
    pump();
    EXPECT_EQ(results(), in({"Sub/song.mp3", "big.pdf", "edge.txt", "main.c", "Sub/notes.txt"}))
        << "the same sort again reverses every row";
}

// Narrowing a list with rows selected read the selection through the rows of the list narrowed, and
// failed with error 9.
TEST_F(ResultFilterTest, TheSelectionAndHighlightStayOnTheRowsStillShown)
{
    searchWork();
    // Selects rows 2, 0 and 1, which are big.pdf, notes.txt and song.mp3; the last one clicked
    // carries the highlight.
    clickRow("lstFoundFiles", 2);
    clickRow("lstFoundFiles", 0, Qt::ControlModifier);
    clickRow("lstFoundFiles", 1, Qt::ControlModifier);
    ASSERT_EQ(m_form->lstFoundFiles.text(), in({"Sub/song.mp3"})[0]);
    choose("actionShowAtLeast1MB");
    EXPECT_EQ(results(), in({"Sub/song.mp3", "big.pdf", "edge.txt"}));
    EXPECT_EQ(m_form->lstFoundFiles.selectedEntries(), in({"Sub/song.mp3", "big.pdf"}));
    EXPECT_EQ(m_form->lstFoundFiles.text(), in({"Sub/song.mp3"})[0]);
    choose("actionShowDocuments");
    EXPECT_EQ(m_form->lstFoundFiles.selectedEntries(), in({"big.pdf"}));
    EXPECT_EQ(m_form->lstFoundFiles.listIndex(), -1) << "the row highlighted is hidden";
    choose("actionShowAll");
    // Rows that come back are not selected again: hiding a row takes it out of the selection for
    // good.
    EXPECT_EQ(m_form->lstFoundFiles.selectedEntries(), in({"big.pdf"}));
}

// Rows leaving a narrowed list must leave the rows hidden as they were, and the count must follow both.
TEST_F(ResultFilterTest, AFileMovedToTheTrashFromANarrowedListLeavesTheHiddenRowsAsTheyWere)
{
    // The trash is the test's own, for as long as it runs.
    m_tree.folder("Data");
    const testing_support::ScopedVariable dataHome("XDG_DATA_HOME", m_tree.path("Data"));
    searchWork();
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_3, Qt::ControlModifier);
    choose("actionShowDocuments");
    ASSERT_EQ(results(), in({"Sub/notes.txt", "edge.txt", "big.pdf"}));
    clickRow("lstFoundFiles", 1);
    QTest::keyClick(list(), Qt::Key_Delete);
    pump();
    EXPECT_EQ(results(), in({"Sub/notes.txt", "big.pdf"}));
    // Both numbers fall by one, from 3/5, because the file is gone and not just hidden.
    EXPECT_EQ(count().first, " 2/4");
    QTest::keyClick(list(), Qt::Key_1, Qt::ControlModifier);
    pump();
    EXPECT_EQ(results(), in({"big.pdf", "Sub/notes.txt"})) << "a sort after the move shows the same rows";
    choose("actionShowAll");
    EXPECT_EQ(results(), in({"big.pdf", "main.c", "Sub/notes.txt", "Sub/song.mp3"}));
    EXPECT_EQ(count().first, " 4");
    // The sizes are 10, 999,999, 2,000,000 and 3,000,000 bytes. Had edge.txt gone without its
    // size, the rows after it would have their neighbours' sizes and this order would come out
    // wrong.
    QTest::keyClick(list(), Qt::Key_3, Qt::ControlModifier);
    pump();
    EXPECT_EQ(results(), in({"Sub/notes.txt", "main.c", "big.pdf", "Sub/song.mp3"}))
        << "the sizes kept stay with their files";
}

TEST_F(ResultFilterTest, ANewSearchShowsEveryRowAndClearsTheMarks)
{
    searchWork();
    choose("actionShowAtLeast1MB");
    choose("actionShowAudio");
    ASSERT_EQ(results(), in({"Sub/song.mp3"}));
    // Only sets up what will happen: the action runs inside clickSearch below, once two rows are
    // in the list.
    duringSearch([this] { return m_form->lstFoundFiles.listCount() == 2; },
                 [this] {
                     widget<QAction>("actionShowDocuments")->trigger();
                     widget<QAction>("actionShowAll")->trigger();
                     EXPECT_FALSE(m_form->lstFoundFiles.showingOnly()) << "a narrowing during a search";
                 });
    clickSearch();
    EXPECT_EQ(results(), in({"Sub/notes.txt", "Sub/song.mp3", "big.pdf", "edge.txt", "main.c"}));
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(count().first, " 5");
    choose("actionShowImages");
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(count().first, " 0/5") << "the new list narrows on its own";
}

TEST_F(ResultFilterTest, AFolderRowShowsOnlyAsAFolderAndAFileGoneShowsByNoSizeOrDate)
{
    searchWork();
    // Until the walk finds folders, a folder's row is put in the list as the walk would put it.
    m_form->lstFoundFiles.addItem(m_tree.path("Work/Sub") + "/");
    // Removed after the search, so its row stays while its size and date can no longer be read.
    ASSERT_EQ(unlink(m_tree.path("Work/big.pdf").c_str()), 0);
    choose("actionShowFolders");
    EXPECT_EQ(results(), std::vector<std::string>{m_tree.path("Work/Sub") + "/"});
    choose("actionShowFolders");
    // The folder was made moments ago in SetUp and is still not shown: a date condition passes
    // files alone.
    choose("actionShowLast7Days");
    EXPECT_EQ(results(), in({"Sub/song.mp3", "edge.txt", "main.c"}));
    choose("actionShowLast7Days");
    choose("actionShowAtLeast1MB");
    EXPECT_EQ(results(), in({"Sub/song.mp3", "edge.txt"}));
    EXPECT_EQ(count().first, " 2/6");
}

TEST_F(ResultFilterTest, ASizeAndDaysOfTheUsersOwnAreAskedForAndWhatIsNotOneIsSaidAndAskedAgain)
{
    searchWork();
    // 2 MiB is 2,097,152 bytes, so big.pdf with 2,000,000 falls short and only song.mp3 passes.
    // The answer is queued first because the dialog opens and closes within choose.
    forms::InputBox::answerNextWith("2 MiB");
    choose("actionShowAtLeastSize");
    EXPECT_EQ(results(), in({"Sub/song.mp3"}));
    EXPECT_EQ(marked(), std::vector<std::string>{"actionShowAtLeastSize"});

    // A cancelled dialog leaves what was shown.
    forms::InputBox::answerNextWith(std::nullopt);
    // Unlike the fixed sizes, this entry asks for its value again when chosen while marked, and is
    // not simply taken away.
    choose("actionShowAtLeastSize");
    EXPECT_EQ(results(), in({"Sub/song.mp3"}));

    // What is not a size is said, and asked again with the text the user gave.
    forms::InputBox::answerNextWith("two megs");
    // Two answers for one choice: the first is refused, the second cancels the dialog that opens
    // again.
    forms::InputBox::answerNextWith(std::nullopt);
    choose("actionShowAtLeastSize");
    EXPECT_EQ(
        forms::MessageBox::takeShown(),
        std::vector<std::string>{"\"two megs\" is not a size: type a number and a unit, such as 2.5 MB."});
    // The selection must span the 8 characters of "two megs" from position 0. Without " [" in the
    // text, substr would throw.
    EXPECT_EQ(forms::InputBox::lastAsked().substr(forms::InputBox::lastAsked().find(" [")), " [0,8]");
    EXPECT_EQ(results(), in({"Sub/song.mp3"})) << "asked again and cancelled";
    // The first choice replaces the user's own size, the second takes the fixed one away, leaving
    // no condition.
    choose("actionShowAtLeast1MB");
    choose("actionShowAtLeast1MB");
    ASSERT_EQ(results().size(), 5U);

    // Both days are included; days the wrong way round are said and asked again.
    const auto day = [](int daysAgo) {
        return QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate).toStdString();
    };
    // Each round takes two answers, the first day and then the last. From 1 to 50 days ago runs
    // backwards and is refused; from 50 to 40 is taken, and the files 40 days old lie on its last
    // day.
    for (const std::string& answer : {day(1), day(50), day(50), day(40)}) {
        forms::InputBox::answerNextWith(answer);
    }
    choose("actionShowBetweenDays");
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"The last day comes before the first."});
    EXPECT_EQ(results(), in({"Sub/notes.txt", "big.pdf"}));
    EXPECT_EQ(marked(), std::vector<std::string>{"actionShowBetweenDays"});
    // Only the last day bounds this range; 39 days ago comes after the date of the two old files,
    // so both pass.
    for (const std::string& answer : {std::string(), day(39)}) {
        forms::InputBox::answerNextWith(answer);
    }
    choose("actionShowBetweenDays");
    EXPECT_EQ(results(), in({"Sub/notes.txt", "big.pdf"})) << "from any day before";
    for (const std::string& answer : {day(39), std::string()}) {
        forms::InputBox::answerNextWith(answer);
    }
    choose("actionShowBetweenDays");
    EXPECT_EQ(results(), in({"Sub/song.mp3", "edge.txt", "main.c"})) << "to any day after";
}

} // namespace
