/*
 * Checks the forms controls against the Qt widgets behind them. A test changes a control, reads
 * back what the control itself answers, then lets the event loop run through pump() and looks at
 * the widget, because a control brings its widget up to date in a call queued to itself. Many
 * tests depend on that gap: they check that the control already knows a value the widget does not
 * show yet. The batch tests also change the repaint interval, which is shared by the whole
 * program, and set it back to zero when they end. The twips and path elision tests need no window.
 */
#include "QtPrinters.h"
#include "RecordingTest.h"
#include "forms/CheckBox.h"
#include "forms/CommandButton.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/PathElision.h"
#include "forms/RuntimeError.h"
#include "forms/SyncBatch.h"
#include "forms/TextBox.h"
#include "forms/Twips.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

class ControlsTest : public testing_support::RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        m_window.resize(400, 300);
        // A child widget counts as visible only while its parents are shown, so the checks of
        // visibility, clicks and focus need the window up before a control is made.
        m_window.show();
    }

    // Handles the events that are pending and returns without waiting. An update held back by a
    // timer that is not due yet stays held, which lets a test look at the state before an interval
    // is over.
    static void pump() { QApplication::processEvents(); }

    // Parent of the controls' widgets. As a member of the fixture it outlives the controls, which
    // are locals of the test bodies.
    QWidget m_window;
};

TEST(TwipsTest, FifteenTwipsMakeOnePixel)
{
    EXPECT_EQ(forms::twipsToPixels(6930), 462);
    EXPECT_EQ(forms::twipsToPixels(4200), 280);
    // Left, top, width and height are each divided by 15: 120 gives 8, 3840 gives 256, 6735 gives
    // 449 and 285 gives 19.
    EXPECT_EQ(forms::twipsRect(120, 3840, 6735, 285), QRect(8, 256, 449, 19));
}

TEST_F(ControlsTest, ALabelShowsItsLatestCaptionOnceTheEventLoopRuns)
{
    forms::Label label(&m_window);
    auto* shown = static_cast<QLabel*>(label.widget());
    // The event loop does not run between these captions, so the widget has to show only the last
    // one, after the pump below.
    for (int count = 1; count <= 1000; ++count) {
        label.setCaption(" " + std::to_string(count));
    }
    EXPECT_EQ(label.caption(), " 1000");
    // The control answers with the new caption at once while its widget still waits for the queued
    // update.
    EXPECT_NE(shown->text(), QStringLiteral(" 1000"));
    pump();
    EXPECT_EQ(shown->text(), QStringLiteral(" 1000"));
    // The label also takes the size its new text asks for, so a longer caption is not clipped.
    EXPECT_EQ(shown->size(), shown->sizeHint());
}

// A label of paths copied the whole of a path thousands of folders deep at each step of a walk.
TEST_F(ControlsTest, ALabelOfAVeryLongPathKeepsWholeCharactersAtItsEndsAndShowsWhatTheWholePathShows)
{
    forms::Label label(&m_window);
    label.elidePathToFit();
    // The head's cut falls inside a two-byte character.
    std::string path = "/tops";
    // Four times the length kept at one end, so a good part of the middle has to be dropped. Each
    // turn adds six bytes, the "é" taking two of them.
    while (path.size() < 4 * forms::Label::pathEndBytes) {
        // The literal is in two pieces because a hex escape takes in every hex digit after it:
        // written as one, the "dd" would become part of the escape.
        path += "/d\xC3\xA9"
                "dd";
    }
    path += "/bottom";
    label.setCaption(path);
    pump();

    const std::string& kept = label.caption();
    // The caption keeps at most the two ends and three bytes between them, which is what "…" takes
    // in UTF-8.
    EXPECT_LE(kept.size(), 2 * forms::Label::pathEndBytes + 3);
    EXPECT_TRUE(kept.starts_with("/tops/d"));
    EXPECT_TRUE(kept.ends_with("dd/bottom"));
    // Decoding replaces half a character with U+FFFD, so the text comes back unchanged only if
    // both cuts fell between characters.
    EXPECT_EQ(QString::fromUtf8(kept).toUtf8().toStdString(), kept) << "a character was cut in two";
    auto* shown = static_cast<QLabel*>(label.widget());
    // The room is the window's width less the label's left offset, counted again on the right, and
    // less the label's own margin on both sides.
    const int room = m_window.width() - 2 * shown->x() - 2 * shown->margin();
    // What is shown must equal the elision of the whole path, although the label kept only its two
    // ends.
    EXPECT_EQ(shown->text(), forms::elidePath(QString::fromUtf8(path), shown->fontMetrics(), room));

    // A short path set after a long one is kept whole, with nothing left over from the earlier
    // cut.
    label.setCaption("/tmp");
    EXPECT_EQ(label.caption(), "/tmp");
}

TEST_F(ControlsTest, AnAnnouncedLabelTellsItsFirstChangeAtOnceAndLaterOnesTogetherAfterTheInterval)
{
    constexpr std::chrono::milliseconds interval(300);
    forms::Label label(&m_window);
    label.announceAs(QStringLiteral("Found: "), interval);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label.widget());
    ASSERT_NE(reader, nullptr);
    // Asks the accessibility interface anew at each call, so it gives the name a screen reader
    // would get at that moment.
    const auto name = [reader] {
        return reader->text(QAccessible::Name).toStdString();
    };
    pump();
    // The prefix ends in a space and the captions begin with one, yet the name has no space at its
    // end here and a single one in "Found: 100" below.
    EXPECT_EQ(name(), "Found:");

    QElapsedTimer sinceTold;
    sinceTold.start();
    for (int count = 1; count <= 100; ++count) {
        label.setCaption(" " + std::to_string(count));
        pump();
    }
    // Only the telling is held back. The text on the screen follows each caption as soon as the
    // event loop runs.
    EXPECT_EQ(static_cast<QLabel*>(label.widget())->text(), QStringLiteral(" 100"));
    // On a slow machine the hundred captions may outlast the interval, and the name may then
    // rightly have changed. The check is made only if less than 150 of the 300 ms have passed.
    if (sinceTold.elapsed() < interval.count() / 2) {
        EXPECT_EQ(name(), "Found:");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return name() == "Found: 100"; }, 5000)) << name();
    // The clock starts slightly after the first telling and Qt's ordinary timers may fire a little
    // early, so 270 of the 300 ms count as having waited.
    EXPECT_GE(sinceTold.elapsed(), interval.count() * 9 / 10);
}

TEST_F(ControlsTest, AnAnnouncedLabelToldNowTellsItsLatestCaptionWithinTheInterval)
{
    // A minute is far longer than the test runs, so a changed name can come only from
    // announceNow() and not from the interval running out.
    constexpr std::chrono::milliseconds interval(60000);
    forms::Label label(&m_window);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label.widget());
    ASSERT_NE(reader, nullptr);
    const auto name = [reader] {
        return reader->text(QAccessible::Name).toStdString();
    };
    label.announceAs(QStringLiteral("Found: "), interval);
    pump();
    label.setCaption(" 7");
    pump();
    ASSERT_EQ(name(), "Found:");
    label.announceNow();
    // No pump() comes before this check: announceNow() has to change the name before it returns.
    EXPECT_EQ(name(), "Found: 7");
    // The interval counts again from that telling: the next change waits.
    label.setCaption(" 8");
    pump();
    EXPECT_EQ(name(), "Found: 7");
}

// Tests run with no repaint interval; these set one for their own length.
class RepaintIntervalForTest {
public:
    explicit RepaintIntervalForTest(std::chrono::milliseconds interval)
    {
        forms::setRepaintInterval(interval);
    }
    // Sets zero, not the value from before, so one of these inside another would end the outer
    // one's interval early.
    ~RepaintIntervalForTest() { forms::setRepaintInterval(std::chrono::milliseconds(0)); }
    // A copy would set the interval back to zero when it went, while the first object was still in
    // use.
    RepaintIntervalForTest(const RepaintIntervalForTest&) = delete;
    RepaintIntervalForTest& operator=(const RepaintIntervalForTest&) = delete;
};

TEST_F(ControlsTest, ABatchHoldsTheWindowsUpdatesUntilItEndsAndThenShowsThemAll)
{
    // With an interval of an hour, no update falls due inside the batch, so whatever the widgets
    // show comes from the batch's end.
    const RepaintIntervalForTest longerThanTheTest(std::chrono::hours(1));
    forms::Label label(&m_window);
    forms::ListBox list(&m_window);
    pump();
    auto* shown = static_cast<QLabel*>(label.widget());
    auto* view = static_cast<QAbstractItemView*>(list.widget());
    {
        const forms::SyncBatch batch;
        label.setCaption("Found 2");
        list.addItem("/w/a.txt");
        list.addItem("/w/b.txt");
        {
            // The end of an inner batch must not let updates through. Only the end of the
            // outermost one does, as the pump() after this block shows.
            const forms::SyncBatch inner;
            label.setCaption("Found 3");
        }
        pump();
        EXPECT_EQ(shown->text(), QString());
        EXPECT_EQ(view->model()->rowCount(), 0);
    }
    pump();
    EXPECT_EQ(shown->text(), QStringLiteral("Found 3"));
    EXPECT_EQ(view->model()->rowCount(), 2);
    // Outside a batch the interval holds nothing back: this caption is shown at the next pump()
    // although the hour is not over.
    label.setCaption("Found 4");
    pump();
    EXPECT_EQ(shown->text(), QStringLiteral("Found 4"));
}

// Runs the event loop until control has brought its widget up to date once, which it does in a call
// queued to itself: a batch queues it when its interval is over. Gives up after five seconds.
void waitForTheNextUpdate(forms::Control& control)
{
    QEventLoop loop;
    // Quits once the queued update has run, not as it arrives.
    class QueuedCallWatch : public QObject {
    public:
        explicit QueuedCallWatch(QEventLoop& loop)
            : m_loop(loop)
        {
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // A queued call reaches its object as a MetaCall event, and a filter sees it before
            // the object does. Quitting through a queued call of its own lets the control's update
            // run first.
            if (event->type() == QEvent::MetaCall) {
                QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
            }
            // The base class answers false, so the event goes on to the control. Answering true
            // would swallow the very update being waited for.
            return QObject::eventFilter(watched, event);
        }

    private:
        QEventLoop& m_loop;
    } watch(loop);
    control.installEventFilter(&watch);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Running out of time only ends the wait. It reports nothing, so the caller has to check the
    // widget afterwards.
    giveUp.start(5000);
    loop.exec();
    control.removeEventFilter(&watch);
}

TEST_F(ControlsTest, ALongBatchStillUpdatesTheWindowOncePerInterval)
{
    const RepaintIntervalForTest interval(std::chrono::milliseconds(20));
    forms::Label label(&m_window);
    pump();
    auto* shown = static_cast<QLabel*>(label.widget());
    // The batch stays open until the test ends, so the captions can reach the widget only through
    // the interval. Two rounds show that updates go on after the first.
    const forms::SyncBatch batch;
    for (const char* caption : {"Found 1", "Found 2"}) {
        label.setCaption(caption);
        waitForTheNextUpdate(label);
        EXPECT_EQ(shown->text(), QString::fromUtf8(caption));
    }
}

TEST_F(ControlsTest, AHiddenControlHidesItsWidgetAndShowsItAgain)
{
    forms::CommandButton button(&m_window, QStringLiteral("Stop"));
    pump();
    button.setVisible(false);
    pump();
    EXPECT_FALSE(button.widget()->isVisible());
    button.setVisible(true);
    pump();
    EXPECT_TRUE(button.widget()->isVisible());
}

TEST_F(ControlsTest, ATextBoxRaisesChangeForEveryEditByTheUserOrTheProgram)
{
    forms::TextBox box(&m_window);
    std::vector<std::string> seen;
    box.setChangeHandler([&] { seen.push_back(box.text()); });
    box.setText("*.*");
    // The same text a second time is no change: "*.*" from the program stands only once in the
    // expected list.
    box.setText("*.*");
    pump();
    box.widget()->setFocus();
    // End puts the cursor after the text, so that the typed character is appended and Backspace
    // then takes that same character away.
    QTest::keyClick(box.widget(), Qt::Key_End);
    // The event is built by hand because it has to carry "é" as its text, which is outside the
    // ASCII characters keyClick() can send.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
    QApplication::sendEvent(box.widget(), &typed);
    QTest::keyClick(box.widget(), Qt::Key_Backspace);
    EXPECT_EQ(seen, (std::vector<std::string>{"*.*", "*.*é", "*.*"}));
}

// A line edit keeps at most 32,767 characters, so the box under the list cut long paths short.
TEST_F(ControlsTest, ATextBoxShowsATextLongerThanALineEditKeepsWhole)
{
    forms::TextBox box(&m_window);
    std::string path;
    while (path.size() < 40'000) {
        // Each piece carries the length reached so far, so no two are alike and a piece lost or
        // moved would show in the comparison.
        path += "/folder" + std::to_string(path.size());
    }
    box.setText(path);
    pump();
    EXPECT_EQ(static_cast<QLineEdit*>(box.widget())->text().toStdString(), path);
    EXPECT_EQ(box.text(), path);
}

TEST_F(ControlsTest, ATextBoxSelectionReachesTheWidget)
{
    forms::TextBox box(&m_window);
    box.setText("résumé.*");
    box.setSelStart(0);
    box.setSelLength(100);
    pump();
    // The length asked for is cut to what the text has, counted in characters: "résumé.*" has 8,
    // though it takes 10 bytes in UTF-8.
    EXPECT_EQ(box.selLength(), 8);
    EXPECT_EQ(static_cast<QLineEdit*>(box.widget())->selectedText(), QStringLiteral("résumé.*"));
}

TEST_F(ControlsTest, ACheckBoxClickTogglesItsValueAndRaisesClick)
{
    forms::CheckBox box(&m_window, QStringLiteral("Hidden"));
    int clicks = 0;
    box.setClickHandler([&] { ++clicks; });
    pump();
    // A check box takes clicks on its box and its text only, so the click goes near the left edge
    // and not to the widget's centre.
    QTest::mouseClick(box.widget(), Qt::LeftButton, {}, QPoint(5, box.widget()->height() / 2));
    EXPECT_EQ(box.value(), 1);
    EXPECT_EQ(clicks, 1);
    box.setValue(0);
    // A value set by the program raises the click too, not only one changed by the mouse.
    EXPECT_EQ(clicks, 2);
    EXPECT_THROW(box.setValue(2), forms::RuntimeError);
}

TEST_F(ControlsTest, AFullListBoxRaisesErrorSevenAndKeepsItsEntries)
{
    forms::ListBox list(&m_window);
    list.setCapacity(2);
    list.addItem("/a/1");
    // The name ends in a lone byte 0xE9, which is not valid UTF-8. It must come back byte for
    // byte, so the list may not pass it through a decoded string.
    list.addItem(std::string("/a/caf\xe9", 7));
    try {
        list.addItem("/a/3");
        FAIL() << "a full list took one more entry";
    } catch (const forms::RuntimeError& error) {
        EXPECT_EQ(error.number(), 7);
    }
    ASSERT_EQ(list.listCount(), 2);
    EXPECT_EQ(list.list(0), "/a/1");
    EXPECT_EQ(list.list(1), std::string("/a/caf\xe9", 7));
    // With two entries the last index is 1, so index 2 is refused with an error and not answered
    // with an empty text.
    EXPECT_THROW(list.list(2), forms::RuntimeError);
}

TEST_F(ControlsTest, AListBoxShowsItsEntriesAndAClickHighlightsOne)
{
    forms::ListBox list(&m_window);
    list.widget()->setGeometry(0, 0, 300, 200);
    std::vector<std::string> clicked;
    list.setClickHandler([&] { clicked.push_back(list.text()); });
    for (const char* entry : {"/w/alpha.txt", "/w/beta.txt", "/w/gamma.txt"}) {
        list.addItem(entry);
    }
    pump();
    auto* view = static_cast<QAbstractItemView*>(list.widget());
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), QStringLiteral("/w/beta.txt"));

    const QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    // The row is already highlighted by the first click, yet the second one raises the handler
    // again.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(list.listIndex(), 1);
    EXPECT_EQ(clicked, (std::vector<std::string>{"/w/beta.txt", "/w/beta.txt"}));

    list.clear();
    pump();
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(list.text(), "");
}

// Entries appended while several were selected took the selection back to the highlighted one.
TEST_F(ControlsTest, AListBoxWithExtendedSelectionKeepsTheUsersSelectionAsEntriesArrive)
{
    forms::ListBox list(&m_window);
    list.setMultiSelect(forms::MultiSelect::Extended);
    list.widget()->setGeometry(0, 0, 300, 200);
    for (int i = 0; i < 6; ++i) {
        list.addItem("/w/" + std::to_string(i) + ".txt");
    }
    pump();
    auto* view = static_cast<QAbstractItemView*>(list.widget());
    const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          view->visualRect(view->model()->index(row, 0)).center());
    };
    clickRow(1, {});
    clickRow(3, Qt::ControlModifier);
    EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{1, 3}));
    // The text is that of the row clicked last, not of the first selected one.
    EXPECT_EQ(list.text(), "/w/3.txt");

    list.addItem("/w/6.txt");
    pump();
    EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{1, 3}));

    // The range runs from row 3, clicked last, to row 5. Row 1 was selected before that click and
    // stays.
    clickRow(5, Qt::ShiftModifier);
    EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(list.text(), "/w/5.txt");
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // Selecting all leaves the highlighted row where it was.
    EXPECT_EQ(list.listIndex(), 5);

    // An index set by the program replaces the whole selection, unlike the entries added above,
    // which left it alone.
    list.setListIndex(2);
    pump();
    EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{2}));
    list.clear();
    pump();
    EXPECT_TRUE(list.selectedIndexes().empty());
}

TEST_F(ControlsTest, HomeAndEndInAListBoxGoToItsFirstAndLastEntry)
{
    forms::ListBox list(&m_window);
    // At 60 pixels high the list cannot show all 40 rows, so End has to scroll for the last one to
    // be seen.
    list.widget()->setGeometry(0, 0, 300, 60);
    std::vector<std::string> clicked;
    list.setClickHandler([&] { clicked.push_back(list.text()); });
    for (int i = 0; i < 40; ++i) {
        list.addItem("/w/" + std::to_string(i) + ".txt");
    }
    pump();
    auto* view = static_cast<QAbstractItemView*>(list.widget());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(list.listIndex(), 39);
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(view->model()->index(39, 0))));
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(list.listIndex(), 0);
    // Moving by keyboard raises the click handler as the mouse does. With no row highlighted
    // before, Down went to the first entry.
    EXPECT_EQ(clicked, (std::vector<std::string>{"/w/0.txt", "/w/39.txt", "/w/0.txt"}));
}

TEST_F(ControlsTest, AListBoxRowShowsControlCharactersAsSymbolsAndItsTooltipTheWholeEntry)
{
    forms::ListBox list(&m_window);
    const std::string entry = "/w/new\nline\tand\r\x01\x7f.txt";
    list.addItem(entry);
    pump();
    const QModelIndex row = static_cast<QAbstractItemView*>(list.widget())->model()->index(0, 0);
    // A control character is shown as the symbol at U+2400 plus its code, so a newline, 0x0A,
    // becomes U+240A. DEL, 0x7F, lies outside that run and has U+2421.
    const QString shown = QStringLiteral("/w/new\u240Aline\u2409and\u240D\u2401\u2421.txt");
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), shown);
    EXPECT_EQ(list.list(0), entry);
}

TEST_F(ControlsTest, AListBoxShowsAFocusFrameWhileItHasTheFocus)
{
    forms::ListBox list(&m_window);
    forms::TextBox other(&m_window);
    list.widget()->setGeometry(0, 0, 300, 100);
    other.widget()->setGeometry(0, 120, 300, 25);
    // A widget gets the keyboard focus only in the active window.
    QApplication::setActiveWindow(&m_window);
    pump();
    const QColor highlight = list.widget()->palette().color(QPalette::Highlight);
    const auto frameColour = [&] {
        // Draws the list and takes a pixel on its left edge, halfway down its 100, where only the
        // frame is painted.
        return list.widget()->grab().toImage().pixelColor(0, 50);
    };

    list.widget()->setFocus();
    pump();
    EXPECT_EQ(frameColour(), highlight);
    other.widget()->setFocus();
    pump();
    EXPECT_NE(frameColour(), highlight);
}

TEST(PathElisionTest, ALongPathGivesWayInItsFoldersAndKeepsItsName)
{
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString deep =
        QStringLiteral("/tmp/work/deep/d000/d001/d002/d003/d004/d005/d006/d007/d008/report.txt");
    // Half of the path's own width, so the path cannot fit and must lose something.
    const int width = metrics.horizontalAdvance(deep) / 2;

    const QString shown = forms::elidePath(deep, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/tmp/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/report.txt"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();

    EXPECT_EQ(forms::elidePath(QStringLiteral("/tmp/a.txt"), metrics, width), QStringLiteral("/tmp/a.txt"));

    // A name wider than the room is cut in its middle with the rest, still within the room.
    const QString longName = QStringLiteral("/tmp/") + QString(200, u'n') + QStringLiteral(".txt");
    const QString cut = forms::elidePath(longName, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(cut), width);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("n.txt"))) << cut.toStdString();

    // A path thousands of folders deep shows both its ends and fills the room as a short one does.
    QString chain = QStringLiteral("/tmp/top");
    for (int level = 0; level < 5000; ++level) {
        chain += QStringLiteral("/dddddddddddddddddddd");
    }
    chain += QStringLiteral("/bottom/report.txt");
    const QString chainShown = forms::elidePath(chain, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(chainShown), width);
    // The result may fall short of the room by two of the font's widest characters at most, so a
    // cut that dropped far too much would fail here.
    EXPECT_GE(metrics.horizontalAdvance(chainShown), width - 2 * metrics.maxWidth());
    EXPECT_TRUE(chainShown.startsWith(QStringLiteral("/tmp/top/d"))) << chainShown.toStdString();
    EXPECT_TRUE(chainShown.endsWith(QStringLiteral("d/bottom/report.txt"))) << chainShown.toStdString();
}

} // namespace
