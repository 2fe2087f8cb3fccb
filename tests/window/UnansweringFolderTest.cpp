/*
 * Checks how the window behaves when a folder or drive gives no answer to a read. The fixture
 * gives the window a listing source built over a reader that can be told to stop answering for a
 * path. Each test calls watch() before the call that has to wait, because the timer must tick in
 * the event loop that runs during the wait. The ticks collect status captions and can fire one
 * user action; most checks follow once the waiting call has returned.
 */
#include "FormTest.h"
#include "SearchTrees.h"
#include "UnansweringFolderReader.h"
#include "forms/MessageBox.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A folder that does not answer, as on a share whose server went away, froze the window: every read
// was made and waited for on the window's own thread, with no end.
class UnansweringFolderTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        testing_support::makeWorkTree(m_tree);
        // Long enough for many 20 ms ticks during a wait, yet short enough for a test to sit out.
        // Tests that end the wait by a user action raise it to 10 s.
        m_unansweringSource.setPatience(600ms);
    }

    // Runs now on the window's event loop every 20 ms, noting the status label's caption, and once
    // act when it has run for actAfter.
    void watch(std::chrono::milliseconds actAfter = 0ms, std::function<void()> act = {})
    {
        m_watchStarted = Clock::now();
        m_act = std::move(act);
        m_actAfter = actAfter;
        QObject::connect(&m_watcher, &QTimer::timeout, [this] {
            // The form can still be null, because a test may start watching before start() has
            // made the window; such a tick records an empty caption.
            m_captions.insert(m_form != nullptr ? m_form->lblStatus.caption() : std::string());
            if (m_act && Clock::now() - m_watchStarted >= m_actAfter) {
                // Empties m_act before the call, so the action runs once even if another tick
                // arrives while it is still running.
                std::exchange(m_act, {})();
            }
        });
        m_watcher.start(20);
    }

    std::string waitingFor(const std::string& relative) const
    {
        return "Waiting for " + m_tree.path(relative);
    }
    std::chrono::milliseconds sinceWatchStarted() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_watchStarted);
    }
    // Highlights the subfolder called name in the folder list.
    void highlight(const std::string& name)
    {
        const std::vector<std::string>& names = *m_form->dirList.sharedSubfolderNames();
        const auto found = std::find(names.begin(), names.end(), name);
        ASSERT_NE(found, names.end()) << name;
        // The list index is the name's position among the subfolder names, so the third name gives
        // 2.
        m_form->dirList.setListIndex(static_cast<int>(found - names.begin()));
    }

    testing_support::UnansweringFolderReader m_unanswering;
    // Declared after m_unanswering because members are built in declaration order and this one
    // takes the reader.
    engine::ListingSource m_unansweringSource{m_unanswering, {2, 0}};
    QTimer m_watcher;
    Clock::time_point m_watchStarted;
    std::function<void()> m_act;
    std::chrono::milliseconds m_actAfter{};
    // A set keeps a caption once however many ticks saw it, so count() is 1 for a caption seen at
    // all and 0 otherwise.
    std::set<std::string> m_captions;
};

TEST_F(UnansweringFolderTest, OpeningAFolderThatDoesNotAnswerSaysSoAndTheListsStayWhereTheyWere)
{
    m_unanswering.stopAnswering(m_tree.path("Work/Maps"));
    start("Work", &m_unansweringSource);
    highlight("Maps");
    watch();
    m_form->dirList.openHighlighted();
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Did not answer: " + m_tree.path("Work/Maps")});
    // The clock started before the folder was opened, so the measured time includes the full
    // patience.
    EXPECT_GE(sinceWatchStarted(), 600ms);
    // The window ran all the while, and said what it waited for.
    EXPECT_EQ(m_captions.count(waitingFor("Work/Maps")), 1U);
    EXPECT_EQ(m_form->dirList.path(), m_tree.path("Work"));
    EXPECT_EQ(m_form->fillist.path(), m_tree.path("Work"));
    EXPECT_EQ(m_form->lblStatus.caption(), "");
    EXPECT_EQ(m_form->dirList.listIndex(), -1);
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

TEST_F(UnansweringFolderTest, EscapeEndsTheWaitAtOnceWithNoMessage)
{
    m_unanswering.stopAnswering(m_tree.path("Work/Maps"));
    // With 10 s of patience, a return in under 2 s cannot come from the patience running out; the
    // key press at about 100 ms must have ended the wait.
    m_unansweringSource.setPatience(10s);
    start("Work", &m_unansweringSource);
    highlight("Maps");
    watch(100ms, [this] { QTest::keyClick(widget("dirList"), Qt::Key_Escape); });
    m_form->dirList.openHighlighted();
    EXPECT_LT(sinceWatchStarted(), 2s);
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_EQ(m_form->dirList.path(), m_tree.path("Work"));
}

TEST_F(UnansweringFolderTest, ClicksWhileTheWindowWaitsAreDroppedAndClosingEndsTheWait)
{
    m_unanswering.stopAnswering(m_tree.path("Work/Maps"));
    m_unansweringSource.setPatience(10s);
    start("Work", &m_unansweringSource);
    highlight("Maps");
    bool clickedSearch = false;
    watch(100ms, [&] {
        QTest::mouseClick(widget("cmdSearch"), Qt::LeftButton);
        clickedSearch = true;
        m_form->close();
    });
    m_form->dirList.openHighlighted();
    // Proves that the action ran; otherwise the checks for no results and no Stop button would
    // pass without a click having been made.
    EXPECT_TRUE(clickedSearch);
    EXPECT_LT(sinceWatchStarted(), 2s);
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_EQ(m_form->lstFoundFiles.listCount(), 0);
    EXPECT_FALSE(m_form->cmdStop.visible());
}

TEST_F(UnansweringFolderTest, StartedInAFolderThatDoesNotAnswerTheWindowShowsThenSaysSoAndOpensItsParent)
{
    m_unanswering.stopAnswering(m_tree.path("Work/Maps"));
    bool shownWhileWaiting = false;
    // Watching begins before start() because the wait takes place inside it. The action falls at
    // about 100 ms, well within the 600 ms patience.
    watch(100ms, [&] { shownWhileWaiting = m_form != nullptr && m_form->isVisible(); });
    start("Work/Maps", &m_unansweringSource);
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_EQ(m_captions.count(waitingFor("Work/Maps")), 1U);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Did not answer: " + m_tree.path("Work/Maps") + "; showing " +
                                       m_tree.path("Work") + " instead."});
    EXPECT_EQ(m_form->dirList.path(), m_tree.path("Work"));
    EXPECT_EQ(m_form->fillist.path(), m_tree.path("Work"));
    EXPECT_EQ(m_form->lblStatus.caption(), "");
}

TEST_F(UnansweringFolderTest, PickingADriveThatDoesNotAnswerGoesBackSilently)
{
    start("Work", &m_unansweringSource);
    // The drive stops answering only after the window is up, so the wait timed below belongs to
    // the pick in the drive list.
    m_unanswering.stopAnswering(m_tree.path("Volume"));
    watch();
    m_form->drvList.setListIndex(1);
    EXPECT_GE(sinceWatchStarted(), 600ms);
    EXPECT_EQ(m_captions.count(waitingFor("Volume")), 1U);
    EXPECT_EQ(m_form->drvList.listIndex(), 0);
    EXPECT_EQ(m_form->dirList.path(), m_tree.path("Work"));
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_EQ(takeEndStatus(), std::nullopt);
}

} // namespace
