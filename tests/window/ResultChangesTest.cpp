/*
 * Drives the form's result list through mouse clicks and key presses, then checks that the list,
 * the disk and the message boxes agree after a rename, a delete or a request for a tooltip. The
 * fixture builds a small tree, points the trash into it and runs a search, so a test begins with
 * four known rows. A rename test queues the input box's answer before it presses F2, because the
 * box is answered during that press. Several tests change the disk behind the list's back after
 * the search, to see how a row that is out of date is handled.
 */
#include "FormTest.h"
#include "QtPrinters.h"
#include "ScopedVariable.h"
#include "forms/InputBox.h"
#include "forms/MessageBox.h"

#include <QAbstractItemView>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ResultChangesTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // Tests address rows by number, so this order matters: 0 is a.txt, 1 b.txt, 2 the name
        // with the byte 0xFF, 3 notes. That byte never occurs in valid UTF-8, so a path that went
        // through text and back would no longer match.
        for (const char* name : {"Work/a.txt", "Work/b.txt", "Work/c\xff.tar.gz", "Work/notes"}) {
            m_tree.file(name);
        }
        // The trash is the test's own.
        m_tree.folder("Data");
        // Set before start(), so that the form never runs with the user's own data folder in
        // force.
        m_dataHome.emplace("XDG_DATA_HOME", m_tree.path("Data"));
        start();
        clickSearch();
        // A fatal failure in SetUp keeps the test body from running, so no test acts on rows other
        // than these.
        ASSERT_EQ(results(), in({"a.txt", "b.txt", "c\xff.tar.gz", "notes"}));
        list()->setFocus();
    }

    // Keeps the order given, so comparing with results() checks the order of the rows as well as
    // their paths.
    std::vector<std::string> in(const std::vector<std::string>& names) const
    {
        return pathsIn("Work", names);
    }

    QAbstractItemView* list() const { return widget<QAbstractItemView>("lstFoundFiles"); }

    // Any answer for an input box must be queued before this call. It takes no modifier; a test
    // that needs one calls QTest::keyClick itself.
    void press(Qt::Key key)
    {
        QTest::keyClick(list(), key);
        pump();
    }

    // By the desktop trash convention, trashed files lie in the "files" folder of Trash under
    // XDG_DATA_HOME.
    std::vector<std::string> trashed() const { return m_tree.namesIn("Data/Trash/files"); }

    // Optional because the value needs a path from m_tree, first known in SetUp; as a member it
    // stays in force for the whole test.
    std::optional<testing_support::ScopedVariable> m_dataHome;
};

TEST_F(ResultChangesTest, F2RenamesTheHighlightedFileWithThePartBeforeItsExtensionSelected)
{
    clickRow("lstFoundFiles", 2);
    forms::InputBox::answerNextWith("renamed.tar.gz");
    press(Qt::Key_F2);
    // The name shows with a replacement mark for its byte that is not UTF-8; all up to the last dot is
    // selected.
    EXPECT_EQ(forms::InputBox::lastAsked(), "c\xff.tar.gz [0,6]");
    // The renamed row keeps its place: it stays ahead of notes, although by name it would sort
    // after it.
    EXPECT_EQ(results(), in({"a.txt", "b.txt", "renamed.tar.gz", "notes"}));
    EXPECT_EQ(m_form->Text1.text(), in({"renamed.tar.gz"})[0]) << "the box under the list follows";
    EXPECT_TRUE(fs::exists(m_tree.path("Work/renamed.tar.gz")));
    EXPECT_FALSE(fs::exists(m_tree.path("Work/c\xff.tar.gz")));

    clickRow("lstFoundFiles", 3);
    // Answering with the name the file already has must change nothing and must not be taken for a
    // clash with itself.
    forms::InputBox::answerNextWith("notes");
    press(Qt::Key_F2);
    EXPECT_EQ(forms::InputBox::lastAsked(), "notes [0,5]") << "a name without an extension is selected whole";
    forms::InputBox::answerNextWith(std::nullopt);
    press(Qt::Key_F2);
    EXPECT_EQ(results(), in({"a.txt", "b.txt", "renamed.tar.gz", "notes"})) << "unchanged or cancelled";
}

TEST_F(ResultChangesTest, ARenameNeverReplacesAFileAndRefusesWhatIsNoNameSayingWhy)
{
    struct Case {
        std::string answer;
        std::string message;
    };
    const std::string path = in({"a.txt"})[0];
    const Case cases[] = {
        {"b.txt", path + " could not be renamed to b.txt: a file of that name is already there."},
        {"", "A file name cannot be empty.\n\n" + path + " keeps its name."},
        {"..", "\"..\" is not a file name: it stands for a folder.\n\n" + path + " keeps its name."},
        {"x/y", "A file name cannot hold \"/\", which separates folders.\n\n" + path + " keeps its name."},
    };
    // Gives b.txt a size that tells it from the empty a.txt: had the rename replaced it, its size
    // would be 0 at the end, not 7.
    ASSERT_EQ(truncate(m_tree.path("Work/b.txt").c_str(), 7), 0);
    clickRow("lstFoundFiles", 0);
    // The row is clicked once, before the loop, so a refused rename must also leave it highlighted
    // for the next case. Comparing with a list of one message fails on a second box too.
    for (const Case& c : cases) {
        forms::InputBox::answerNextWith(c.answer);
        press(Qt::Key_F2);
        EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{c.message}) << c.answer;
        EXPECT_EQ(results(), in({"a.txt", "b.txt", "c\xff.tar.gz", "notes"})) << c.answer;
    }
    EXPECT_EQ(fs::file_size(m_tree.path("Work/a.txt")), 0U);
    EXPECT_EQ(fs::file_size(m_tree.path("Work/b.txt")), 7U) << "b.txt was not replaced";
}

TEST_F(ResultChangesTest, ARenameChangesOnlyTheBytesTheUserEdited)
{
    // The fault: the box's text was taken as the new name, so bytes shown as marks became the marks.
    struct Case {
        std::string name;
        std::string typed;
        // Empty where the rename must be refused and the file keep its name.
        std::optional<std::string> renamed;
    };
    const Case cases[] = {
        {"caf\xe9 notes.txt", "caf\uFFFD notes.md", "caf\xe9 notes.md"},
        {"\xff.txt", "\uFFFD.md", "\xff.md"},
        {"tab\there.txt", "tab\u2409here.md", "tab\there.md"},
        {"line\nbreak.txt", "line\u240Abreak.md", "line\nbreak.md"},
        {"caf\xe9 notes.txt", "caf\u00e9 notes.txt", "caf\u00e9 notes.txt"},
        {"a\tb.txt", "A\u2409b.md", "A\tb.md"},
        {"line\nbreak.txt", "line\u240Abreak\u240A.txt", "line\nbreak\u240A.txt"},
        {"line\nbreak.txt", "linebreak.txt", "linebreak.txt"},
        {"real\u240A.txt", "real\u240A.md", "real\u240A.md"},
        {"\xe9\xff.txt", "\uFFFD.txt", std::nullopt},
        {"a\tb\tc", "A\u2409B", std::nullopt},
        {"\xe2\x82X\xac", "\uFFFD\uFFFD\uFFFD", std::nullopt},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const Case& c = cases[row];
        // A folder for each row keeps repeated names such as "line\nbreak.txt" apart, and lets the
        // whole listing be compared with a single name.
        const std::string folder = "Work/Case" + std::to_string(row);
        m_tree.file(folder + "/" + c.name);
        clickSearch();
        const std::vector<std::string> found = results();
        const std::string path = m_tree.path(folder + "/" + c.name);
        // Files from earlier rows are found again by each new search, so the row number has to be
        // looked up by path.
        const auto at = std::find(found.begin(), found.end(), path);
        ASSERT_NE(at, found.end()) << "row " << row;
        clickRow("lstFoundFiles", static_cast<int>(at - found.begin()));
        forms::InputBox::answerNextWith(c.typed);
        press(Qt::Key_F2);
        std::vector<std::string> onDisk;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_tree.path(folder))) {
            onDisk.push_back(entry.path().filename().string());
        }
        // Comparing the full listing catches a leftover copy under the old name as well as a wrong
        // new one.
        EXPECT_EQ(onDisk, std::vector<std::string>{c.renamed.value_or(c.name)}) << "row " << row;
        const std::vector<std::string> shown = forms::MessageBox::takeShown();
        if (c.renamed) {
            EXPECT_EQ(shown, std::vector<std::string>{}) << "row " << row;
        } else {
            ASSERT_EQ(shown.size(), 1U) << "row " << row;
            EXPECT_TRUE(shown[0].starts_with(
                path + " keeps its name: it holds bytes that can only be shown as marks"))
                << "row " << row << ": " << shown[0];
        }
    }
}

TEST_F(ResultChangesTest, AFoundFileThatBecameAFolderIsNotRenamedAndTheUserIsTold)
{
    // The fault: the folder was renamed and its row went on showing it as a found file.
    const std::string path = in({"a.txt"})[0];
    // No search follows the swap, so the row still presents the path as a found file when F2 is
    // pressed.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    clickRow("lstFoundFiles", 0);
    forms::InputBox::answerNextWith("x.txt");
    press(Qt::Key_F2);
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{path + " was not renamed: it is a folder now, not a file."});
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(m_tree.path("Work/x.txt")));
    EXPECT_EQ(results(), in({"a.txt", "b.txt", "c\xff.tar.gz", "notes"}));
}

TEST_F(ResultChangesTest, DeleteMovesTheSelectedFilesToTheTrashAndTheirRowsAndCountGo)
{
    clickRow("lstFoundFiles", 0);
    // Control adds row 2 to the selection; a plain click would drop row 0.
    clickRow("lstFoundFiles", 2, Qt::ControlModifier);
    press(Qt::Key_Delete);
    EXPECT_EQ(trashed(), (std::vector<std::string>{"a.txt", "c\xff.tar.gz"}));
    EXPECT_EQ(results(), in({"b.txt", "notes"}));
    EXPECT_EQ(m_form->lblCount.caption(), " 2");
    EXPECT_FALSE(fs::exists(m_tree.path("Work/a.txt")));
    // The file that came to stand where the first removed one stood is highlighted, ready for the next.
    EXPECT_EQ(m_form->Text1.text(), in({"b.txt"})[0]);
}

TEST_F(ResultChangesTest, AFileThatCannotBeTrashedStaysInItsRowAndOneMessageNamesItAndWhy)
{
    // The row outlives its file, so moving it must fail. Notes comes after it in the list and
    // still reaches the trash, which shows that one failure does not stop the rest.
    ASSERT_EQ(unlink(m_tree.path("Work/b.txt").c_str()), 0);
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Delete);
    EXPECT_EQ(
        forms::MessageBox::takeShown(),
        std::vector<std::string>{"These files could not be moved to the trash and stay where they are:\n\n" +
                                 in({"b.txt"})[0] + ": No such file or directory"});
    EXPECT_EQ(results(), in({"b.txt"}));
    EXPECT_EQ(trashed(), (std::vector<std::string>{"a.txt", "c\xff.tar.gz", "notes"}));
}

TEST_F(ResultChangesTest, AFileInAFolderWithoutTheRightToWriteStaysWhereItIs)
{
    // Root passes permission checks, so the move would succeed and the test would prove nothing.
    if (geteuid() == 0) {
        GTEST_SKIP() << "run as root, where a folder's rights do not stop a move";
    }
    // Moving a file out needs the right to write to its folder, not to the file itself.
    ASSERT_EQ(chmod(m_tree.path("Work").c_str(), 0555), 0);
    clickRow("lstFoundFiles", 1);
    press(Qt::Key_Delete);
    // Given back before the checks, since entries cannot be removed from the folder without it.
    chmod(m_tree.path("Work").c_str(), 0755);
    EXPECT_EQ(
        forms::MessageBox::takeShown(),
        std::vector<std::string>{"These files could not be moved to the trash and stay where they are:\n\n" +
                                 in({"b.txt"})[0] + ": Permission denied"});
    EXPECT_EQ(results(), in({"a.txt", "b.txt", "c\xff.tar.gz", "notes"}));
    EXPECT_TRUE(fs::exists(m_tree.path("Work/b.txt")));
}

TEST_F(ResultChangesTest, ARowsTooltipGivesTheFilesSizeAndDateAsItIsNow)
{
    // The size changes after the search, so a figure remembered from then would fail here.
    ASSERT_EQ(truncate(m_tree.path("Work/b.txt").c_str(), 1234), 0);
    const QString tip = list()->model()->index(1, 0).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(QString::fromStdString(in({"b.txt"})[0]) + QStringLiteral("\nSize: ")))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("(%1 bytes)\nModified: ").arg(QLocale().toString(1234))))
        << tip.toStdString();
    ASSERT_EQ(unlink(m_tree.path("Work/b.txt").c_str()), 0);
    EXPECT_EQ(list()->model()->index(1, 0).data(Qt::ToolTipRole).toString(),
              QString::fromStdString(in({"b.txt"})[0]))
        << "a file gone shows its path alone";
}

// A tooltip said "Size: 1 bytes (1 bytes)": the size twice, and the unit wrong for one byte.
TEST_F(ResultChangesTest, ARowsTooltipGivesTheSizeOnceInBytesAfterARoundedFigureFromAKibibyteOn)
{
    const QLocale before;
    // The expected texts hold a comma between thousands and a point before decimals, which vary
    // with the locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        off_t size;
        const char* shown;
    };
    // 1023 and 1024 stand on either side of the switch to a rounded figure; 1536 / 1024 gives
    // 1.50, and 1 is the one size with a singular unit.
    const Case cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {6, "6 bytes"},
        {1023, "1,023 bytes"},
        {1024, "1.00 KiB (1,024 bytes)"},
        {1536, "1.50 KiB (1,536 bytes)"},
        {off_t{10} * 1024 * 1024, "10.00 MiB (10,485,760 bytes)"},
    };
    for (const Case& c : cases) {
        // Growing a file this way reads back as zeros, so even the 10 MiB case needs no data
        // written.
        ASSERT_EQ(truncate(m_tree.path("Work/b.txt").c_str(), c.size), 0);
        const QString tip = list()->model()->index(1, 0).data(Qt::ToolTipRole).toString();
        // Takes the second line alone: the path stands before it and the date after it.
        EXPECT_EQ(tip.section(QLatin1Char('\n'), 1, 1), QStringLiteral("Size: ") + QLatin1String(c.shown))
            << c.size;
    }
    QLocale::setDefault(before);
}

} // namespace
