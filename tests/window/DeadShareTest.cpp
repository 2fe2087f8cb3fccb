#include "FormTest.h"
#include "SearchTrees.h"
#include "SlowView.h"
#include "engine/ListingSource.h"
#include "engine/PosixFolderReader.h"
#include "forms/MessageBox.h"
#include "window/CommandLine.h"
#include "window/ResultToolTip.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::SlowView;
using testing_support::SlowViewOptions;

constexpr std::chrono::milliseconds patience = 1000ms;

// The window over a FUSE view of a tree, as over a network share, with the program's own reader and
// read-ahead; the view's server may stop answering for a folder or go away altogether.
class DeadShareTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        if (const std::string why = SlowView::whyUnavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        testing_support::makeWorkTree(m_tree);
        m_tree.file("Work/Dead/x.txt").file("Work/Dead/below/y.txt");
        m_shareSource.setPatience(patience);
    }

    // Mounts the view of the tree, and starts the window in relative inside it.
    void startOnView(const std::string& relative, const SlowViewOptions& options)
    {
        m_view = std::make_unique<SlowView>(m_tree.path(), options);
        startAt(m_view->path(relative), &m_shareSource);
    }

    // Notes the status label's caption every 20 ms while the window's event loop runs.
    void watchCaptions()
    {
        QObject::connect(&m_watcher, &QTimer::timeout, [this] {
            if (m_form != nullptr) {
                m_captions.insert(m_form->lblStatus.caption());
            }
        });
        m_watcher.start(20);
    }

    std::vector<std::string> onView(const std::vector<std::string>& paths) const
    {
        std::vector<std::string> mapped;
        mapped.reserve(paths.size());
        for (const std::string& path : paths) {
            mapped.push_back(m_view->path(path.substr(m_tree.path().size() + 1)));
        }
        return mapped;
    }

    // Makes Shared beside Work in the tree, searched where it is rather than through the view: files and
    // folders, a link to a folder and one to a file, and in it and in its subfolder a link planted into
    // the view's Work/Dead, whose look-up never answers; mounts the view. Gives what a search of
    // Shared lists, in the walk's order.
    std::vector<std::string> plantLinksIntoTheDeadView()
    {
        m_tree.file("Shared/a.txt").file("Shared/Sub/b.txt").file("Shared/Sub/Deeper/c.txt");
        m_tree.link(m_tree.path("Shared/Sub"), "Shared/toFolder").link("a.txt", "Shared/toFile.txt");
        m_view = std::make_unique<SlowView>(m_tree.path(), SlowViewOptions{.deadFolders = {"Work/Dead"}});
        m_tree.link(m_view->path("Work/Dead/x.txt"), "Shared/innocent.txt");
        m_tree.link(m_view->path("Work/Dead/y.txt"), "Shared/Sub/innocent.txt");
        return {m_tree.path("Shared/Sub/Deeper/c.txt"), m_tree.path("Shared/Sub/b.txt"),
                m_tree.path("Shared/Sub/innocent.txt"), m_tree.path("Shared/a.txt"),
                m_tree.path("Shared/innocent.txt"),     m_tree.path("Shared/toFile.txt")};
    }

    static std::size_t threadsNow()
    {
        const std::filesystem::directory_iterator tasks("/proc/self/task");
        return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
    }

    // The view goes first, and with it every read stuck on it, then the source and its reader.
    engine::PosixFolderReader m_posixReader;
    engine::ListingSource m_shareSource{m_posixReader, {4, 4}};
    std::unique_ptr<SlowView> m_view;
    QTimer m_watcher;
    std::set<std::string> m_captions;
};

TEST_F(DeadShareTest, ASearchSkipsAFolderThatNeverAnswersAndListsEverythingElseInWalkOrder)
{
    startOnView("Work", {.deadFolders = {"Work/Dead"}});
    watchCaptions();
    const Clock::time_point began = Clock::now();
    clickSearch();
    EXPECT_LT(Clock::now() - began, patience + 5s);
    EXPECT_EQ(results(), onView(testing_support::workResults(m_tree)));
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"1 folder could not be searched:\n\nDid not answer: " +
                                       m_view->path("Work/Dead")});
    EXPECT_EQ(m_captions.count("Waiting for " + m_view->path("Work/Dead")), 1U);
    EXPECT_EQ(m_form->dirList.path(), m_view->path("Work"));
    EXPECT_EQ(m_form->lblStatus.caption(), m_view->path("Work"));
}

TEST_F(DeadShareTest, OpeningAFolderThatNeverAnswersSaysSoWhileTheWindowAnswers)
{
    startOnView("Work", {.deadFolders = {"Work/Dead"}});
    const std::vector<std::string>& names = *m_form->dirList.sharedSubfolderNames();
    ASSERT_EQ(names.front(), "Dead");
    m_form->dirList.setListIndex(0);
    watchCaptions();
    m_form->dirList.openHighlighted();
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Did not answer: " + m_view->path("Work/Dead")});
    EXPECT_EQ(m_captions.count("Waiting for " + m_view->path("Work/Dead")), 1U);
    EXPECT_EQ(m_form->dirList.path(), m_view->path("Work"));
    EXPECT_EQ(m_form->fillist.path(), m_view->path("Work"));

    // Asked again while the first read is still stuck, the folder says so at once.
    const Clock::time_point began = Clock::now();
    m_form->dirList.setListIndex(0);
    m_form->dirList.openHighlighted();
    EXPECT_LT(Clock::now() - began, patience);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Did not answer: " + m_view->path("Work/Dead")});
}

TEST_F(DeadShareTest, StartedInAFolderThatNeverAnswersTheWindowOpensItsParentAndSaysSo)
{
    startOnView("Work/Dead", {.deadFolders = {"Work/Dead"}});
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Did not answer: " + m_view->path("Work/Dead") + "; showing " +
                                       m_view->path("Work") + " instead."});
    EXPECT_EQ(m_form->dirList.path(), m_view->path("Work"));
    EXPECT_EQ(m_form->fillist.path(), m_view->path("Work"));
}

TEST_F(DeadShareTest, ASearchOfAShareWhoseServerWentAwayEndsWithTheMessageAndTheWindowAnswers)
{
    startOnView("Work", {});
    m_view->goDead();
    const Clock::time_point began = Clock::now();
    clickSearch();
    // The start folder itself does not answer now, nor do the folders within it: the search finds
    // nothing, says why, and waits once rather than once for each folder.
    EXPECT_LT(Clock::now() - began, 2 * patience);
    EXPECT_TRUE(results().empty());
    const std::vector<std::string> shown = forms::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_NE(shown[0].find("Did not answer: " + m_view->path("Work")), std::string::npos) << shown[0];
}

TEST_F(DeadShareTest, ASortBySizeOnAShareWhoseServerWentAwayPaintsTheWindowAndEscapeLeavesTheOrderShown)
{
    startOnView("Work", {});
    clickSearch();
    const std::vector<std::string> found = results();
    ASSERT_FALSE(found.empty());
    m_view->goDead();
    watchCaptions();
    auto* list = widget<QAbstractItemView>("lstFoundFiles");
    list->setFocus();
    QTimer escape;
    escape.setSingleShot(true);
    QObject::connect(&escape, &QTimer::timeout, list, [list] { QTest::keyClick(list, Qt::Key_Escape); });
    escape.start(600ms);
    const Clock::time_point began = Clock::now();
    QTest::keyClick(list, Qt::Key_3, Qt::ControlModifier);
    EXPECT_LT(Clock::now() - began, patience) << "Escape ended the sort";
    EXPECT_EQ(results(), found);
    EXPECT_TRUE(m_form->lstFoundFiles.order().empty()) << "the order found is still shown";
    EXPECT_EQ(m_captions.count("Sorting by size..."), 1U) << "the status label said what the window did";

    // Left to itself, a sort takes the files that do not answer for gone, after the patience.
    QTest::keyClick(list, Qt::Key_5, Qt::ControlModifier);
    EXPECT_LT(Clock::now() - began, 3 * patience);
    EXPECT_EQ(results(), found) << "every file counts as gone, in the order found";
    EXPECT_FALSE(m_form->lstFoundFiles.order().empty());
}

// Open with may read a file's first bytes to tell its type; on a share that went away, that read held
// nothing back: the menu comes within about the patience, the window paints meanwhile, and the type
// is left to the name. Asked again, the menu comes at once.
TEST_F(DeadShareTest, OpenWithOnAShareWhoseServerWentAwayComesWithinThePatienceAndTheWindowAnswers)
{
    m_tree.file("Notes/diary");
    startOnView("Notes", {});
    clickSearch();
    ASSERT_EQ(results(), std::vector<std::string>{m_view->path("Notes/diary")});
    m_desktop.applications = {{"editor.desktop", QStringLiteral("Editor"), {}, true}};
    m_desktop.readsFirstBytes = true;
    const std::string statusBefore = m_form->lblStatus.caption();
    m_view->goDead();
    watchCaptions();
    auto* list = widget<QAbstractItemView>("lstFoundFiles");
    auto* menu = widget<QMenu>("resultMenu");
    auto* openWith = widget<QMenu>("openWithMenu");
    clickRow("lstFoundFiles", 0);
    for (const std::chrono::milliseconds within : {patience + 2s, patience / 2}) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(menu->isVisible());
        const Clock::time_point began = Clock::now();
        QTest::keyClick(menu, Qt::Key_W);
        pump();
        EXPECT_LT(Clock::now() - began, within);
        ASSERT_TRUE(openWith->isVisible());
        ASSERT_EQ(openWith->actions().size(), 1);
        EXPECT_EQ(openWith->actions()[0]->text().toStdString(), "Editor");
        menu->hide();
    }
    EXPECT_EQ(m_desktop.firstBytesRead,
              (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(m_captions.count("Waiting for " + m_view->path("Notes/diary")), 1U);
    EXPECT_EQ(m_form->lblStatus.caption(), statusBefore);
}

// How many threads this process runs now.
std::size_t threadCount()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                  std::filesystem::directory_iterator()));
}

// Each tooltip of a file in a folder that never answered left a thread stuck behind it; one at most is
// left for the file system, and while it is stuck the tooltips of its files show their paths alone.
TEST_F(DeadShareTest, TooltipsOnAFolderThatNeverAnswersLeaveOneThreadBehindForTheirFileSystem)
{
    m_view = std::make_unique<SlowView>(m_tree.path(), SlowViewOptions{.deadFolders = {"Work/Dead"}});
    const std::size_t before = threadCount();
    for (int hover = 0; hover < 20; ++hover) {
        const std::string path = m_view->path(hover % 2 == 0 ? "Work/Dead/x.txt" : "Work/Dead/below/y.txt");
        EXPECT_EQ(resultToolTip(path), QString::fromStdString(path));
    }
    EXPECT_LE(threadCount(), before + 1);
    EXPECT_TRUE(resultToolTip(m_tree.path("Work/Dead/x.txt")).contains(QStringLiteral("\nSize: ")))
        << "a file on another file system still shows its facts";
}

// Each sort by size or date of the files of a share that went away waited the patience again, and
// left behind another thread stuck on the share for each of its folders; while those of the sort that
// went on without them are stuck, a sort asks nothing of that share and sorts its files as gone.
TEST_F(DeadShareTest, ASortAsksNothingOfAShareWhereTheAsksOfAnEarlierSortAreStuck)
{
    startOnView("Work", {});
    clickSearch();
    const std::vector<std::string> found = results();
    ASSERT_FALSE(found.empty());
    m_view->goDead();
    auto* list = widget<QAbstractItemView>("lstFoundFiles");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_3, Qt::ControlModifier);
    ASSERT_EQ(results(), found) << "every file counts as gone, in the order found";
    const std::size_t afterFirst = threadCount();
    for (const Qt::Key key : {Qt::Key_5, Qt::Key_0, Qt::Key_3}) {
        QTest::keyClick(list, key, Qt::ControlModifier);
        EXPECT_EQ(results(), found) << "Ctrl+" << (key - Qt::Key_0);
    }
    EXPECT_LE(threadCount(), afterFirst);
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(), QString::fromStdString(found[0]))
        << "a tooltip of a file there starts no ask either";
    EXPECT_LE(threadCount(), afterFirst);
}

// The start folder's real path was asked of the share before any window was shown, which then never was.
TEST_F(DeadShareTest, AStartFolderOnAShareWhoseServerWentAwayIsTakenAsWrittenWithinAMoment)
{
    m_view = std::make_unique<SlowView>(m_tree.path());
    m_view->goDead();
    const Clock::time_point began = Clock::now();
    EXPECT_EQ(CommandLine::startRequest({"vastro", m_view->path("Work/./Maps/..")}, "/").folder,
              m_view->path("Work"));
    EXPECT_LT(Clock::now() - began, 3s);
}

// A start folder given through a link into a share that does not answer was told as "Too many levels of
// symbolic links": the link was left as written once its real path took too long, and opened as a folder.
TEST_F(DeadShareTest, AStartFolderGivenThroughALinkIntoAShareThatDoesNotAnswerIsToldAsNotAnswering)
{
    m_view = std::make_unique<SlowView>(m_tree.path());
    m_tree.link(m_view->path("Work"), "Volume/toWork");
    m_view->goDead();
    const std::string folder =
        CommandLine::startRequest({"vastro", m_tree.path("Volume/toWork")}, "/").folder;
    ASSERT_EQ(folder, m_tree.path("Volume/toWork"));
    const Clock::time_point began = Clock::now();
    startAt(folder, &m_shareSource);
    EXPECT_LT(Clock::now() - began, patience + 3s);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Did not answer: " + folder + "; showing " + m_tree.path("Volume") +
                                       " instead."});
    EXPECT_EQ(m_form->dirList.path(), m_tree.path("Volume"));
    EXPECT_EQ(m_form->drvList.drive(), m_tree.path("Volume"));
}

// A start folder given through a link into a share slower than the command line's moment failed as
// "Too many levels of symbolic links", though the share answered within the patience.
TEST_F(DeadShareTest, AStartFolderGivenThroughALinkIntoASlowShareIsOpenedWhereTheLinkLeads)
{
    m_view = std::make_unique<SlowView>(m_tree.path(), SlowViewOptions{.delayMs = 600});
    m_tree.link(m_view->path("Work"), "Volume/toWork");
    const std::string folder =
        CommandLine::startRequest({"vastro", m_tree.path("Volume/toWork")}, "/").folder;
    ASSERT_EQ(folder, m_tree.path("Volume/toWork")) << "the command line waited long enough";
    m_shareSource.setPatience(4 * patience);
    startAt(folder, &m_shareSource);
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{});
    EXPECT_EQ(m_form->dirList.path(), m_view->path("Work"));
    EXPECT_EQ(m_form->fillist.path(), m_view->path("Work"));
    // The view lies on the root's drive, not on the drive of the link.
    EXPECT_EQ(m_form->drvList.drive(), m_view->path("Work"));
}

// A link planted into a share that does not answer cost its folder the patience and then the whole
// folder, blamed on the folder; planted in the start folder, the search found nothing.
TEST_F(DeadShareTest, AFolderHoldingLinksIntoAShareThatDoesNotAnswerIsListedWholeAndSearchedWhole)
{
    const std::vector<std::string> found = plantLinksIntoTheDeadView();
    Clock::time_point began = Clock::now();
    startAt(m_tree.path("Shared"), &m_shareSource);
    EXPECT_LT(Clock::now() - began, patience + 3s);
    EXPECT_EQ(*m_form->dirList.sharedSubfolderNames(), std::vector<std::string>{"Sub"});
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(m_form->fillist.listCount()));
    for (int i = 0; i < m_form->fillist.listCount(); ++i) {
        files.emplace_back(m_form->fillist.list(i));
    }
    EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "innocent.txt", "toFile.txt"}));

    // The file system the link leads into is known not to answer now: the search waits on neither
    // link again.
    began = Clock::now();
    clickSearch();
    EXPECT_LT(Clock::now() - began, patience);
    EXPECT_EQ(results(), found);
}

TEST_F(DeadShareTest, ManyLinksIntoAShareThatDoesNotAnswerCostThePatienceOnceAndHoldAFewThreads)
{
    start("Work", &m_shareSource);
    struct Case {
        int folders;
        int linksPerFolder;
        // Whether each link's target lies, by its text, beside the link, and leads into the view only
        // through a link there: the target's text tells nothing of where the look-up goes.
        bool throughALink;
    };
    for (const Case& many :
         {Case{1, 300, false}, Case{100, 1, false}, Case{1, 300, true}, Case{100, 1, true}}) {
        // A view of its own, which no link has led into yet.
        m_view = std::make_unique<SlowView>(m_tree.path(), SlowViewOptions{.deadFolders = {"Work/Dead"}});
        const std::string folder =
            "Many" + std::to_string(many.folders) + (many.throughALink ? "Through" : "");
        std::string dead = m_view->path("Work/Dead");
        // A link to a folder, listed as none.
        if (many.throughALink) {
            m_tree.link(dead, folder + "/toDead");
            dead = m_tree.path(folder + "/toDead");
        }
        std::vector<std::string> found;
        for (int i = 0; i < many.folders; ++i) {
            const std::string inside = folder + "/d" + std::to_string(i) + "/";
            m_tree.file(inside + "f.txt");
            found.push_back(m_tree.path(inside + "f.txt"));
            for (int link = 0; link < many.linksPerFolder; ++link) {
                const std::string name = "l" + std::to_string(link) + ".txt";
                m_tree.link(std::string(dead).append("/").append(std::to_string(i)).append(name),
                            inside + name);
                found.push_back(m_tree.path(inside + name));
            }
        }
        std::sort(found.begin(), found.end());
        const std::size_t threadsBefore = threadsNow();
        const Clock::time_point began = Clock::now();
        m_form->dirList.setPath(m_tree.path(folder));
        clickSearch();
        EXPECT_LT(Clock::now() - began, 2 * patience) << folder;
        std::vector<std::string> listed = results();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, found) << folder;
        EXPECT_LE(threadsNow(), threadsBefore + 20) << folder;
    }
}

TEST_F(DeadShareTest, ASearchAtTwoMillisecondsARequestListsWhatTheSameSearchListsOnTheTreeItself)
{
    for (int folder = 0; folder < 30; ++folder) {
        for (int file = 0; file < 8; ++file) {
            m_tree.file("Work/Wide/w" + std::to_string(folder) + "/deep/f" + std::to_string(file) + ".txt");
        }
    }
    start("Work", &m_shareSource);
    clickSearch();
    const std::vector<std::string> onTree = results();
    destroyWindow();
    startOnView("Work", {.delayMs = 2});
    clickSearch();
    EXPECT_EQ(results(), onView(onTree));
    EXPECT_GT(onTree.size(), 240U);
}

} // namespace
