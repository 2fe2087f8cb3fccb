#include "FormTest.h"
#include "ScopedVariable.h"
#include "SlowView.h"
#include "engine/ListingSource.h"
#include "engine/PosixFolderReader.h"
#include "forms/InputBox.h"
#include "forms/MessageBox.h"

#include <QAbstractItemView>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::SlowView;
using testing_support::SlowViewOptions;

constexpr std::chrono::milliseconds patience = 1000ms;

// The window renaming and trashing found files on a writable FUSE view of its tree, as on a network
// share; each change is checked on the disk the view serves.
class ShareChangesTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        if (const std::string why = SlowView::whyUnavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        m_tree.file("Work/a.txt").file("Work/b.txt");
        // The home trash is the test's own, and on another file system than the view's.
        m_data.folder("Data");
        m_dataHome.emplace("XDG_DATA_HOME", m_data.path("Data"));
        m_shareSource.setPatience(patience);
    }

    // Mounts the view of the tree, starts the window in its Work and searches it.
    void searchView(const SlowViewOptions& options)
    {
        m_view = std::make_unique<SlowView>(m_tree.path(), options);
        startAt(m_view->path("Work"), &m_shareSource);
        clickSearch();
        ASSERT_EQ(results(),
                  (std::vector<std::string>{m_view->path("Work/a.txt"), m_view->path("Work/b.txt")}));
        widget<QAbstractItemView>("lstFoundFiles")->setFocus();
    }

    void press(Qt::Key key)
    {
        QTest::keyClick(widget<QAbstractItemView>("lstFoundFiles"), key);
        pump();
    }

    // The share's own trash, at the top of the view, on the disk it serves.
    std::string trashed(const std::string& name) const
    {
        return m_tree.path(".Trash-" + std::to_string(getuid()) + "/files/" + name);
    }

    engine::PosixFolderReader m_posixReader;
    engine::ListingSource m_shareSource{m_posixReader, {4, 4}};
    std::unique_ptr<SlowView> m_view;
    testing_support::TempTree m_data;
    std::optional<testing_support::ScopedVariable> m_dataHome;
};

// A change of many steps on a share that answered each one slowly once counted as unanswered after
// the patience, and the move was said to have failed while it went on to be made.
TEST_F(ShareChangesTest, OnAShareThatAnswersEveryStepSlowlyFilesAreRenamedAndTrashedAndTheListFollows)
{
    searchView({.delayMs = 100, .writable = true});
    clickRow("lstFoundFiles", 0);
    forms::InputBox::answerNextWith("renamed.txt");
    press(Qt::Key_F2);
    clickRow("lstFoundFiles", 1);
    const Clock::time_point began = Clock::now();
    press(Qt::Key_Delete);
    EXPECT_GT(Clock::now() - began, patience) << "the move took longer than the patience in all";

    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_EQ(results(), std::vector<std::string>{m_view->path("Work/renamed.txt")});
    EXPECT_TRUE(fs::exists(m_tree.path("Work/renamed.txt")));
    EXPECT_FALSE(fs::exists(m_tree.path("Work/b.txt")));
    EXPECT_TRUE(fs::exists(trashed("b.txt")));
}

TEST_F(ShareChangesTest, AMoveStillUnderWayWhenItsFileSystemHasNotAnsweredIsNotSaidToHaveFailed)
{
    searchView({.delayMs = 200, .cacheSeconds = 60, .writable = true});
    // Each step now takes longer than the patience.
    m_shareSource.setPatience(150ms);
    clickRow("lstFoundFiles", 1);
    press(Qt::Key_Delete);
    EXPECT_EQ(
        forms::MessageBox::takeShown(),
        std::vector<std::string>{"These files may still be moved to the trash: their file system has not "
                                 "answered yet, and their rows stay in the list:\n\n" +
                                 m_view->path("Work/b.txt")});
    EXPECT_EQ(results(), (std::vector<std::string>{m_view->path("Work/a.txt"), m_view->path("Work/b.txt")}));

    // The move goes on, as the message said it might.
    const Clock::time_point deadline = Clock::now() + 60s;
    while (!fs::exists(trashed("b.txt")) && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(fs::exists(trashed("b.txt")));
    EXPECT_FALSE(fs::exists(m_tree.path("Work/b.txt")));
}

// A rename whose file system did not answer within the patience was said to have failed while it
// went on to be made.
TEST_F(ShareChangesTest, ARenameStillUnderWayWhenItsFileSystemHasNotAnsweredIsNotSaidToHaveFailed)
{
    searchView({.delayMs = 200, .cacheSeconds = 60, .writable = true});
    m_shareSource.setPatience(150ms);
    clickRow("lstFoundFiles", 0);
    forms::InputBox::answerNextWith("renamed.txt");
    press(Qt::Key_F2);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{m_view->path("Work/a.txt") +
                                       " may still be renamed to renamed.txt: its "
                                       "file system has not answered yet, and the list shows its old name."});
    EXPECT_EQ(results(), (std::vector<std::string>{m_view->path("Work/a.txt"), m_view->path("Work/b.txt")}));

    const Clock::time_point deadline = Clock::now() + 60s;
    while (!fs::exists(m_tree.path("Work/renamed.txt")) && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(fs::exists(m_tree.path("Work/renamed.txt")));
    EXPECT_FALSE(fs::exists(m_tree.path("Work/a.txt")));
}

} // namespace
