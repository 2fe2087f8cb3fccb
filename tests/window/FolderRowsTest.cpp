// The result list's actions on a found folder's row: the folder's path and one "/".

#include "FormTest.h"
#include "QtPrinters.h"
#include "ScopedVariable.h"
#include "forms/InputBox.h"
#include "forms/MessageBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Fills the result list by hand instead of by a search. Rows 0 and 2 are the folders Docs and
// Docs/Inner, row 1 is a file in Docs, row 3 a file in Inner and so in both, and row 4 a file
// outside them. The tests refer to rows by these indexes.
class FolderRowsTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        m_tree.file("Work/Docs/a.txt").file("Work/Docs/Inner/b.txt").file("Work/top.txt").folder("Elsewhere");
        // The trash is the test's own.
        m_tree.folder("Data");
        // Set before the window starts and held by the fixture, so that it covers the whole test.
        m_dataHome.emplace("XDG_DATA_HOME", m_tree.path("Data"));
        start();
        for (const std::string& row : rows()) {
            m_form->lstFoundFiles.addItem(row);
        }
        // Rows added by hand come without a count, so it is written here in the label's own form,
        // a space and the number. Deleting rows must then bring it down, as from " 5" to " 3".
        m_form->lblCount.setCaption(" 5");
        pump();
        list()->setFocus();
    }

    /** The rows the list starts with: folders as their path and "/", beside the files within them. */
    std::vector<std::string> rows(const std::string& docs = "Docs") const
    {
        // With another name for docs this gives the rows expected after a rename: rows("Pa.pers")
        // changes the first four and leaves top.txt.
        const std::string work = m_tree.path("Work") + "/";
        return {work + docs + "/", work + docs + "/a.txt", work + docs + "/Inner/",
                work + docs + "/Inner/b.txt", work + "top.txt"};
    }

    // Indexes refer to the starting rows, even once the list has lost some. An index out of range
    // throws from at.
    std::vector<std::string> rowsOf(const std::vector<int>& indexes) const
    {
        const std::vector<std::string> all = rows();
        std::vector<std::string> chosen;
        chosen.reserve(indexes.size());
        for (const int index : indexes) {
            chosen.push_back(all.at(static_cast<std::size_t>(index)));
        }
        return chosen;
    }

    /** The subfolders the folder list shows, by their full paths. */
    std::vector<std::string> subfolders() const
    {
        std::vector<std::string> paths;
        paths.reserve(static_cast<std::size_t>(m_form->dirList.listCount()));
        for (int i = 0; i < m_form->dirList.listCount(); ++i) {
            paths.push_back(m_form->dirList.list(i));
        }
        return paths;
    }

    QAbstractItemView* list() const { return widget<QAbstractItemView>("lstFoundFiles"); }
    QMenu* menu() const { return widget<QMenu>("resultMenu"); }

    // The first click has no modifier and so starts a new selection; the later ones hold Ctrl to
    // add to it. An index given twice would be clicked twice.
    void select(const std::vector<int>& indexes)
    {
        bool first = true;
        for (const int index : indexes) {
            clickRow("lstFoundFiles", index, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }

    void press(Qt::Key key)
    {
        QTest::keyClick(list(), key);
        pump();
    }

    /** Opens the menu with a right click on row, as the window system delivers it, and clicks the action
     *  named actionName in it. */
    void choose(int row, const char* actionName)
    {
        clickRow("lstFoundFiles", row, Qt::NoModifier, Qt::RightButton);
        const QPoint at = list()->visualRect(list()->model()->index(row, 0)).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &request);
        // A failed ASSERT leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(menu()->isVisible());
        QAction* action = widget<QAction>(actionName);
        ASSERT_TRUE(action->isEnabled()) << actionName;
        // Clicks where the menu draws the action, so the action runs through the menu as it does
        // for a user.
        QTest::mouseClick(menu(), Qt::LeftButton, {}, menu()->actionGeometry(action).center());
        pump();
    }

    static QByteArray clipboardData(const char* format)
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data != nullptr ? data->data(QString::fromLatin1(format)) : QByteArray();
    }

    std::vector<std::string> trashed() const { return m_tree.namesIn("Data/Trash/files"); }

    std::optional<testing_support::ScopedVariable> m_dataHome;
};

TEST_F(FolderRowsTest, OpenAndShowInFolderHandTheDesktopTheFolderAsTheRowShowsIt)
{
    // The menu is opened on one of two selected rows, and the action must take both. Opening is
    // recorded path by path, showing in a folder as one request holding both paths.
    select({0, 4});
    choose(4, "actionOpen");
    EXPECT_EQ(m_desktop.opened, rowsOf({0, 4}));
    choose(0, "actionShowInFolder");
    EXPECT_EQ(m_desktop.shownInFolder, std::vector<std::vector<std::string>>{rowsOf({0, 4})});
}

TEST_F(FolderRowsTest, CopySaveAndCopyNameGiveAFolderAsItsRowWithItsNameBare)
{
    // The copied text joins the rows with a line break and has none at the end, while the saved
    // list below ends each row with one.
    select({2, 4});
    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardData("text/plain").toStdString(), rowsOf({2})[0] + "\n" + rowsOf({4})[0]);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(rowsOf({2})[0])),
                           QUrl::fromLocalFile(QString::fromStdString(rowsOf({4})[0]))}))
        << "a folder's URI ends in its \"/\"";

    // Inner's row ends in "/", so taking what follows the last "/" would give an empty name.
    choose(4, "actionCopyName");
    EXPECT_EQ(clipboardData("text/plain"), QByteArray("Inner\ntop.txt"));

    m_desktop.saveTarget = QString::fromStdString(m_tree.path("found.txt"));
    // The file must hold all five rows, whatever is selected.
    choose(0, "actionSaveList");
    std::ostringstream saved;
    saved << std::ifstream(m_tree.path("found.txt")).rdbuf();
    std::string expected;
    for (const std::string& row : rows()) {
        expected += row + "\n";
    }
    EXPECT_EQ(saved.str(), expected);
}

TEST_F(FolderRowsTest, RenamingAFoundFolderRenamesItWithItsWholeNameOfferedAndTheRowsWithinFollow)
{
    clickRow("lstFoundFiles", 0);
    // The answer has to be queued before F2, because the question is asked and answered while the
    // key is handled.
    forms::InputBox::answerNextWith("Pa.pers");
    press(Qt::Key_F2);
    // The selection offered spans the four letters of Docs. The new name has a dot in it, which
    // must be kept as part of a folder's name.
    EXPECT_EQ(forms::InputBox::lastAsked(), "Docs [0,4]");
    EXPECT_EQ(results(), rows("Pa.pers"));
    EXPECT_TRUE(fs::exists(m_tree.path("Work/Pa.pers/Inner/b.txt")));
    EXPECT_FALSE(fs::exists(m_tree.path("Work/Docs")));
    EXPECT_EQ(m_form->Text1.text(), rows("Pa.pers")[0]) << "the box under the list follows";
    EXPECT_EQ(subfolders(), std::vector<std::string>{m_tree.path("Work/Pa.pers")})
        << "the folder list follows";
}

TEST_F(FolderRowsTest, AFoundFolderIsNeitherRenamedOverWhatIsThereNorWhereALinkTookItsPlace)
{
    clickRow("lstFoundFiles", 0);
    forms::InputBox::answerNextWith("top.txt");
    press(Qt::Key_F2);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{
                  rows()[0] + " could not be renamed to top.txt: a file of that name is already there."});

    // The folder is replaced by a link after the rows were listed, so row 2 still ends in "/". A
    // path with a final "/" resolves through the link to Elsewhere, so a check on the row's text
    // as it stands would still find a folder.
    fs::remove_all(m_tree.path("Work/Docs/Inner"));
    m_tree.link(m_tree.path("Elsewhere"), "Work/Docs/Inner");
    clickRow("lstFoundFiles", 2);
    forms::InputBox::answerNextWith("Outer");
    press(Qt::Key_F2);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{rows()[2] + " was not renamed: it is not a folder any more."});
    EXPECT_TRUE(fs::is_symlink(m_tree.path("Work/Docs/Inner")));
    EXPECT_FALSE(fs::exists(m_tree.path("Work/Docs/Outer")));
    EXPECT_EQ(results(), rows());
    EXPECT_EQ(fs::file_size(m_tree.path("Work/top.txt")), 0U);
}

TEST_F(FolderRowsTest, AFoundFolderGoesToTheTrashWithWhatItHoldsAndTheRowsWithinItGoToo)
{
    // Row 3 lies inside Inner and leaves the list with it, so one selected row takes two away and
    // three remain.
    clickRow("lstFoundFiles", 2);
    press(Qt::Key_Delete);
    EXPECT_EQ(trashed(), std::vector<std::string>{"Inner"});
    EXPECT_TRUE(fs::exists(m_tree.path("Data/Trash/files/Inner/b.txt")));
    EXPECT_EQ(results(), rowsOf({0, 1, 4}));
    EXPECT_EQ(m_form->lblCount.caption(), " 3");

    // A file selected with its folder went with the folder: it is not named as one that could not go.
    select({0, 1});
    press(Qt::Key_Delete);
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_EQ(trashed(), (std::vector<std::string>{"Docs", "Inner"}));
    EXPECT_EQ(results(), rowsOf({4}));
    EXPECT_EQ(m_form->lblCount.caption(), " 1");
    EXPECT_TRUE(subfolders().empty()) << "the folder list follows";
}

TEST_F(FolderRowsTest, AFoundFoldersTooltipSaysItIsAFolderAndWhenItChangedWithNoSize)
{
    const QString tip = list()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    // The date depends on when the test runs, so the text is checked up to the point where it
    // begins.
    EXPECT_TRUE(tip.startsWith(QString::fromStdString(rows()[0]) + QStringLiteral("\nFolder\nModified: ")))
        << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("Size"))) << tip.toStdString();
}

} // namespace
