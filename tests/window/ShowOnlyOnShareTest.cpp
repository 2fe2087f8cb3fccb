#include "FormTest.h"
#include "SlowView.h"
#include "engine/ListingSource.h"
#include "engine/PosixFolderReader.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::SlowView;

constexpr std::chrono::milliseconds patience = 1000ms;

// Show only over a FUSE view of a tree as over a network share, whose server may go away.
class ShowOnlyOnShareTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        if (const std::string why = SlowView::whyUnavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        for (const char* name : {"Work/a.txt", "Work/big.bin", "Work/Sub/b.png"}) {
            m_tree.file(name);
        }
        ASSERT_EQ(truncate(m_tree.path("Work/big.bin").c_str(), 2'000'000), 0);
        m_shareSource.setPatience(patience);
        m_view = std::make_unique<SlowView>(m_tree.path());
        startAt(m_view->path("Work"), &m_shareSource);
        clickSearch();
        ASSERT_EQ(results().size(), 3U);
    }

    // Chooses an entry of the Show only menu, pressing Escape in the list after escapeAfter unless none.
    void choose(const char* objectName, std::optional<std::chrono::milliseconds> escapeAfter)
    {
        auto* list = widget<QAbstractItemView>("lstFoundFiles");
        list->setFocus();
        QTimer escape;
        escape.setSingleShot(true);
        QObject::connect(&escape, &QTimer::timeout, list, [list] { QTest::keyClick(list, Qt::Key_Escape); });
        if (escapeAfter) {
            escape.start(*escapeAfter);
        }
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout,
                         [this] { m_captions.insert(m_form->lblStatus.caption()); });
        watcher.start(20);
        widget<QAction>(objectName)->trigger();
        pump();
    }

    // The view goes first, and with it every read stuck on it, then the source and its reader.
    engine::PosixFolderReader m_posixReader;
    engine::ListingSource m_shareSource{m_posixReader, {4, 4}};
    std::unique_ptr<SlowView> m_view;
    std::set<std::string> m_captions;
};

TEST_F(ShowOnlyOnShareTest, EscapeWhileTheSizesAreAskedOfADeadShareLeavesTheListAsItWas)
{
    const std::vector<std::string> found = results();
    m_view->goDead();
    const Clock::time_point began = Clock::now();
    choose("actionShowAtLeast1MB", 600ms);
    EXPECT_LT(Clock::now() - began, patience) << "Escape ended the narrowing";
    EXPECT_EQ(results(), found);
    EXPECT_EQ(widget<QLabel>("lblCount")->text().toStdString(), " 3");
    EXPECT_FALSE(m_form->lstFoundFiles.showingOnly());
    EXPECT_EQ(m_captions.count("Narrowing the list..."), 1U) << "the status label said what the window did";

    // A narrowed list stays narrowed as it was.
    choose("actionShowImages", std::nullopt);
    const std::vector<std::string> images{m_view->path("Work/Sub/b.png")};
    ASSERT_EQ(results(), images);
    choose("actionShowLast7Days", 600ms);
    EXPECT_EQ(results(), images);
    EXPECT_EQ(widget<QLabel>("lblCount")->text().toStdString(), " 1/3");
    choose("actionShowImages", std::nullopt);

    // Left to itself, the narrowing takes the files that do not answer for files it cannot tell of.
    choose("actionShowAtLeast1MB", std::nullopt);
    EXPECT_LT(Clock::now() - began, 3 * patience);
    EXPECT_TRUE(results().empty()) << "no size could be had";
    EXPECT_EQ(widget<QLabel>("lblCount")->text().toStdString(), " 0/3");
    choose("actionShowAll", std::nullopt);
    EXPECT_EQ(results(), found);
}

TEST_F(ShowOnlyOnShareTest, ASizeIsAskedOfAShareThatAnswersAndAKindNeedsNoAnswerAtAll)
{
    choose("actionShowAtLeast1MB", std::nullopt);
    EXPECT_EQ(results(), std::vector<std::string>{m_view->path("Work/big.bin")});
    choose("actionShowAtLeast1MB", std::nullopt);
    m_view->goDead();
    const Clock::time_point began = Clock::now();
    choose("actionShowImages", std::nullopt);
    EXPECT_LT(Clock::now() - began, patience / 2);
    EXPECT_EQ(results(), std::vector<std::string>{m_view->path("Work/Sub/b.png")});
}

} // namespace
