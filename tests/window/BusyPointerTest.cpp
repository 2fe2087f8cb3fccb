#include "FormTest.h"
#include "SearchTrees.h"
#include "SlowView.h"
#include "engine/ListingSource.h"
#include "engine/PosixFolderReader.h"
#include "forms/EventPump.h"
#include "forms/MessageBox.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::SlowView;
using testing_support::SlowViewOptions;

// While the window waited for a file system it dropped every click and key with no sign of it; a
// wait that has gone on a moment now shows the busy pointer, and however it ends the pointer is as it
// was before.
class BusyPointerTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        if (const std::string why = SlowView::whyUnavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        testing_support::makeWorkTree(m_tree);
    }

    // A sample of the pointer the program shows over its windows, taken so long after the watch began.
    struct Sample {
        std::chrono::milliseconds after;
        bool busy;
    };

    // Samples the pointer every 10 ms while the window's event loop runs, and presses Escape once
    // escapeAfter has gone by, if given.
    void watch(std::optional<std::chrono::milliseconds> escapeAfter)
    {
        m_samples.clear();
        m_watchStarted = Clock::now();
        m_watcher = std::make_unique<QTimer>();
        QObject::connect(m_watcher.get(), &QTimer::timeout, [this, escapeAfter]() mutable {
            const auto after =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_watchStarted);
            const QCursor* shown = QGuiApplication::overrideCursor();
            m_samples.push_back({after, shown != nullptr && shown->shape() == Qt::WaitCursor});
            if (escapeAfter && after >= *escapeAfter) {
                escapeAfter.reset();
                QTest::keyClick(widget("dirList"), Qt::Key_Escape);
            }
        });
        m_watcher->start(10);
    }

    // The view goes first, and with it every read stuck on it, then the source and its reader.
    engine::PosixFolderReader m_posixReader;
    engine::ListingSource m_shareSource{m_posixReader, {4, 4}};
    std::unique_ptr<SlowView> m_view;
    std::unique_ptr<QTimer> m_watcher;
    Clock::time_point m_watchStarted;
    std::vector<Sample> m_samples;
};

TEST_F(BusyPointerTest, AWaitForAFolderShowsTheBusyPointerOnceItHasGoneOnAMomentAndUntilItEnds)
{
    struct Case {
        const char* ending;
        SlowViewOptions view;
        std::chrono::milliseconds patience;
        std::optional<std::chrono::milliseconds> escapeAfter;
        bool opened;
        bool busyShown;
        bool saysItDidNotAnswer;
    };
    const Case cases[] = {
        {"answered at once", {}, 8s, std::nullopt, true, false, false},
        {"answered after a while", {.delayMs = 120}, 8s, std::nullopt, true, true, false},
        {"ended by Escape", {.deadFolders = {"Work/Maps"}}, 8s, 600ms, false, true, false},
        {"ended by the patience", {.deadFolders = {"Work/Maps"}}, 1s, std::nullopt, false, true, true},
    };
    for (const Case& c : cases) {
        destroyWindow();
        m_view = std::make_unique<SlowView>(m_tree.path(), c.view);
        m_shareSource.setPatience(c.patience);
        startAt(m_view->path("Work"), &m_shareSource);
        const std::vector<std::string>& names = *m_form->dirList.sharedSubfolderNames();
        const auto maps = std::find(names.begin(), names.end(), "Maps");
        ASSERT_NE(maps, names.end()) << c.ending;
        m_form->dirList.setListIndex(static_cast<int>(maps - names.begin()));
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.ending;

        watch(c.escapeAfter);
        m_form->dirList.openHighlighted();
        m_watcher.reset();

        const auto busy =
            std::find_if(m_samples.begin(), m_samples.end(), [](const Sample& s) { return s.busy; });
        EXPECT_EQ(busy != m_samples.end(), c.busyShown) << c.ending;
        if (busy != m_samples.end()) {
            EXPECT_GE(busy->after, forms::waitShownAfter) << c.ending << ": shown before the moment";
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.ending << ": the pointer is as it was";
        EXPECT_EQ(m_form->dirList.path(), m_view->path(c.opened ? "Work/Maps" : "Work")) << c.ending;
        const std::vector<std::string> shown = forms::MessageBox::takeShown();
        EXPECT_EQ(shown, c.saysItDidNotAnswer
                             ? std::vector<std::string>{"Did not answer: " + m_view->path("Work/Maps")}
                             : std::vector<std::string>{})
            << c.ending;
    }
}

} // namespace
