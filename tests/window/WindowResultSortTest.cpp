#include "FormTest.h"
#include "QtPrinters.h"
#include "ScopedVariable.h"
#include "engine/EngineThread.h"
#include "forms/InputBox.h"
#include "forms/MessageBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Names that differ only by case, with bytes past ASCII, without an extension, and of equal sizes,
// with the size each file is made with; the walk finds Sub's files before Work's own.
struct Named {
    std::string name;
    std::size_t size;
};
const std::vector<Named> made = {
    {"Sub/b.TXT", 30}, {"Sub/\xC3\xA9t\xC3\xA9.md", 10}, {"A.txt", 20}, {"a.c", 30}, {"README", 20},
};

class WindowResultSortTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        for (const Named& file : made) {
            m_tree.file("Work/" + file.name);
            const std::string path = m_tree.path("Work/" + file.name);
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(file.size)), 0);
        }
    }

    void searchWork()
    {
        start();
        clickSearch();
        ASSERT_EQ(results(), in({"Sub/b.TXT", "Sub/\xC3\xA9t\xC3\xA9.md", "a.c", "A.txt", "README"}));
    }

    std::vector<std::string> in(const std::vector<std::string>& names) const
    {
        return pathsIn("Work", names);
    }

    QAbstractItemView* list() const { return widget<QAbstractItemView>("lstFoundFiles"); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(list(), key, modifiers);
        pump();
    }

    // Gives a file of Work a size and a last change, in seconds since 1970.
    void change(const std::string& name, off_t size, time_t modified)
    {
        const std::string path = m_tree.path("Work/" + name);
        ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // Gives the files of Work the sizes and dates of a table, name by name.
    struct Facts {
        std::string name;
        off_t size;
        time_t modified;
    };
    void change(const std::vector<Facts>& table)
    {
        for (const Facts& facts : table) {
            change(facts.name, facts.size, facts.modified);
        }
    }

    // Gives the files of Work sizes and dates of their own, searches it and sorts it by size, which
    // asks them.
    void searchSortedBySize()
    {
        change({{"Sub/b.TXT", 30, 5'000},
                {"Sub/\xC3\xA9t\xC3\xA9.md", 10, 4'000},
                {"a.c", 50, 1'000},
                {"A.txt", 20, 3'000},
                {"README", 40, 2'000}});
        searchWork();
        list()->setFocus();
        press(Qt::Key_3);
    }
};

TEST_F(WindowResultSortTest, EachKeySortsTheListAndTheSameKeyAgainReversesIt)
{
    searchWork();
    list()->setFocus();
    struct Case {
        Qt::Key key;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {Qt::Key_1, in({"a.c", "A.txt", "Sub/b.TXT", "README", "Sub/\xC3\xA9t\xC3\xA9.md"})},
        {Qt::Key_2, in({"a.c", "A.txt", "README", "Sub/b.TXT", "Sub/\xC3\xA9t\xC3\xA9.md"})},
        // Equal sizes keep the order found.
        {Qt::Key_3, in({"Sub/\xC3\xA9t\xC3\xA9.md", "A.txt", "README", "Sub/b.TXT", "a.c"})},
        {Qt::Key_4, in({"README", "a.c", "Sub/\xC3\xA9t\xC3\xA9.md", "A.txt", "Sub/b.TXT"})},
        {Qt::Key_0, in({"Sub/b.TXT", "Sub/\xC3\xA9t\xC3\xA9.md", "a.c", "A.txt", "README"})},
    };
    for (const Case& c : cases) {
        press(c.key);
        EXPECT_EQ(results(), c.expected) << "Ctrl+" << (c.key - Qt::Key_0);
    }
    press(Qt::Key_1);
    press(Qt::Key_1);
    EXPECT_EQ(results(), in({"Sub/\xC3\xA9t\xC3\xA9.md", "README", "Sub/b.TXT", "A.txt", "a.c"}));
    press(Qt::Key_1);
    EXPECT_EQ(results().front(), in({"a.c"})[0]) << "a third time, it runs forward again";
}

// The submenu listed Extension (Ctrl+4) before Size (Ctrl+3), and called the order found "Walk order".
TEST_F(WindowResultSortTest, TheSortMenuListsItsOrdersInTheOrderOfTheirKeys)
{
    start();
    std::vector<std::pair<QString, QString>> listed;
    for (const QAction* action : widget<QMenu>("sortMenu")->actions()) {
        listed.emplace_back(action->text(), action->shortcut().toString(QKeySequence::PortableText));
    }
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("&Order found"), QStringLiteral("Ctrl+0")},
        {QStringLiteral("&Name"), QStringLiteral("Ctrl+1")},
        {QStringLiteral("&Folder"), QStringLiteral("Ctrl+2")},
        {QStringLiteral("&Size"), QStringLiteral("Ctrl+3")},
        {QStringLiteral("&Extension"), QStringLiteral("Ctrl+4")},
        {QStringLiteral("&Modified"), QStringLiteral("Ctrl+5")},
    };
    EXPECT_EQ(listed, expected);
}

TEST_F(WindowResultSortTest, TheHighlightSelectionClicksCopiesAndHomeEndFollowTheOrderShown)
{
    searchWork();
    clickRow("lstFoundFiles", 4);
    clickRow("lstFoundFiles", 0, Qt::ControlModifier);
    ASSERT_EQ(m_form->Text1.text(), in({"Sub/b.TXT"})[0]);
    press(Qt::Key_1);
    // The same files stay selected and highlighted, where they now stand.
    EXPECT_EQ(m_form->lstFoundFiles.selectedIndexes(), (std::vector<int>{2, 3}));
    EXPECT_EQ(m_form->lstFoundFiles.text(), in({"Sub/b.TXT"})[0]);
    EXPECT_EQ(m_form->Text1.text(), in({"Sub/b.TXT"})[0]);

    clickRow("lstFoundFiles", 1);
    EXPECT_EQ(m_form->Text1.text(), in({"A.txt"})[0]);
    press(Qt::Key_End, Qt::NoModifier);
    EXPECT_EQ(m_form->Text1.text(), in({"Sub/\xC3\xA9t\xC3\xA9.md"})[0]);
    press(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(m_form->Text1.text(), in({"a.c"})[0]);
    widget<QAction>("actionCopyAll")->trigger();
    const std::vector<std::string> sorted = results();
    std::string all;
    for (const std::string& path : sorted) {
        all += (all.empty() ? "" : "\n") + path;
    }
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).toStdString(),
              all);
}

TEST_F(WindowResultSortTest, ANewSearchShowsWalkOrderAndNoSortIsMadeWhileOneRuns)
{
    searchWork();
    list()->setFocus();
    press(Qt::Key_1);
    ASSERT_NE(results().front(), in({"Sub/b.TXT"})[0]);
    auto* sortMenu = widget<QMenu>("sortMenu");
    sortMenu->popup(QPoint(0, 0));
    pump();
    EXPECT_TRUE(widget<QAction>("actionSortName")->isChecked()) << "the menu marks the order shown";
    sortMenu->hide();
    duringSearch([this] { return m_form->lstFoundFiles.listCount() == 2; },
                 [this] {
                     QTest::keyClick(list(), Qt::Key_1, Qt::ControlModifier);
                     EXPECT_TRUE(m_form->lstFoundFiles.order().empty()) << "a sort during a search";
                 });
    clickSearch();
    EXPECT_EQ(results(), in({"Sub/b.TXT", "Sub/\xC3\xA9t\xC3\xA9.md", "a.c", "A.txt", "README"}));
    sortMenu->popup(QPoint(0, 0));
    pump();
    EXPECT_TRUE(widget<QAction>("actionSortWalk")->isChecked())
        << "the menu marks walk order after a new search";
    sortMenu->hide();
}

TEST_F(WindowResultSortTest, AFileGoneSinceItWasFoundSortsLastBySizeAndKeepsItsRow)
{
    searchWork();
    ASSERT_EQ(unlink(m_tree.path("Work/A.txt").c_str()), 0);
    list()->setFocus();
    press(Qt::Key_3);
    EXPECT_EQ(results(), in({"Sub/\xC3\xA9t\xC3\xA9.md", "README", "Sub/b.TXT", "a.c", "A.txt"}));
    press(Qt::Key_3);
    EXPECT_EQ(results(), in({"a.c", "Sub/b.TXT", "README", "Sub/\xC3\xA9t\xC3\xA9.md", "A.txt"}))
        << "reversed, the file gone still comes last";
}

// Each sort by size or date asked every file again, which on a slow share cost as long each time as
// the first; the facts are asked once for the list, the changes on the disk since then showing only
// after a new search.
TEST_F(WindowResultSortTest, SizesAndDatesAreAskedOnceForTheListAndAnewForANewSearch)
{
    searchSortedBySize();
    const std::vector<std::string> bySize =
        in({"Sub/\xC3\xA9t\xC3\xA9.md", "A.txt", "Sub/b.TXT", "README", "a.c"});
    ASSERT_EQ(results(), bySize);
    // Every size and date turned round, and a file gone: a sort that asked again would show it.
    change({{"Sub/b.TXT", 30, 1'000},
            {"Sub/\xC3\xA9t\xC3\xA9.md", 50, 2'000},
            {"A.txt", 40, 5'000},
            {"README", 20, 4'000}});
    ASSERT_EQ(unlink(m_tree.path("Work/a.c").c_str()), 0);
    press(Qt::Key_5);
    EXPECT_EQ(results(), in({"a.c", "README", "A.txt", "Sub/\xC3\xA9t\xC3\xA9.md", "Sub/b.TXT"}));
    press(Qt::Key_3);
    EXPECT_EQ(results(), bySize);

    clickSearch();
    list()->setFocus();
    press(Qt::Key_3);
    EXPECT_EQ(results(), in({"README", "Sub/b.TXT", "A.txt", "Sub/\xC3\xA9t\xC3\xA9.md"}))
        << "a new search asks its files anew";
}

TEST_F(WindowResultSortTest, TheFactsKeptStayWithTheirFilesThroughARenameAndAMoveToTheTrash)
{
    // The trash is the test's own, for as long as it runs.
    m_tree.folder("Data");
    const testing_support::ScopedVariable dataHome("XDG_DATA_HOME", m_tree.path("Data"));
    searchSortedBySize();
    ASSERT_EQ(results(), in({"Sub/\xC3\xA9t\xC3\xA9.md", "A.txt", "Sub/b.TXT", "README", "a.c"}));
    clickRow("lstFoundFiles", 1);
    press(Qt::Key_Delete, Qt::NoModifier);
    clickRow("lstFoundFiles", 2);
    forms::InputBox::answerNextWith("README.md");
    press(Qt::Key_F2, Qt::NoModifier);
    ASSERT_EQ(results(), in({"Sub/\xC3\xA9t\xC3\xA9.md", "Sub/b.TXT", "README.md", "a.c"}));
    // The sizes turned round on the disk: the kept ones, each with its own file, still order the list.
    change({{"Sub/b.TXT", 30, 1'000},
            {"Sub/\xC3\xA9t\xC3\xA9.md", 50, 2'000},
            {"README.md", 20, 4'000},
            {"a.c", 10, 5'000}});
    press(Qt::Key_1);
    press(Qt::Key_3);
    EXPECT_EQ(results(), in({"Sub/\xC3\xA9t\xC3\xA9.md", "Sub/b.TXT", "README.md", "a.c"}));
    press(Qt::Key_5);
    EXPECT_EQ(results(), in({"a.c", "README.md", "Sub/\xC3\xA9t\xC3\xA9.md", "Sub/b.TXT"}));
}

// A sort that could not start a thread ended in an internal error; it leaves the list in its order
// and says why, as one short of memory does.
TEST_F(WindowResultSortTest, ASortWithoutAThreadToBeHadLeavesTheListInItsOrderAndSaysSo)
{
    searchWork();
    list()->setFocus();
    for (const Qt::Key key : {Qt::Key_1, Qt::Key_3}) {
        engine::limitThreadStarts(0);
        press(key);
        engine::limitThreadStarts(std::nullopt);
        EXPECT_EQ(forms::MessageBox::takeShown(),
                  std::vector<std::string>{
                      "The system has no thread to spare: the list was left in the order it had."})
            << "Ctrl+" << (key - Qt::Key_0);
        EXPECT_EQ(results(), in({"Sub/b.TXT", "Sub/\xC3\xA9t\xC3\xA9.md", "a.c", "A.txt", "README"}));
    }
    press(Qt::Key_3);
    EXPECT_EQ(results(), in({"Sub/\xC3\xA9t\xC3\xA9.md", "A.txt", "README", "Sub/b.TXT", "a.c"}))
        << "with threads again, the same sort goes through";
}

} // namespace
