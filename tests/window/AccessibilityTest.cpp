/*
 * Checks what assistive technology is told about the main window, by asking Qt's accessibility
 * interfaces instead of reading the widgets. Each test opens the form with start() on a small tree
 * made in the set-up, finds a control by its object name and compares the role, name, value,
 * description or child rows that its interface reports. Some tests then change what is shown, by a
 * search, a stop or another folder, and ask again, so that the spoken text must follow the screen.
 */
#include "FormTest.h"
#include "QtPrinters.h"
#include "SearchTrees.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class AccessibilityTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        m_tree.file("Work/alpha.txt").file("Work/Maps/map.txt");
    }

    // Records a failure and still returns when there is no interface, since gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    static QAccessibleInterface* readerOf(QWidget* control)
    {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control);
        EXPECT_NE(reader, nullptr);
        return reader;
    }
};

TEST_F(AccessibilityTest, EachControlReachedWithTabSaysWhatItIsFor)
{
    start();
    const struct {
        const char* objectName;
        QAccessible::Role role;
        const char* name;
    } controls[] = {
        {"txtSearchSpec", QAccessible::EditableText, "File name pattern"},
        {"cmdSearch", QAccessible::Button, "Search"},
        {"cmdStop", QAccessible::Button, "Stop"},
        {"chkHidden", QAccessible::CheckBox, "Hidden"},
        {"drvList", QAccessible::ComboBox, "Drive"},
        {"lstFoundFiles", QAccessible::List, "Found files"},
        {"dirList", QAccessible::Tree, "Folders"},
        {"Text1", QAccessible::EditableText, "Path of the selected file"},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.objectName);
        QAccessibleInterface* reader = readerOf(widget(control.objectName));
        EXPECT_EQ(reader->role(), control.role);
        EXPECT_EQ(reader->text(QAccessible::Name), QString::fromLatin1(control.name));
    }
    // The drive list keeps the drive shown as its value.
    EXPECT_EQ(readerOf(widget("drvList"))->text(QAccessible::Value), QStringLiteral("/ [root]"));
}

TEST_F(AccessibilityTest, TheResultListReadsItsRowsWithNoHeaderAndTheCountReadsWithItsCaption)
{
    start();
    // Fetched before the search and asked again after it, so its rows must come from the list as
    // it is then.
    QAccessibleInterface* results = readerOf(widget("lstFoundFiles"));
    EXPECT_EQ(readerOf(widget("lblCount"))->text(QAccessible::Name), QStringLiteral("Found:"));

    QTest::mouseClick(widget("cmdSearch"), Qt::LeftButton);
    QApplication::processEvents();

    // The file in the subfolder Maps comes first, ahead of the file that lies in Work itself.
    const std::vector<std::string> expected{m_tree.path("Work/Maps/map.txt"), m_tree.path("Work/alpha.txt")};
    // Ends the test on a mismatch because the loop below uses the row number as an index into
    // expected.
    ASSERT_EQ(results->childCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < results->childCount(); ++i) {
        QAccessibleInterface* row = results->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name).toStdString(), expected[static_cast<std::size_t>(i)]);
        EXPECT_EQ(row->parent(), results);
        EXPECT_EQ(results->indexOfChild(row), i);
    }
    // The count was told at start, within the interval, and the final count is told all the same.
    EXPECT_EQ(readerOf(widget("lblCount"))->text(QAccessible::Name), QStringLiteral("Found: 2"));
}

// A screen reader heard the count as it was at the search's start, or before it, for up to the
// interval between two tellings after a search that ended or was stopped within it.
TEST_F(AccessibilityTest, TheCountIsToldAtOnceWhenASearchIsStopped)
{
    testing_support::makeWideTree(m_tree, 30);
    // Both keys go to whichever widget has the focus during the search, so Return ends it only if
    // the focus is on Stop by then.
    const struct {
        const char* name;
        Qt::Key key;
    } stops[] = {
        {"Escape", Qt::Key_Escape},
        {"Return on Stop", Qt::Key_Return},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        start();
        QAccessibleInterface* count = readerOf(widget("lblCount"));
        std::size_t foundWhenStopped = 0;
        // Must be set up before clickSearch, which returns only when the search is over. The count
        // is taken just before the key is sent.
        duringSearch([&] { return m_form->lstFoundFiles.listCount() >= 5; },
                     [&] {
                         foundWhenStopped = results().size();
                         QTest::keyClick(QApplication::focusWidget(), stop.key);
                     });
        clickSearch();
        // Also catches a stop that never ran, which would leave the count at 0.
        ASSERT_GE(foundWhenStopped, 5U);
        // No file may be added once the stop key was pressed.
        ASSERT_EQ(results().size(), foundWhenStopped);
        EXPECT_EQ(count->text(QAccessible::Name), QStringLiteral("Found: %1").arg(foundWhenStopped));
        destroyWindow();
    }
}

// A screen reader read the status label's path twice, as its name and again as its description (the
// tooltip), and a path too long for the window as the elided text shown.
TEST_F(AccessibilityTest, TheStatusLabelIsReadAsItsWholePathOnce)
{
    Form1& form = start();
    // The second path is the one too long to show: 60 levels of "/folder" add 420 characters.
    for (const std::string& folder : {m_tree.path("Work/Maps"), m_tree.chain("Work/Deep", "folder", 60)}) {
        SCOPED_TRACE(folder);
        form.dirList.setPath(folder);
        pump();
        QAccessibleInterface* status = readerOf(widget("lblStatus"));
        EXPECT_EQ(status->text(QAccessible::Name).toStdString(), folder);
        EXPECT_EQ(status->text(QAccessible::Description), QString());
    }
}

TEST_F(AccessibilityTest, EachFolderRowLiesUnderItsParentFolder)
{
    start();
    QAccessibleInterface* folders = readerOf(widget("dirList"));
    std::vector<std::string> parts{"/"};
    const std::string work = m_tree.path("Work");
    // Splits the path into its names: "/tmp/t/Work" gives "tmp", "t" and "Work" after the "/"
    // already there. At the last name find returns npos, which min cuts to the length, and from
    // then lies past the end and stops the loop.
    for (std::size_t from = 1; from < work.size();) {
        const std::size_t slash = std::min(work.find('/', from), work.size());
        parts.push_back(work.substr(from, slash - from));
        from = slash + 1;
    }
    parts.emplace_back("Maps");

    QAccessibleInterface* parent = folders;
    for (const std::string& part : parts) {
        SCOPED_TRACE(part);
        // Each level has one row, the next folder on the way down, whatever else the real folder
        // holds.
        ASSERT_EQ(parent->childCount(), 1);
        QAccessibleInterface* row = parent->child(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::TreeItem);
        EXPECT_EQ(row->text(QAccessible::Name).toStdString(), part);
        EXPECT_EQ(row->parent(), parent);
        EXPECT_EQ(parent->indexOfChild(row), 0);
        parent = row;
    }
    // Maps has no subfolders, so its row must not claim to be open.
    EXPECT_EQ(parent->childCount(), 0);
    EXPECT_FALSE(parent->state().expanded);
}

} // namespace
