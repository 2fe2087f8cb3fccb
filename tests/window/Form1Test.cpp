/*
 * Drives the main window with simulated clicks, keys and wheel turns, and checks where the focus
 * goes, what the controls show and which messages appear. Each test starts from a small folder
 * tree, opens the window on its Work folder, and reads results through the form or from widgets
 * found by name. A change of drive or folder is followed from its own control to the file list and
 * the status label. Read errors are set for single paths through m_reader. Messages are collected
 * with takeShown, so a later check sees just the new ones.
 */
#include "FormTest.h"
#include "QtPrinters.h"
#include "forms/MessageBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class Form1Test : public testing_support::FormTest {
protected:
    // The window is not started here, so a test can add folders or read errors first. Locked is an
    // ordinary folder until a test makes reading it fail.
    void SetUp() override
    {
        FormTest::SetUp();
        m_tree.file("Work/alpha.txt")
            .file("Work/Maps/map.txt")
            .file("Work/Notes/note.txt")
            .folder("Work/Locked")
            .folder("Volume/data");
    }
};

TEST_F(Form1Test, TheWindowStartsIdleWithThePatternReadyAndTheFocusOnSearch)
{
    Form1& form = start();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vastro"));
    // The size leaves five pixels beyond the lowest control: Text1 ends at 8 + 449 = 457 across
    // and 256 + 19 = 275 down.
    EXPECT_EQ(form.size(), QSize(462, 280));
    // The icon is drawn from its SVG, so a large one, as a task switcher shows it, is as sharp as a small.
    const QImage largeIcon = form.windowIcon().pixmap(QSize(256, 256)).toImage();
    // QIcon does not enlarge a raster picture, so a pixmap of the full size asked for shows that
    // the icon can be drawn that large.
    EXPECT_EQ(largeIcon.size(), QSize(256, 256));
    EXPECT_EQ(largeIcon.pixelColor(144, 120), QColor(0xBF, 0xE3, 0xFF)) << "the lens";
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Both labels start empty, which lets other tests tell from their text whether a search or a
    // change of folder has happened.
    EXPECT_EQ(widget<QLabel>("lblCount")->text(), QString());
    EXPECT_EQ(widget<QLabel>("lblStatus")->text(), QString());
    EXPECT_EQ(widget<QLabel>("Label1")->text(), QStringLiteral("Found :"));
    EXPECT_EQ(widget<QLineEdit>("txtSearchSpec")->text(), QStringLiteral("*.*"));
    EXPECT_EQ(form.fillist.pattern(), "*.*");
    EXPECT_EQ(form.fillist.path(), m_tree.path("Work"));
    EXPECT_EQ(widget<QLineEdit>("Text1")->text(), QString());
    EXPECT_FALSE(widget("cmdStop")->isVisible());
    EXPECT_TRUE(widget("cmdSearch")->isVisible());
    EXPECT_TRUE(widget("cmdSearch")->isEnabled());
    EXPECT_TRUE(widget("dirList")->isVisible());
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work"));
    EXPECT_EQ(widget<QComboBox>("drvList")->currentText(), QStringLiteral("/ [root]"));
    EXPECT_EQ(widget<QAbstractItemView>("lstFoundFiles")->model()->rowCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), widget("cmdSearch"));
}

TEST_F(Form1Test, ControlsSitWhereTheLayoutPutsThem)
{
    start();
    // Each rectangle is x, y, width and height within the control's parent. txtSearchSpec lies in
    // Frame1, so its top is at 24 + 16 = 40 in the window, level with cmdSearch. cmdStop has the
    // same rectangle as cmdSearch and can take its place.
    const struct {
        const char* name;
        QRect pixels;
    } placements[] = {
        {"Frame1", {8, 24, 321, 49}},     {"txtSearchSpec", {8, 16, 297, 25}},
        {"cmdSearch", {336, 40, 97, 25}}, {"cmdStop", {336, 40, 97, 25}},

        {"drvList", {8, 88, 161, 21}},    {"lstFoundFiles", {184, 104, 273, 147}},
        {"dirList", {8, 120, 161, 126}},  {"Text1", {8, 256, 449, 19}},
    };
    for (const auto& placement : placements) {
        EXPECT_EQ(widget(placement.name)->geometry(), placement.pixels) << placement.name;
    }
    const QRect hidden = widget("chkHidden")->geometry();
    EXPECT_EQ(hidden.topLeft(), QPoint(344, 80));
    EXPECT_EQ(hidden.height(), 17);
    // The width depends on the font that draws the caption, so it is held to a minimum instead of
    // an exact value: 65 pixels, or more where the caption needs it.
    EXPECT_GE(hidden.width(), std::max(65, widget("chkHidden")->sizeHint().width()));
    EXPECT_EQ(widget("txtSearchSpec")->parentWidget(), widget("Frame1"));
    EXPECT_EQ(widget<QLabel>("Label1")->pos(), QPoint(184, 80));
    EXPECT_TRUE(widget("Label1")->font().bold());
    EXPECT_FALSE(widget("drvList")->font().bold());
    // 9.75 points are 13 pixels at 96 dots per inch.
    EXPECT_DOUBLE_EQ(widget("txtSearchSpec")->font().pointSizeF(), 9.75);
}

TEST_F(Form1Test, TabFollowsTheTabIndexesThroughTheVisibleControls)
{
    start();
    // The focus starts on cmdSearch, so seven presses lead once round and back to it. cmdStop is
    // hidden and therefore skipped.
    const char* order[] = {"lstFoundFiles", "drvList",       "dirList",  "chkHidden",
                           "Text1",         "txtSearchSpec", "cmdSearch"};
    for (const char* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), widget(expected)) << expected;
    }
}

TEST_F(Form1Test, OpeningAFolderMovesTheFileListAndTheStatusLabel)
{
    Form1& form = start();
    auto* view = widget<QAbstractItemView>("dirList");
    const int mapsRow = rowOf("dirList", QStringLiteral("Maps"));
    // A single click highlights the row without opening it; the path must stay at Work until the
    // double click.
    clickRow("dirList", mapsRow);
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work"));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                       view->visualRect(view->model()->index(mapsRow, 0)).center());
    pump();
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work/Maps"));
    EXPECT_EQ(form.fillist.path(), m_tree.path("Work/Maps"));
    // The file list must have read the new folder, not merely taken over its path.
    ASSERT_EQ(form.fillist.listCount(), 1);
    EXPECT_EQ(form.fillist.list(0), "map.txt");
    EXPECT_EQ(widget<QLabel>("lblStatus")->text(), QString::fromStdString(m_tree.path("Work/Maps")));
    EXPECT_EQ(view->currentIndex().data().toString(), QStringLiteral("Maps"));

    // The parent entry one row up leads back, with the keyboard this time.
    view->setFocus();
    // Up moves the highlight from Maps to the row of Work, and Return opens it.
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work"));
}

TEST_F(Form1Test, WritingThePathTheListAlreadyHasRaisesNoChange)
{
    Form1& form = start();
    form.dirList.setPath(m_tree.path("Work"));
    pump();
    // A change of folder writes the path into this label, so an empty label shows that none was
    // raised.
    EXPECT_EQ(widget<QLabel>("lblStatus")->text(), QString());
}

TEST_F(Form1Test, AHighlightedFolderOpensBeforeAClickOnSearchIsHandled)
{
    Form1& form = start();
    std::string pathWhenSearchClicked;
    // Notes the path at the moment of the signal. Read after the click, it could not tell a folder
    // opened in time from one opened too late.
    QObject::connect(widget<QPushButton>("cmdSearch"), &QPushButton::clicked,
                     [&] { pathWhenSearchClicked = form.dirList.path(); });
    widget("dirList")->setFocus();
    clickRow("dirList", rowOf("dirList", QStringLiteral("Notes")));
    // Pressing the button takes the focus from the folder list, and that is what opens the
    // highlighted folder.
    QTest::mouseClick(widget("cmdSearch"), Qt::LeftButton);
    EXPECT_EQ(pathWhenSearchClicked, m_tree.path("Work/Notes"));
    EXPECT_EQ(form.fillist.path(), m_tree.path("Work/Notes"));
}

TEST_F(Form1Test, AFolderThatCannotBeOpenedIsReportedAndTheProgramGoesOn)
{
    Form1& form = start();
    // Set after the start, so the window itself opens without an error and the first failure comes
    // from the key below.
    m_reader.failOn(m_tree.path("Work/Locked"), EACCES);
    const int lockedRow = rowOf("dirList", QStringLiteral("Locked"));
    widget("dirList")->setFocus();
    clickRow("dirList", lockedRow);
    QTest::keyClick(widget("dirList"), Qt::Key_Return);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Permission denied: " + m_tree.path("Work/Locked")});

    // The highlight went back to the current folder, so leaving the list reports nothing more.
    QTest::mouseClick(widget("Text1"), Qt::LeftButton);
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());

    // The second way to the same error: the row is highlighted again and the list loses the focus,
    // without Return being pressed.
    widget("dirList")->setFocus();
    clickRow("dirList", lockedRow);
    QTest::mouseClick(widget("Text1"), Qt::LeftButton);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Permission denied: " + m_tree.path("Work/Locked")});
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work"));
    EXPECT_EQ(form.fillist.path(), m_tree.path("Work"));
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

// A mistyped start folder used to open its nearest ancestor without a word, where a search looks at far more.
TEST_F(Form1Test, AStartFolderThatCannotBeOpenedIsNamedWithTheFolderShownInstead)
{
    m_reader.failOn(m_tree.path("Work/Locked"), EACCES);
    // The folder shown is the nearest one above that can be opened. For Work/Maps/typo/deeper that
    // is two levels up, at Work/Maps, while the message still names the whole path asked for. A
    // file as the start leads to the folder it is in.
    const struct {
        std::string start;
        std::string shown;
        std::string note;
    } cases[] = {
        {m_tree.path("Work/typo"), m_tree.path("Work"),
         "The folder " + m_tree.path("Work/typo") + " does not exist; showing " + m_tree.path("Work") +
             " instead."},
        {m_tree.path("Work/Maps/typo/deeper"), m_tree.path("Work/Maps"),
         "The folder " + m_tree.path("Work/Maps/typo/deeper") + " does not exist; showing " +
             m_tree.path("Work/Maps") + " instead."},
        {m_tree.path("Work/Locked"), m_tree.path("Work"),
         "Permission denied: " + m_tree.path("Work/Locked") + "; showing " + m_tree.path("Work") +
             " instead."},
        {m_tree.path("Work/alpha.txt"), m_tree.path("Work"),
         "Not a directory: " + m_tree.path("Work/alpha.txt") + "; showing " + m_tree.path("Work") +
             " instead."},
    };
    for (const auto& row : cases) {
        // Each case is about the start itself, so the window of the case before has to go first.
        destroyWindow();
        startAt(row.start);
        EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{row.note}) << row.start;
        EXPECT_EQ(m_form->dirList.path(), row.shown) << row.start;
        EXPECT_EQ(m_form->fillist.path(), row.shown) << row.start;
    }
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

TEST_F(Form1Test, EachDriveKeepsItsOwnCurrentFolder)
{
    Form1& form = start();
    auto* drives = widget<QComboBox>("drvList");
    drives->setFocus();
    QTest::keyClick(drives, Qt::Key_Down);
    pump();
    EXPECT_EQ(form.dirList.path(), m_tree.path("Volume"));
    EXPECT_EQ(widget<QLabel>("lblStatus")->text(), QString::fromStdString(m_tree.path("Volume")));
    // Moves below the drive's first folder, so that coming back can tell a remembered folder from
    // a fresh start: the last step must lead to Volume/data, not to Volume.
    form.dirList.setPath(m_tree.path("Volume/data"));

    QTest::keyClick(drives, Qt::Key_Up);
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work"));
    QTest::keyClick(drives, Qt::Key_Down);
    EXPECT_EQ(form.dirList.path(), m_tree.path("Volume/data"));
    EXPECT_EQ(form.fillist.path(), m_tree.path("Volume/data"));
}

TEST_F(Form1Test, ADriveThatCannotBeOpenedIsSelectedBackSilently)
{
    Form1& form = start();
    // Unlike a folder that cannot be read, a drive that cannot be read brings no message; the
    // selection returns to the first entry and the folder stays.
    m_reader.failOn(m_tree.path("Volume"), EIO);
    auto* drives = widget<QComboBox>("drvList");
    drives->setFocus();
    QTest::keyClick(drives, Qt::Key_Down);
    pump();
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_EQ(form.drvList.listIndex(), 0);
    EXPECT_EQ(drives->currentText(), QStringLiteral("/ [root]"));
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work"));
    // Still empty, so going back to the first drive did not count as a change of folder.
    EXPECT_EQ(widget<QLabel>("lblStatus")->text(), QString());
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

TEST_F(Form1Test, ThePatternBoxSelectsItsWholeTextWhenTabbedInto)
{
    start();
    widget("Text1")->setFocus();
    QTest::keyClick(widget("Text1"), Qt::Key_Tab);
    pump();
    EXPECT_EQ(QApplication::focusWidget(), widget("txtSearchSpec"));
    EXPECT_EQ(widget<QLineEdit>("txtSearchSpec")->selectedText(), QStringLiteral("*.*"));
    // The keys replace the selected text. Without the selection they would be added to the old
    // pattern.
    QTest::keyClicks(widget("txtSearchSpec"), "*.md");
    EXPECT_EQ(m_form->fillist.pattern(), "*.md");
}

TEST_F(Form1Test, AnEmptyPatternListsEveryFile)
{
    // A name without a dot, to show that the empty pattern asks for none. The expected order has
    // the files of subfolders before those of Work itself, and alpha.txt before Makefile, which
    // plain byte order would turn round.
    m_tree.file("Work/Makefile");
    start();
    typePattern("");
    EXPECT_EQ(m_form->fillist.pattern(), "");
    clickSearch();
    EXPECT_EQ(results(),
              (std::vector<std::string>{m_tree.path("Work/Notes/note.txt"), m_tree.path("Work/Maps/map.txt"),
                                        m_tree.path("Work/alpha.txt"), m_tree.path("Work/Makefile")}));
}

TEST_F(Form1Test, HiddenTickedWhileIdleShowsHiddenFoldersAtOnce)
{
    m_tree.folder("Work/.cache");
    start();
    auto* folders = widget<QAbstractItemView>("dirList");
    const int rows = folders->model()->rowCount();
    // The point is four pixels from the left edge and halfway down the 17 pixels of height, so it
    // falls on the box itself, however wide the caption is.
    QTest::mouseClick(widget("chkHidden"), Qt::LeftButton, {}, QPoint(4, 8));
    pump();
    EXPECT_EQ(folders->model()->rowCount(), rows + 1);
    // The hidden folder comes first among the subfolders, ahead of Locked, Maps and Notes.
    EXPECT_EQ(m_form->dirList.list(0), m_tree.path("Work/.cache"));
}

TEST_F(Form1Test, TheStatusLabelElidesALongPathWithinTheWindowAndShowsItWholeAsATooltip)
{
    Form1& form = start();
    // Sixty levels of "/folder" alone make 60 x 7 = 420 characters, far more than fit across a
    // window 462 pixels wide.
    const std::string deep = m_tree.chain("Work/Deep", "folder", 60);
    form.dirList.setPath(deep);
    pump();
    auto* status = widget<QLabel>("lblStatus");
    // The label must leave at least as much room on its right as it has on its left.
    EXPECT_LE(status->geometry().right(), form.width() - status->x());
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("/folder"))) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QChar(0x2026))) << status->text().toStdString();
    // Sent directly, so the test need not rest the pointer on the label and wait for the tooltip.
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), status->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(status, &hover);
    // The tooltip breaks the path into lines that fit the screen, after its "/"s.
    EXPECT_EQ(QToolTip::text().remove(QLatin1Char('\n')).toStdString(), deep);
    // Hidden again so that the tooltip does not stay on the screen into the next test.
    QToolTip::hideText();
    EXPECT_EQ(form.lblStatus.caption(), deep);
}

// The file list takes in only the names a step of the folder list changed: it must still end on the
// folder list's path after a jump elsewhere, and after its own path was set by something else.
TEST_F(Form1Test, TheFileListFollowsTheFolderListThroughStepsJumpsAndPathsSetElsewhere)
{
    Form1& form = start();
    m_tree.file("Work/Deep/a/b/file.txt").folder("Work/Other/x");
    // Where setElsewhere is null, the file list still holds the folder list's former path. The
    // last two moves break that: with the file list at Work/Deep/a/b, the step from Work/Other to
    // Work/Other/x would be applied to the wrong folder if taken on its own.
    const struct {
        const char* setElsewhere;
        const char* to;
    } moves[] = {
        {nullptr, "Work/Deep"},  {nullptr, "Work/Deep/a/b"},        {nullptr, "Work/Deep/a"},
        {nullptr, "Work/Other"}, {"Work/Deep/a/b", "Work/Other/x"}, {"Work/Deep/a", "Work/Other"},
    };
    for (const auto& move : moves) {
        if (move.setElsewhere != nullptr) {
            form.fillist.setPath(m_tree.path(move.setElsewhere));
        }
        form.dirList.setPath(m_tree.path(move.to));
        EXPECT_EQ(form.fillist.path(), m_tree.path(move.to));
    }
    form.dirList.setPath(m_tree.path("Work/Deep/a/b"));
    // Equal paths would not show a file list that kept old names, so the last stop is checked by
    // its content.
    ASSERT_EQ(form.fillist.listCount(), 1);
    EXPECT_EQ(form.fillist.list(0), "file.txt");
}

TEST_F(Form1Test, TheStatusLabelShowsAControlCharacterInAFolderNameAsASymbol)
{
    Form1& form = start();
    m_tree.folder("Work/new\nline");
    form.dirList.setPath(m_tree.path("Work/new\nline"));
    pump();
    EXPECT_EQ(widget<QLabel>("lblStatus")->text(),
              QString::fromStdString(m_tree.path("Work/new")) + QChar(0x240A) + QStringLiteral("line"));
    // The symbol is for display; the caption keeps the real line break and so remains the folder's
    // true path.
    EXPECT_EQ(form.lblStatus.caption(), m_tree.path("Work/new\nline"));
}

TEST_F(Form1Test, TheFirstKeyAfterThePatternBoxGetsTheFocusReplacesThePatternHoweverEventsAreBatched)
{
    // Each way in, followed by keys that reach the box before the event loop runs again.
    for (const bool byTab : {false, true}) {
        SCOPED_TRACE(byTab ? "by Tab" : "by a click");
        Form1& form = start();
        if (byTab) {
            widget("Text1")->setFocus();
            QTest::keyClick(widget("Text1"), Qt::Key_Tab);
        } else {
            QTest::mouseClick(widget("txtSearchSpec"), Qt::LeftButton);
        }
        // No events are processed between getting the focus and typing. If the text were selected
        // later, from the event loop, it could be selected after the first key and be overwritten
        // by the next.
        QTest::keyClicks(widget("txtSearchSpec"), "*.txt");
        pump();
        EXPECT_EQ(widget<QLineEdit>("txtSearchSpec")->text(), QStringLiteral("*.txt"));
        EXPECT_FALSE(widget<QLineEdit>("txtSearchSpec")->hasSelectedText());
        EXPECT_EQ(form.fillist.pattern(), "*.txt");
        destroyWindow();
    }
}

TEST_F(Form1Test, EnterInThePatternBoxOrOnAFocusedSearchButtonSearches)
{
    start();
    typePattern("*.txt");
    QTest::keyClick(widget("txtSearchSpec"), Qt::Key_Return);
    pump();
    // The three are alpha.txt, Maps/map.txt and Notes/note.txt.
    EXPECT_EQ(results().size(), 3U);

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        // Emptied first, since a key that did nothing would otherwise still find the three rows of
        // the search before.
        m_form->lstFoundFiles.clear();
        widget("cmdSearch")->setFocus();
        QTest::keyClick(widget("cmdSearch"), key);
        pump();
        EXPECT_EQ(results().size(), 3U) << key;
    }
}

TEST_F(Form1Test, ASearchStartedFromThePatternBoxGivesItTheFocusBackWithItsTextSelected)
{
    // The focus used to land on Search, so the next pattern typed went nowhere.
    start();
    typePattern("*.txt");
    auto* pattern = widget<QLineEdit>("txtSearchSpec");
    QTest::keyClick(pattern, Qt::Key_Return);
    pump();
    ASSERT_EQ(results().size(), 3U);
    EXPECT_EQ(QApplication::focusWidget(), pattern);
    EXPECT_EQ(pattern->selectedText(), QStringLiteral("*.txt"));
    // Typed without selecting anything first, so the search is right only if the old pattern was
    // selected and is replaced. The folder Maps fits the new pattern too, but just the file is
    // expected.
    QTest::keyClicks(pattern, "map*");
    QTest::keyClick(pattern, Qt::Key_Return);
    pump();
    EXPECT_EQ(results(), std::vector<std::string>{m_tree.path("Work/Maps/map.txt")})
        << "the next pattern typed is searched";

    widget("cmdSearch")->setFocus();
    QTest::keyClick(widget("cmdSearch"), Qt::Key_Return);
    pump();
    EXPECT_EQ(QApplication::focusWidget(), widget("cmdSearch"))
        << "a search from Search leaves the focus there";
}

// Ctrl+F and Ctrl+L did nothing, where other search windows go to their search box.
TEST_F(Form1Test, CtrlFAndCtrlLPutTheFocusInThePatternBoxWithItsTextSelectedFromAnywhere)
{
    start();
    typePattern("*.txt");
    clickSearch();
    ASSERT_EQ(results().size(), 3U);
    auto* pattern = widget<QLineEdit>("txtSearchSpec");
    for (const char* from : {"lstFoundFiles", "dirList", "txtSearchSpec"}) {
        for (const Qt::Key key : {Qt::Key_F, Qt::Key_L}) {
            // The focus goes to Search first so that the next line really moves it, also when the
            // box itself is the starting point.
            widget("cmdSearch")->setFocus();
            widget(from)->setFocus();
            pump();
            // Clears the selection, so the selected text checked below can come from nothing but
            // the key pressed.
            pattern->end(false);
            QTest::keyClick(widget(from), key, Qt::ControlModifier);
            pump();
            // Qt's codes for letter keys equal the capital letters' character codes, so the cast
            // gives "F" or "L" for the message.
            const std::string pressed = std::string(from) + " Ctrl+" + static_cast<char>(key);
            EXPECT_EQ(QApplication::focusWidget(), pattern) << pressed;
            EXPECT_EQ(pattern->selectedText(), QStringLiteral("*.txt")) << pressed;
        }
    }

    bool pressedDuringSearch = false;
    // Set up before the search starts; the action runs once the first result is in. The flag shows
    // that it did run, as the check inside would otherwise be skipped unnoticed.
    duringSearch([this] { return m_form->lstFoundFiles.listCount() == 1; },
                 [&] {
                     widget("lstFoundFiles")->setFocus();
                     QTest::keyClick(widget("lstFoundFiles"), Qt::Key_F, Qt::ControlModifier);
                     pressedDuringSearch = true;
                     EXPECT_EQ(QApplication::focusWidget(), pattern) << "during a search";
                 });
    clickSearch();
    ASSERT_TRUE(pressedDuringSearch);
    // The search was started from the Search button, but its end must not take the focus back from
    // the box.
    EXPECT_EQ(QApplication::focusWidget(), pattern) << "the focus stays where the key put it";
    EXPECT_EQ(pattern->selectedText(), QStringLiteral("*.txt"));
}

TEST_F(Form1Test, ThePatternBoxTakesNoDroppedFiles)
{
    // A result dragged onto the pattern box put its path into the pattern.
    start();
    auto* pattern = widget<QLineEdit>("txtSearchSpec");
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(m_tree.path("Work/alpha.txt")))});
    // A line edit accepts dropped text, so the data carries the path as text as well as a URL.
    dropped.setText(QString::fromStdString(m_tree.path("Work/alpha.txt")));
    // The drop is sent even though the drag was refused on entering, so each of the two is tested
    // by itself.
    for (const QEvent::Type type : {QEvent::DragEnter, QEvent::Drop}) {
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier, type);
        QApplication::sendEvent(pattern, &drop);
        EXPECT_FALSE(drop.isAccepted()) << type;
    }
    pump();
    EXPECT_EQ(m_form->txtSearchSpec.text(), "*.*");
}

TEST_F(Form1Test, EscapeAtIdleDoesNothing)
{
    Form1& form = start();
    widget("txtSearchSpec")->setFocus();
    QTest::keyClick(widget("txtSearchSpec"), Qt::Key_Escape);
    pump();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(QApplication::focusWidget(), widget("txtSearchSpec"));
}

TEST_F(Form1Test, TheWheelChangesTheDriveOnlyWhileTheDriveListHasTheFocus)
{
    Form1& form = start();
    auto* drives = widget<QComboBox>("drvList");
    const auto wheelDown = [&] {
        const QPoint centre = drives->rect().center();
        // An angle of -120 is one notch towards the user, which would move the selection one entry
        // down.
        QWheelEvent wheel(centre, drives->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(drives, &wheel);
        pump();
    };
    // The focus is still on Search, so the drive must not change, although the event goes straight
    // to the drive list.
    wheelDown();
    EXPECT_EQ(form.drvList.listIndex(), 0);
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work"));
    drives->setFocus();
    wheelDown();
    EXPECT_EQ(form.drvList.listIndex(), 1);
    EXPECT_EQ(form.dirList.path(), m_tree.path("Volume"));
}

TEST_F(Form1Test, SearchClickedWithAnUnreadableFolderHighlightedReportsItAndDoesNothingMore)
{
    Form1& form = start();
    m_reader.failOn(m_tree.path("Work/Locked"), EACCES);
    widget("dirList")->setFocus();
    clickRow("dirList", rowOf("dirList", QStringLiteral("Locked")));
    // The press takes the focus from the folder list, which then tries to open Locked and fails.
    // The click must end there instead of searching in Work, which was not the folder highlighted.
    QTest::mouseClick(widget("cmdSearch"), Qt::LeftButton);
    pump();
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Permission denied: " + m_tree.path("Work/Locked")});
    // No search ran, the button is drawn released, and only the current folder is highlighted.
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(widget<QLabel>("lblCount")->text(), QString());
    EXPECT_FALSE(widget<QPushButton>("cmdSearch")->isDown());
    auto* folders = widget<QAbstractItemView>("dirList");
    // The highlight must be back on Work alone, or the next loss of focus would report Locked
    // again.
    EXPECT_EQ(folders->selectionModel()->selectedRows(),
              QModelIndexList{folders->model()->index(rowOf("dirList", QStringLiteral("Work")), 0)});
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work"));
    // Only that one press went: the next click, in the same turn of the event loop, is taken.
    QTest::mouseClick(widget("chkHidden"), Qt::LeftButton, {}, QPoint(4, 8));
    // Had the window gone on ignoring clicks after the failed one, the box would still be
    // unticked.
    EXPECT_EQ(form.chkHidden.value(), 1);
}

} // namespace
