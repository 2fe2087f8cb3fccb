/*
 * Drives the list of found files through its menu, keys, mouse and clipboard, and checks what each
 * action does with the selected results. A test usually searches a Work tree made from
 * resultNames, selects rows by number and picks an action with choose, while paths turns the same
 * numbers into the expected files. m_desktop takes the place of the real desktop: it records what
 * it is asked and its fields decide whether that works, and messages are read back with takeShown.
 * One name holds a byte that is not UTF-8 and one a line break, so what is handed on can be
 * checked byte for byte. The save tests write real files and look at what is left in the folder.
 */
#include "FileSizeLimit.h"
#include "FormTest.h"
#include "QtPrinters.h"
#include "forms/MessageBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// In the walk's order: a folder's subfolders come before its files.
const std::vector<std::string> resultNames = {"Sub/c.txt", "a.txt", std::string("b\xff.txt"),
                                              "line\nbreak.txt"};

// Reads bytes without changing line ends. A file that cannot be opened gives an empty string, just
// as an empty one does.
std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The bare names directly in folder, in no particular order, so a comparison of more than one name
// has to sort them first.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// SetUp makes the files but does not start the form, so a test can still add to the tree; it then
// calls searchWork, or start and clickSearch, itself.
class ResultActionsTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        for (const std::string& name : resultNames) {
            m_tree.file("Work/" + name);
        }
    }

    /** Searches Work for every file; the results are those of resultNames, in that order. */
    void searchWork()
    {
        start();
        clickSearch();
        // The row numbers used in the tests rest on this order. A failure here leaves only this
        // helper, and the test goes on with it recorded.
        ASSERT_EQ(results(), paths({0, 1, 2, 3}));
    }

    // Takes rows as places in resultNames, from 0 to 3, so it fits the list only while that shows
    // these four files in this order.
    std::vector<std::string> paths(const std::vector<int>& rows) const
    {
        std::vector<std::string> chosen;
        chosen.reserve(rows.size());
        for (const int row : rows) {
            chosen.push_back(m_tree.path("Work/" + resultNames[static_cast<std::size_t>(row)]));
        }
        return chosen;
    }

    QAbstractItemView* list() const { return widget<QAbstractItemView>("lstFoundFiles"); }
    QMenu* menu() const { return widget<QMenu>("resultMenu"); }

    void select(const std::vector<int>& rows)
    {
        bool first = true;
        for (const int row : rows) {
            // The plain first click drops any earlier selection and the Control clicks add to it.
            // A Control click on a selected row would take it out again, so a row must not be
            // given twice.
            clickRow("lstFoundFiles", row, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }

    /**
     * Right-clicks row as the window system delivers it: the button's press and release, and the
     * request for a context menu that Qt makes of them (QTest sends no such request itself).
     */
    void rightClickRow(int row)
    {
        // The press is what selects the row, so it has to come before the request for the menu.
        clickRow("lstFoundFiles", row, Qt::NoModifier, Qt::RightButton);
        const QPoint at = list()->visualRect(list()->model()->index(row, 0)).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        // sendEvent returns once the event has been handled, so the menu can be looked at straight
        // away and the request can live on the stack.
        QApplication::sendEvent(list()->viewport(), &request);
    }

    /** Opens the menu with a right click on row and clicks the action named actionName in it. */
    void choose(int row, const char* actionName)
    {
        // A right click on a selected row keeps the whole selection, and one on another row
        // replaces it. So after select({2, 3}), choose(0, ...) acts on row 0 alone, while after
        // select({0, 2}), choose(2, ...) acts on both.
        rightClickRow(row);
        ASSERT_TRUE(menu()->isVisible());
        QAction* action = widget<QAction>(actionName);
        ASSERT_TRUE(action->isEnabled()) << actionName;
        // Clicks the place where the menu draws the action, so the menu has to be open and the
        // action in it.
        QTest::mouseClick(menu(), Qt::LeftButton, {}, menu()->actionGeometry(action).center());
        pump();
        EXPECT_FALSE(menu()->isVisible());
    }

    QMenu* openWithMenu() const { return widget<QMenu>("openWithMenu"); }

    /** Opens the menu with a right click on row, then its Open with submenu with its shortcut key. */
    void showOpenWith(int row)
    {
        rightClickRow(row);
        ASSERT_TRUE(menu()->isVisible());
        ASSERT_TRUE(widget<QAction>("actionOpenWith")->isEnabled());
        // W is the letter marked in "Open &with".
        QTest::keyClick(menu(), Qt::Key_W);
        pump();
        ASSERT_TRUE(openWithMenu()->isVisible());
    }

    /** The entries of the open Open with submenu, separators left out, each as text and whether it is
     * enabled. */
    std::vector<std::pair<std::string, bool>> openWithEntries() const
    {
        std::vector<std::pair<std::string, bool>> entries;
        for (const QAction* action : openWithMenu()->actions()) {
            if (!action->isSeparator()) {
                // The text is the raw one, in which an ampersand of the program's name stands
                // doubled.
                entries.emplace_back(action->text().toStdString(), action->isEnabled());
            }
        }
        return entries;
    }

    /** Clicks the entry of the open Open with submenu that shows text. */
    void chooseOpenWith(const char* text)
    {
        for (QAction* action : openWithMenu()->actions()) {
            // Compares raw texts, so a program named "View & Print" has to be asked for as "View
            // && Print".
            if (action->text() == QString::fromUtf8(text)) {
                QTest::mouseClick(openWithMenu(), Qt::LeftButton, {},
                                  openWithMenu()->actionGeometry(action).center());
                pump();
                EXPECT_FALSE(menu()->isVisible());
                return;
            }
        }
        // Reached only when no entry matched, because a match returns from inside the loop.
        FAIL() << "no entry " << text << " in Open with";
    }

    /** The bytes of the folder Work as a file URI, made by Qt, to which a name's encoded bytes are added. */
    QByteArray workUri() const
    {
        return QUrl::fromLocalFile(QString::fromStdString(m_tree.path("Work"))).toEncoded();
    }

    static QByteArray clipboardData(const char* format)
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // An empty result can mean that the clipboard has nothing in this format as well as that
        // its data is empty.
        return data != nullptr ? data->data(QString::fromLatin1(format)) : QByteArray();
    }
};

TEST_F(ResultActionsTest, TheMenuOpensOnARightClickTheMenuKeyAndShiftF10WithWhatTheSelectionAllows)
{
    start();
    const auto enabledActions = [this] {
        std::vector<std::string> enabled;
        for (const QAction* action : menu()->actions()) {
            if (!action->isSeparator() && action->isEnabled()) {
                enabled.push_back(action->text().toStdString());
            }
        }
        return enabled;
    };
    // Key presses act on the list's current row and selection, so it takes the focus first.
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(menu()->isVisible());
    EXPECT_TRUE(enabledActions().empty()) << "with no result, nothing can be done";
    // Each part closes the menu again, so that the next check sees one opened by its own key or
    // click.
    menu()->hide();

    clickSearch();
    rightClickRow(1);
    ASSERT_TRUE(menu()->isVisible());
    EXPECT_EQ(enabledActions(),
              (std::vector<std::string>{"&Open", "Open &with", "Show in &folder", "&Copy path", "Copy &name",
                                        "Copy &all results", "&Save list...", "Rena&me...", "Move to &Trash",
                                        "Sort &by", "S&how only"}));
    EXPECT_EQ(m_form->lstFoundFiles.selectedIndexes(), std::vector<int>{1})
        << "the right click selected its row";
    menu()->hide();

    // Control+A selects all four rows and Control+Space then takes out the current one, row 1,
    // which leaves 0, 2 and 3. That shows the right click also made its row the current one; the
    // second Control+Space puts it back.
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_EQ(m_form->lstFoundFiles.selectedIndexes(), (std::vector<int>{0, 2, 3}));
    QTest::keyClick(list(), Qt::Key_Space, Qt::ControlModifier);
    // The window system turns the Menu key into a request for a context menu from the keyboard.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), list()->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(list(), &menuKey);
    ASSERT_TRUE(menu()->isVisible());
    EXPECT_TRUE(menu()->geometry().intersects(QRect(list()->mapToGlobal(QPoint(0, 0)), list()->size())))
        << "the menu opens over the list";
    menu()->hide();

    // Selecting row 0 and taking it out again leaves results but no selection, so only the actions
    // on the whole list stay enabled.
    select({0});
    QTest::keyClick(list(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(m_form->lstFoundFiles.selectedIndexes().empty());
    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(enabledActions(),
              (std::vector<std::string>{"Copy &all results", "&Save list...", "Sort &by", "S&how only"}));
    menu()->hide();
}

TEST_F(ResultActionsTest, CopyPathPutsTheSelectedPathsOnTheClipboardByteForByteAsTextAndAsFiles)
{
    searchWork();
    select({2, 3});
    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    const std::vector<std::string> copied = paths({2, 3});
    // As text the paths are joined by a line break with none at the end. The second path holds a
    // line break of its own, which goes out as it is.
    EXPECT_EQ(clipboardData("text/plain").toStdString(), copied[0] + "\n" + copied[1]);
    // In a URI the byte 0xFF becomes %FF and the line break %0A, so each file stays on one line.
    // This format ends each line with CR LF, the last one included.
    EXPECT_EQ(clipboardData("text/uri-list"),
              workUri() + "/b%FF.txt\r\n" + workUri() + "/line%0Abreak.txt\r\n");
    // This format starts with the word "copy", parts its lines with a plain line feed and has none
    // at the end.
    EXPECT_EQ(clipboardData("x-special/gnome-copied-files"),
              "copy\n" + workUri() + "/b%FF.txt\n" + workUri() + "/line%0Abreak.txt");
    // These three bytes are U+FFFD in UTF-8, which is what the 0xFF in the name would become if
    // the path went through a QString.
    EXPECT_FALSE(clipboardData("text/plain").contains("\xef\xbf\xbd")) << "no replacement mark";

    // Row 0 was not selected, so the right click replaces the selection and one path is copied,
    // not three.
    choose(0, "actionCopyPath");
    EXPECT_EQ(clipboardData("text/plain").toStdString(), paths({0})[0]);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl(workUri() + "/Sub/c.txt")});
}

TEST_F(ResultActionsTest, CopyNamePutsTheBareNamesOfTheSelectedFilesOnTheClipboardByteForByte)
{
    searchWork();
    select({0, 2});
    // Row 2 is part of the selection, so both names are copied. The first loses its folder:
    // "Sub/c.txt" becomes "c.txt".
    choose(2, "actionCopyName");
    EXPECT_EQ(clipboardData("text/plain"), QByteArray("c.txt\nb\xFF.txt"));
    // The text is offered under a second type as well, and a program that asks for that one must
    // get the same bytes.
    EXPECT_EQ(clipboardData("text/plain;charset=utf-8"), QByteArray("c.txt\nb\xFF.txt"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->urls().isEmpty()) << "names are not files";
}

TEST_F(ResultActionsTest, CopyingFromTheBoxUnderTheListGivesThePathsBytes)
{
    // The box copied its shown text, with a replacement mark for a byte that is not UTF-8.
    searchWork();
    clickRow("lstFoundFiles", 2);
    auto* box = widget<QLineEdit>("Text1");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardData("text/plain").toStdString(), paths({2})[0]);
    // Only the name selected, from just after the last "/".
    const qsizetype slash = box->text().lastIndexOf(QLatin1Char('/'));
    // The box counts the characters it shows, not the bytes of the path, so the copy has to lead
    // from the selected characters back to the bytes behind them.
    box->setSelection(static_cast<int>(slash + 1), static_cast<int>(box->text().size() - slash - 1));
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardData("text/plain").toStdString(), std::string("b\xff.txt"));
}

TEST_F(ResultActionsTest, CopyAllResultsCopiesEveryEntryInListOrder)
{
    searchWork();
    // One row is selected although all are to be copied, so a copy of the selection alone would
    // show.
    select({2});
    choose(2, "actionCopyAll");
    std::string expected;
    for (const std::string& path : paths({0, 1, 2, 3})) {
        expected += (expected.empty() ? "" : "\n") + path;
    }
    EXPECT_EQ(clipboardData("text/plain").toStdString(), expected);
    // The line break inside a name is encoded, so the number of line ends is the number of files.
    EXPECT_EQ(clipboardData("text/uri-list").count("\r\n"), 4);
}

TEST_F(ResultActionsTest, EnterADoubleClickAndOpenInTheMenuOpenTheSelectedFiles)
{
    searchWork();
    // A double click reaches the view as a click followed by a double click event.
    const QPoint fourth = list()->visualRect(list()->model()->index(3, 0)).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, fourth);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, fourth);
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, fourth);
    // Exactly one entry: the first click opened nothing and the double click opened the file once.
    EXPECT_EQ(m_desktop.opened, paths({3}));

    m_desktop.opened.clear();
    select({0, 2});
    QTest::keyClick(list(), Qt::Key_Return);
    // Enter opens the whole selection, not just the current row, which is the one clicked last.
    EXPECT_EQ(m_desktop.opened, paths({0, 2}));

    m_desktop.opened.clear();
    choose(1, "actionOpen");
    EXPECT_EQ(m_desktop.opened, paths({1}));
    EXPECT_TRUE(m_desktop.shownInFolder.empty());

    choose(1, "actionShowInFolder");
    // One request that carries a list of files, hence the list within a list.
    EXPECT_EQ(m_desktop.shownInFolder, std::vector<std::vector<std::string>>{paths({1})});
}

// Show in folder asked a file manager that was not there, or opened a folder with nothing, and said nothing.
TEST_F(ResultActionsTest, ShowInFolderSaysSoWhenNoFileManagerCanShowTheFiles)
{
    searchWork();
    // Makes the desktop refuse at once, while the request is still running.
    m_desktop.showsInFolder = false;
    select({0, 2});
    choose(2, "actionShowInFolder");
    EXPECT_EQ(m_desktop.shownInFolder, std::vector<std::vector<std::string>>{paths({0, 2})});
    const std::string message =
        "No file manager was found to show:\n\n" + paths({0})[0] + "\n" + paths({2})[0];
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{message});

    // The file manager's refusal may come only after the request has returned.
    m_desktop.showsInFolder = true;
    choose(2, "actionShowInFolder");
    EXPECT_TRUE(forms::MessageBox::takeShown().empty()) << "nothing has failed yet";
    // The request leaves this function behind for a later failure. It is checked first, because
    // calling an empty one would throw.
    ASSERT_TRUE(m_desktop.showFailedLater);
    m_desktop.showFailedLater(paths({0, 2}));
    // The late refusal has to give the same message as the one made at once.
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{message});
}

TEST_F(ResultActionsTest, OpenWithListsTheProgramsForTheFirstSelectedFileDefaultFirstWhenItShows)
{
    searchWork();
    // The ampersand in the second name would mark a shortcut letter in a menu, so the entry has to
    // show it doubled.
    m_desktop.applications = {{"org.example.Editor.desktop", QStringLiteral("Editor"), {}, true},
                              {"viewer.desktop", QStringLiteral("View & Print"), {}, false}};
    select({1, 2});
    rightClickRow(2);
    ASSERT_TRUE(menu()->isVisible());
    const QList<QAction*> actions = menu()->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[1]->objectName().toStdString(), "actionOpenWith") << "Open with comes right after Open";
    // Opening the menu itself must not ask for the programs; that waits until the submenu shows.
    EXPECT_TRUE(m_desktop.applicationsAskedFor.empty())
        << "the programs were asked for before Open with showed";
    menu()->hide();

    showOpenWith(2);
    // The right click was on row 2, yet the question is about row 1, the first of the selection in
    // list order.
    EXPECT_EQ(m_desktop.applicationsAskedFor, paths({1})) << "asked for the first selected file";
    EXPECT_EQ(openWithEntries(),
              (std::vector<std::pair<std::string, bool>>{{"Editor", true}, {"View && Print", true}}));
    chooseOpenWith("View && Print");
    using OpenedWith = testing_support::RecordingDesktop::OpenedWith;
    // One request with the program's id and both files, not one request for each file.
    EXPECT_EQ(m_desktop.openedWith, (std::vector<OpenedWith>{{"viewer.desktop", paths({1, 2})}}))
        << "every selected file, with its bytes";
    EXPECT_TRUE(m_desktop.opened.empty());
}

// The desktop could tell a file's type by its name alone: the menu gave it no bytes of the file to go by.
TEST_F(ResultActionsTest, OpenWithGivesTheDesktopTheFirstBytesOfTheFileItAsksAbout)
{
    std::ofstream(m_tree.path("Work/a.txt"), std::ios::binary) << "Dear diary,\n";
    searchWork();
    m_desktop.applications = {{"editor.desktop", QStringLiteral("Editor"), {}, true}};
    // Makes the desktop read the file's start while it is asked for programs; what it got is kept
    // in firstBytesRead.
    m_desktop.readsFirstBytes = true;
    select({1, 2});
    showOpenWith(2);
    EXPECT_EQ(m_desktop.applicationsAskedFor, paths({1}));
    EXPECT_EQ(m_desktop.firstBytesRead, std::vector<std::optional<std::string>>{"Dear diary,\n"});
    EXPECT_EQ(openWithEntries(), (std::vector<std::pair<std::string, bool>>{{"Editor", true}}));
    menu()->hide();

    // Gone since it was found, the file leaves its type to its name.
    fs::remove(m_tree.path("Work/a.txt"));
    // Row 1 is still selected, so the question is again about a.txt. Its bytes can no longer be
    // had, which is recorded as an empty optional, and the programs are offered all the same.
    showOpenWith(1);
    EXPECT_EQ(m_desktop.firstBytesRead,
              (std::vector<std::optional<std::string>>{"Dear diary,\n", std::nullopt}));
    EXPECT_EQ(openWithEntries(), (std::vector<std::pair<std::string, bool>>{{"Editor", true}}));
    menu()->hide();
}

TEST_F(ResultActionsTest, OpenWithOffersNothingWhenTheDesktopHasNoProgramAndNeedsASelection)
{
    searchWork();
    select({0});
    showOpenWith(0);
    // With no program the submenu still has one entry, disabled, so that it does not open empty.
    EXPECT_EQ(openWithEntries(), (std::vector<std::pair<std::string, bool>>{{"No applications", false}}));
    menu()->hide();
    EXPECT_TRUE(m_desktop.openedWith.empty());

    // There is a program now, so only the missing selection can be the cause of the disabled
    // action below.
    m_desktop.applications = {{"editor.desktop", QStringLiteral("Editor"), {}, false}};
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(m_form->lstFoundFiles.selectedIndexes().empty());
    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(menu()->isVisible());
    EXPECT_FALSE(widget<QAction>("actionOpenWith")->isEnabled()) << "Open with without a selection";
    menu()->hide();
}

// A program chosen in Open with that could not be started left the user with no word of it, and then
// with no word of why: the desktop's reason went to standard error only.
TEST_F(ResultActionsTest, OpenWithAProgramThatCannotStartSaysSoNamingTheFilesAndWhy)
{
    searchWork();
    m_desktop.applications = {{"broken.desktop", QStringLiteral("Broken"), {}, true}};
    // The program is still chosen and the request recorded; only starting it fails.
    m_desktop.opensWith = false;
    select({2, 3});
    showOpenWith(3);
    chooseOpenWith("Broken");
    using OpenedWith = testing_support::RecordingDesktop::OpenedWith;
    EXPECT_EQ(m_desktop.openedWith, (std::vector<OpenedWith>{{"broken.desktop", paths({2, 3})}}));
    // The message gives the program's name, then each file on a line of its own, then after an
    // empty line the reason the desktop gave.
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Broken could not open:\n\n" + paths({2})[0] + "\n" + paths({3})[0] +
                                       "\n\nUnable to find terminal required for application."});
}

// With no program to open a file with, opening one said nothing: the reason went to standard error.
TEST_F(ResultActionsTest, OpeningFilesNoProgramTakesSaysSoNamingEachOne)
{
    searchWork();
    m_desktop.opens = false;
    select({0, 2});
    choose(2, "actionOpen");
    // Both files were handed to the desktop before it refused, and the message below then names
    // them together.
    EXPECT_EQ(m_desktop.opened, paths({0, 2}));
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{"No program was found to open:\n\n" +
                                                                       paths({0})[0] + "\n" + paths({2})[0]});
}

TEST_F(ResultActionsTest, OpeningManyFilesAtOnceAsksFirst)
{
    for (int i = 0; i < 12; ++i) {
        m_tree.file("Work/Sub/many" + std::to_string(i + 10) + ".txt");
    }
    start();
    clickSearch();
    // The 12 files made here and the 4 from SetUp.
    ASSERT_EQ(m_form->lstFoundFiles.listCount(), 16);
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{"Open 16 files at once?"});
    EXPECT_TRUE(m_desktop.opened.empty()) << "the answer was No";

    // Yes holds for the one key press only. The answer is static, so left in place it would also
    // answer questions of later tests.
    forms::MessageBox::answerQuestionsWith(true);
    QTest::keyClick(list(), Qt::Key_Return);
    forms::MessageBox::answerQuestionsWith(false);
    EXPECT_EQ(forms::MessageBox::takeShown().size(), 1U);
    // The refused question left the selection as it was, so the second Enter acts on the same 16
    // files.
    EXPECT_EQ(m_desktop.opened, results());
}

TEST_F(ResultActionsTest, SaveListWritesEveryEntryOneALineWithItsBytes)
{
    searchWork();
    // No saveTarget is set yet, which stands for a dialog that was cancelled.
    choose(0, "actionSaveList");
    EXPECT_EQ(m_desktop.saveTargetsAsked, 1);
    EXPECT_TRUE(filesIn(m_tree.path("Work")).size() == 4) << "a cancelled dialog writes nothing";

    // A folder of its own, so that the look at its contents below shows whether the save left
    // anything beside the list.
    m_tree.folder("Lists");
    m_desktop.saveTarget = QString::fromStdString(m_tree.path("Lists/found.txt"));
    choose(0, "actionSaveList");
    std::string expected;
    for (const std::string& path : paths({0, 1, 2, 3})) {
        // Each line ends in a line break, the last one too, unlike the text put on the clipboard.
        expected += path + "\n";
    }
    EXPECT_EQ(contentsOf(m_tree.path("Lists/found.txt")), expected);
    EXPECT_EQ(filesIn(m_tree.path("Lists")), std::vector<std::string>{"found.txt"});
}

TEST_F(ResultActionsTest, ASaveThatFailsSaysWhyAndLeavesTheTargetAsItWas)
{
    searchWork();
    m_tree.file("Lists/found.txt");
    std::ofstream(m_tree.path("Lists/found.txt")) << "kept\n";

    // The folder Missing was not made, so nothing can be written there.
    m_desktop.saveTarget = QString::fromStdString(m_tree.path("Missing/found.txt"));
    choose(0, "actionSaveList");
    std::vector<std::string> shown = forms::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1U);
    // Checks only how the message begins; the system's reason that follows the colon is left open.
    EXPECT_EQ(shown[0].rfind("The list could not be saved to " + m_tree.path("Missing/found.txt") + ": ", 0),
              0U)
        << shown[0];

    m_desktop.saveTarget = QString::fromStdString(m_tree.path("Lists/found.txt"));
    {
        // Lets no file grow past 16 bytes. The list is longer, so writing it fails part of the
        // way, as on a full disk. The limit is lifted at the end of the block, before the checks.
        const testing_support::FileSizeLimit fullDisk(16);
        ASSERT_TRUE(fullDisk.set());
        choose(0, "actionSaveList");
    }
    shown = forms::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1U);
    // The system's own text for a write past the limit, which shows that the real cause reaches
    // the user.
    EXPECT_NE(shown[0].find("File too large"), std::string::npos) << shown[0];
    EXPECT_EQ(contentsOf(m_tree.path("Lists/found.txt")), "kept\n");
    EXPECT_EQ(filesIn(m_tree.path("Lists")), std::vector<std::string>{"found.txt"})
        << "no partial file is left";

    // Root may write in a folder whatever its mode, so this case would not fail there.
    if (geteuid() != 0) {
        // In a folder that cannot be written to, no file can be made or replaced, even though the
        // target itself could be opened. The mode is put back right after the save, so the tree
        // can be changed and removed again.
        chmod(m_tree.path("Lists").c_str(), 0555);
        choose(0, "actionSaveList");
        chmod(m_tree.path("Lists").c_str(), 0755);
        shown = forms::MessageBox::takeShown();
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(contentsOf(m_tree.path("Lists/found.txt")), "kept\n");
    }
}

TEST_F(ResultActionsTest, SavingToALinkNamesWhereItLeadsFirstAndNeverWritesThroughAPlantedOne)
{
    // The save resolved the link itself and replaced what it led to, asked only about the link.
    searchWork();
    m_tree.file("Lists/real.txt");
    std::ofstream(m_tree.path("Lists/real.txt")) << "kept\n";
    // The link holds a bare name, which leads to the file beside it in Lists; the question has to
    // give the full path of both.
    m_tree.link("real.txt", "Lists/found.txt");
    m_desktop.saveTarget = QString::fromStdString(m_tree.path("Lists/found.txt"));
    const std::string question = m_tree.path("Lists/found.txt") + " is a link to " +
                                 m_tree.path("Lists/real.txt") + ".\n\nReplace " +
                                 m_tree.path("Lists/real.txt") + " with the list?";
    forms::MessageBox::answerQuestionsWith(false);
    choose(0, "actionSaveList");
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{question});
    EXPECT_EQ(contentsOf(m_tree.path("Lists/real.txt")), "kept\n");
    forms::MessageBox::answerQuestionsWith(true);
    choose(0, "actionSaveList");
    forms::MessageBox::answerQuestionsWith(false);
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{question});
    // Compares only as much as the first path is long, which is enough to tell the list from
    // "kept".
    EXPECT_EQ(contentsOf(m_tree.path("Lists/real.txt")).substr(0, paths({0})[0].size()), paths({0})[0]);

    if (geteuid() != 0) {
        // The part above has run by now and its failures still count, although the test is
        // reported as skipped.
        GTEST_SKIP() << "a link of another user's can be made only as root";
    }
    m_tree.file("Private/victim.txt");
    std::ofstream(m_tree.path("Private/victim.txt")) << "secret\n";
    m_tree.folder("Shared");
    // A folder that all may write to, with the sticky bit, as /tmp is.
    ASSERT_EQ(chmod(m_tree.path("Shared").c_str(), 01777), 0);
    m_tree.link(m_tree.path("Private/victim.txt"), "Shared/found.txt");
    // lchown gives away the link itself. chown would follow it and give away the file it leads to,
    // and the link would still be the user's own.
    ASSERT_EQ(lchown(m_tree.path("Shared/found.txt").c_str(), 65534, 65534), 0);
    m_desktop.saveTarget = QString::fromStdString(m_tree.path("Shared/found.txt"));
    choose(0, "actionSaveList");
    // A plain refusal and no question, so the user cannot agree to write through this link.
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"The list was not saved: " + m_tree.path("Shared/found.txt") +
                                       " is a link that another user made in a shared folder, leading to " +
                                       m_tree.path("Private/victim.txt") + "."});
    EXPECT_EQ(contentsOf(m_tree.path("Private/victim.txt")), "secret\n");

    // A link of the user's own that leads to the planted one was followed through it.
    m_tree.link(m_tree.path("Shared/found.txt"), "Lists/through.txt");
    m_desktop.saveTarget = QString::fromStdString(m_tree.path("Lists/through.txt"));
    choose(0, "actionSaveList");
    // The message names both the link that was chosen and the one on the way that caused the
    // refusal.
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"The list was not saved: " + m_tree.path("Lists/through.txt") +
                                       " leads through " + m_tree.path("Shared/found.txt") +
                                       ", a link that another user made in a shared folder, to " +
                                       m_tree.path("Private/victim.txt") + "."});
    EXPECT_EQ(contentsOf(m_tree.path("Private/victim.txt")), "secret\n");
}

// A save replaced a named pipe or a device with a regular file: the check before it looked at links only.
TEST_F(ResultActionsTest, AListReplacesOnlyARegularFileAndWhatElseIsThereIsNamedAndLeftAsItWas)
{
    searchWork();
    std::string list;
    for (const std::string& path : paths({0, 1, 2, 3})) {
        list += path + "\n";
    }
    const auto socketAt = [](const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly shorter, because the zeroed address must keep a zero byte after the path, which
        // copy does not write.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // The entry that bind made in the folder stays there after the socket is closed.
        close(listening);
    };
    // In each row "@" stands for the row's own folder; a link made leads where it says, within it.
    struct Target {
        // What the save dialog returns, as a path within the row's folder.
        const char* chosen;
        std::vector<std::pair<const char*, const char*>> links;
        // The entry at the end of the links, which is looked at after the save. Its name also
        // decides what is made there beforehand.
        const char* replaced;
        mode_t kindAfter;
        // The one message expected, or empty when the save is to go through without a word.
        std::string said;
    };
    // A regular file picked directly is replaced without a question from the form, and only a link
    // to one raises it. Through two links the message names the chosen link and the end of the
    // chain, not the link between: to-to-list is said to lead to list.txt. In the last two rows
    // the link leads to itself, once as the target and once as a folder on the way to it.
    const std::vector<Target> targets = {
        {"list.txt", {}, "list.txt", S_IFREG, ""},
        {"new.txt", {}, "new.txt", S_IFREG, ""},
        {"to-list",
         {{"to-list", "list.txt"}},
         "list.txt",
         S_IFREG,
         "@/to-list is a link to @/list.txt.\n\nReplace @/list.txt with the list?"},
        {"to-to-list",
         {{"to-to-list", "to-list"}, {"to-list", "list.txt"}},
         "list.txt",
         S_IFREG,
         "@/to-to-list is a link to @/list.txt.\n\nReplace @/list.txt with the list?"},
        {"pipe", {}, "pipe", S_IFIFO, "The list was not saved: @/pipe is a named pipe, not a file."},
        {"null", {}, "null", S_IFCHR, "The list was not saved: @/null is a device, not a file."},
        {"socket", {}, "socket", S_IFSOCK, "The list was not saved: @/socket is a socket, not a file."},
        {"Sub", {}, "Sub", S_IFDIR, "The list was not saved: @/Sub is a folder, not a file."},
        {"to-pipe",
         {{"to-pipe", "pipe"}},
         "pipe",
         S_IFIFO,
         "The list was not saved: @/to-pipe is a link to @/pipe, a named pipe, not a file."},
        {"to-to-pipe",
         {{"to-to-pipe", "to-pipe"}, {"to-pipe", "pipe"}},
         "pipe",
         S_IFIFO,
         "The list was not saved: @/to-to-pipe is a link to @/pipe, a named pipe, not a file."},
        {"to-null",
         {{"to-null", "null"}},
         "null",
         S_IFCHR,
         "The list was not saved: @/to-null is a link to @/null, a device, not a file."},
        {"to-sub",
         {{"to-sub", "Sub"}},
         "Sub",
         S_IFDIR,
         "The list was not saved: @/to-sub is a link to @/Sub, a folder, not a file."},
        {"loop",
         {{"loop", "loop"}},
         "loop",
         S_IFLNK,
         "The list was not saved: @/loop is a link that leads round a loop of links, not to a file."},
        {"loop/list.txt",
         {{"loop", "loop"}},
         "loop",
         S_IFLNK,
         "The list was not saved: @/loop/list.txt leads round a loop of links, not to a file."},
    };
    // Yes to each question, so where nothing is replaced it was the form that refused and not the
    // answer.
    forms::MessageBox::answerQuestionsWith(true);
    for (std::size_t row = 0; row < targets.size(); ++row) {
        const Target& target = targets[row];
        const std::string folder = "T" + std::to_string(row);
        const auto inRow = [&](std::string text) {
            for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
                text.replace(at, 1, m_tree.path(folder));
            }
            return text;
        };
        const std::string replaced = m_tree.path(folder + "/" + target.replaced);
        m_tree.folder(folder);
        // No branch takes new.txt or loop: the first must not exist before the save, and the
        // second is made with the links below.
        if (std::string_view(target.replaced) == "list.txt") {
            std::ofstream(replaced) << "kept\n";
        } else if (std::string_view(target.replaced) == "pipe") {
            m_tree.fifo(folder + "/pipe");
        } else if (std::string_view(target.replaced) == "Sub") {
            m_tree.folder(folder + "/Sub");
        } else if (std::string_view(target.replaced) == "socket") {
            socketAt(replaced);
        } else if (std::string_view(target.replaced) == "null") {
            if (geteuid() != 0) {
                std::cout << "a device is made only as root: " << target.chosen << " not tried\n";
                // Leaves the row before its links are made; the other rows do not depend on it.
                continue;
            }
            // On Linux these numbers are the null device, so a write that did get through would do
            // no harm.
            ASSERT_EQ(mknod(replaced.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        }
        for (const auto& [at, leadsTo] : target.links) {
            m_tree.link(leadsTo, folder + "/" + at);
        }
        // Taken once everything is made and before the save, so that a difference below can only
        // come from the save.
        std::vector<std::string> before = filesIn(m_tree.path(folder));
        m_desktop.saveTarget = QString::fromStdString(m_tree.path(folder + "/" + target.chosen));
        choose(0, "actionSaveList");

        const std::vector<std::string> said =
            target.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{inRow(target.said)};
        EXPECT_EQ(forms::MessageBox::takeShown(), said) << target.chosen;
        // lstat looks at the entry itself. stat would follow the link and fail on the loop.
        struct stat after {};
        ASSERT_EQ(lstat(replaced.c_str(), &after), 0) << target.chosen;
        EXPECT_EQ(after.st_mode & S_IFMT, target.kindAfter) << target.chosen;
        if (target.kindAfter == S_IFREG) {
            EXPECT_EQ(contentsOf(replaced), list) << target.chosen;
        }
        // Still being a device is not enough: the same numbers show that it was not replaced by
        // another.
        if (target.kindAfter == S_IFCHR) {
            EXPECT_EQ(after.st_rdev, makedev(1, 3)) << target.chosen;
        }
        // A save through a link replaces the file at its end, so the link must still be a link and
        // lead where it did.
        for (const auto& [at, leadsTo] : target.links) {
            EXPECT_EQ(fs::read_symlink(m_tree.path(folder + "/" + at)), leadsTo) << target.chosen;
        }
        // The one row in which the save adds a name to the folder rather than replacing what is
        // there.
        if (std::string_view(target.chosen) == "new.txt") {
            before.emplace_back("new.txt");
        }
        std::vector<std::string> now = filesIn(m_tree.path(folder));
        std::sort(before.begin(), before.end());
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, before) << target.chosen << ": nothing else is left in the folder";
    }
    forms::MessageBox::answerQuestionsWith(false);
}

TEST_F(ResultActionsTest, DraggingSelectedResultsCarriesThemAsFilesAndAsText)
{
    searchWork();
    select({1, 2});
    QByteArray carriedText;
    QByteArray carriedUris;
    // The drag runs its own event loop until the button is released; what it carries is read there.
    QTimer duringDrag;
    duringDrag.setSingleShot(true);
    QObject::connect(&duringDrag, &QTimer::timeout, list(), [&] {
        // The drag is found as a child of the list, so this works only while it is under way.
        if (const auto* drag = list()->findChild<QDrag*>()) {
            carriedText = drag->mimeData()->data(QStringLiteral("text/plain"));
            carriedUris = drag->mimeData()->data(QStringLiteral("text/uri-list"));
        }
        // Released whether or not a drag was found, because a drag would go on until the button
        // comes up and hold the test.
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton);
    });
    // Set before the mouse moves, because the move that starts the drag does not return until the
    // drag is over.
    duringDrag.start(0);
    const QPoint from = list()->visualRect(list()->model()->index(1, 0)).center();
    // The press is on a row that is already selected and must not narrow the selection to it, or
    // only one file would be carried.
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, from);
    // A press becomes a drag once the mouse has moved by startDragDistance, so both moves go well
    // past that.
    QTest::mouseMove(list()->viewport(), from + QPoint(0, 2 * QApplication::startDragDistance()));
    QTest::mouseMove(list()->viewport(), from + QPoint(0, 4 * QApplication::startDragDistance()));
    pump();
    const std::vector<std::string> dragged = paths({1, 2});
    EXPECT_EQ(carriedText.toStdString(), dragged[0] + "\n" + dragged[1]);
    EXPECT_EQ(carriedUris, workUri() + "/a.txt\r\n" + workUri() + "/b%FF.txt\r\n");
    EXPECT_EQ(m_form->lstFoundFiles.selectedIndexes(), (std::vector<int>{1, 2}))
        << "the drag kept the selection";
}

} // namespace
