/*
 * Tests how the program's arguments become a start request, and what the window and a printed
 * search then do with it. The first group passes argument lists to CommandLine's functions in
 * tables and compares folder, options, pattern, filters and error text, without opening a window.
 * The second group, on StartFolderTest, makes real folder trees, gives the request to SystemForm
 * or printSearch, and compares results, problems and exit status. Several of these run the same
 * request both ways and demand the same listing byte for byte. Tests that change the environment,
 * folder permissions or the walk's stack room put them back through scope guards.
 */
#include "window/CommandLine.h"
#include "RecordingTest.h"
#include "ScopedVariable.h"
#include "TempTree.h"
#include "forms/MessageBox.h"
#include "search/Walk.h"
#include "search/WalkStack.h"
#include "window/PrintedSearch.h"
#include "window/SystemForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(CommandLineTest, TheStartFolderIsTheFolderGivenMadeAbsoluteByteForByte)
{
    // Passed in as text, so the expected paths do not depend on the folder the tests are run from.
    const std::string current = "/home/u";
    // The rows fix three rules: a lone "-" is a folder name, whatever follows "--" is no option,
    // and a Qt option's separate value is not taken for the folder. In "--style fusion -reverse
    // docs", fusion belongs to --style while -reverse takes no value, so docs is the folder.
    const struct {
        std::vector<std::string> arguments;
        std::string startFolder;
    } cases[] = {
        {{"vastro"}, "/home/u"},
        {{"vastro", "/srv/data"}, "/srv/data"},
        {{"vastro", "/srv/data/"}, "/srv/data"},
        {{"vastro", "/"}, "/"},
        {{"vastro", "docs"}, "/home/u/docs"},
        {{"vastro", "./docs/../notes//"}, "/home/u/notes"},
        {{"vastro", ".."}, "/home"},
        {{"vastro", std::string("caf\xe9")}, std::string("/home/u/caf\xe9")},
        {{"vastro", "--", "-odd"}, "/home/u/-odd"},
        {{"vastro", "-"}, "/home/u/-"},
        {{"vastro", "--hidden", "a", "*.c"}, "/home/u/a"},
        // The arguments are read before Qt takes its own options out of them.
        {{"vastro", "-platform", "offscreen", "docs"}, "/home/u/docs"},
        {{"vastro", "--style", "fusion", "-reverse", "docs", "*.c"}, "/home/u/docs"},
        {{"vastro", "-style=fusion", "docs"}, "/home/u/docs"},
        {{"vastro", "--", "-style", "x"}, "/home/u/-style"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(CommandLine::startRequest(row.arguments, current).folder, row.startFolder)
            << "arguments: " << testing::PrintToString(row.arguments);
    }
}

// Folders are opened without following links, so a start folder reached through one would not open.
TEST(CommandLineTest, AStartFolderGivenThroughALinkIsTakenByItsRealPath)
{
    testing_support::TempTree tree;
    tree.folder("Real/Inner").link(tree.path("Real"), "Shortcut");
    EXPECT_EQ(CommandLine::startRequest({"vastro", "Shortcut/Inner"}, tree.path()).folder,
              tree.path("Real/Inner"));
    // The link is resolved even though the last part of the path does not exist, so a missing
    // folder is also named by its real place.
    EXPECT_EQ(CommandLine::startRequest({"vastro", "Shortcut/gone"}, tree.path()).folder,
              tree.path("Real/gone"));
}

TEST(CommandLineTest, OptionsAndThePatternAreReadAndWhatCannotBeFollowedIsAnError)
{
    // What a row leaves out is false, no pattern and no error.
    const struct {
        std::vector<std::string> arguments;
        bool hidden = false;
        bool search = false;
        bool print = false;
        bool nullSeparated = false;
        // No pattern and an empty pattern are different answers: "/srv" alone leaves this unset,
        // while "/srv" followed by "" sets it to the empty string.
        std::optional<std::string> pattern = std::nullopt;
        std::string error{};
    } cases[] = {
        {.arguments = {"vastro"}},
        {.arguments = {"vastro", "/srv"}},
        {.arguments = {"vastro", "--hidden", "--search", "/srv", "*.c;*.h"},
         .hidden = true,
         .search = true,
         .pattern = "*.c;*.h"},
        {.arguments = {"vastro", "/srv", "--search", "*.txt"}, .search = true, .pattern = "*.txt"},
        {.arguments = {"vastro", "-hidden", "/srv", ""}, .hidden = true, .pattern = ""},
        {.arguments = {"vastro", "/srv", std::string("caf\xe9*")}, .pattern = std::string("caf\xe9*")},
        {.arguments = {"vastro", "--", "/srv", "--hidden"}, .pattern = "--hidden"},
        {.arguments = {"vastro", "--print", "--null", "--hidden", "/srv", "*.c"},
         .hidden = true,
         .print = true,
         .nullSeparated = true,
         .pattern = "*.c"},
        {.arguments = {"vastro", "--print", "/srv"}, .print = true},
        {.arguments = {"vastro", "/srv", "*.c", "extra"}, .error = "give at most a folder and a pattern"},
        {.arguments = {"vastro", "--print"}, .print = true, .error = "--print needs the folder to search"},
        {.arguments = {"vastro", "--null", "/srv"},
         .nullSeparated = true,
         .error = "--null goes with --print"},
        {.arguments = {"vastro", "-display", ":1", "--hidden", "/srv", "*.c"},
         .hidden = true,
         .pattern = "*.c"},
        {.arguments = {"vastro", "-platform", "xcb", "--print", "/srv"}, .print = true},
        {.arguments = {"vastro", "-platform", "xcb", "a", "b", "c"},
         .error = "give at most a folder and a pattern"},
    };
    // Every field is compared in rows with an error too: options read along the way stay set, as
    // in "--null /srv", which gives both nullSeparated and the complaint that --print is missing.
    for (const auto& row : cases) {
        const CommandLine::StartRequest request = CommandLine::startRequest(row.arguments, "/home/u");
        const std::string shown = testing::PrintToString(row.arguments);
        EXPECT_EQ(request.hidden, row.hidden) << shown;
        EXPECT_EQ(request.search, row.search) << shown;
        EXPECT_EQ(request.print, row.print) << shown;
        EXPECT_EQ(request.nullSeparated, row.nullSeparated) << shown;
        EXPECT_EQ(request.pattern, row.pattern) << shown;
        EXPECT_EQ(request.error, row.error) << shown;
    }
}

// An empty FOLDER, as an unset variable leaves it, searched the current folder; an unknown option was
// named without its dashes, so that "-dash.txt" read as an option "dash.txt".
TEST(CommandLineTest, AnEmptyFolderAndUnknownOptionsAreWrongCommandLinesNamedAsGiven)
{
    const std::string empty =
        "vastro: an empty argument names no folder (the current one is '.'); see vastro --help\n";
    const std::string dashHint =
        " (a folder or pattern that starts with '-' goes after '--'); see vastro --help\n";
    // An empty argument is wrong only in the folder's place; as the pattern, after "/srv", it is
    // accepted. Where an unknown option and an empty folder come together, the option is the one
    // reported, and an option given twice, like "-x", is named once.
    const struct {
        std::vector<std::string> arguments;
        std::string line; // empty where the command line can be followed
    } cases[] = {
        {{"vastro", ""}, empty},
        {{"vastro", "", "*.txt"}, empty},
        {{"vastro", "--search", ""}, empty},
        {{"vastro", "--hidden", "--search", "", "*.c"}, empty},
        {{"vastro", "--print", ""}, empty},
        {{"vastro", "--print", "", "*.txt"}, empty},
        {{"vastro", "--print", "--null", "--hidden", ""}, empty},
        {{"vastro", "--", ""}, empty},
        {{"vastro", "--print", "--", "", "-dash.txt"}, empty},
        {{"vastro", "/srv", ""}, ""},
        {{"vastro", "--print", ".", "-dash.txt"}, "vastro: unknown option '-dash.txt'" + dashHint},
        {{"vastro", "--print", "--", ".", "-dash.txt"}, ""},
        {{"vastro", "--search", "-odd", "*.c"}, "vastro: unknown option '-odd'" + dashHint},
        {{"vastro", "--bogus"}, "vastro: unknown option '--bogus'" + dashHint},
        {{"vastro", "--help", "--bogus"}, "vastro: unknown option '--bogus'" + dashHint},
        {{"vastro", "-x", "--why=1", "-x", "/srv"}, "vastro: unknown options '-x', '--why=1'" + dashHint},
        {{"vastro", "-style", "fusion", "-platform=xcb", "--dash", "/srv"},
         "vastro: unknown option '--dash'" + dashHint},
        {{"vastro", "--bogus", ""}, "vastro: unknown option '--bogus'" + dashHint},
    };
    for (const auto& row : cases) {
        const CommandLine::StartRequest request = CommandLine::startRequest(row.arguments, "/home/u");
        // The request holds the bare message; errorLine puts "vastro: " before it and the pointer
        // to --help and a newline after it. A request without an error is compared as an empty
        // line.
        EXPECT_EQ(request.error.empty() ? "" : CommandLine::errorLine(request.error), row.line)
            << testing::PrintToString(row.arguments);
    }
}

// A filter's value that starts with "-" read as an unknown option, and one after the pattern as a third
// argument.
TEST(CommandLineTest, FiltersAreReadInEachSpellingAndAWrongOneOrOneWithoutPrintIsAnError)
{
    // A date given without a zone, such as 2026-12-01, is expected as midnight UTC below, so the
    // local zone is pinned before any row is read.
    const testing_support::ScopedVariable utc("TZ", "UTC");
    using Bound = SizeLimit::Bound;
    constexpr std::int64_t december = 1'796'083'200LL * 1'000'000'000; // 2026-12-01T00:00:00Z
    const std::string dateHint = " takes a duration (10h, 2d, 2weeks) or a date (2026-12-01, '2026-12-01 "
                                 "10:00:00', 2026-12-01T10:00:00Z), not ";
    // The sign picks the bound: "-10k" is at most 10,000 bytes, "+1M" at least 1,000,000 and
    // "500b" exactly 500. Plain units count in thousands and those with an i in 1,024s, so "4ki"
    // is 4,096. Filters may stand before or after the folder and pattern, with the value after "="
    // or as the next argument, even one that starts with "-".
    const struct {
        std::vector<std::string> arguments;
        std::vector<SizeLimit> sizes{};
        std::vector<TimeLimit> times{};
        std::optional<std::string> pattern = "*.c";
        // Rows that expect an error leave the other expectations at their defaults, which are not
        // compared for them.
        std::string error{};
    } cases[] = {
        {.arguments = {"vastro", "--print", "--size", "-10k", "/srv", "*.c"},
         .sizes = {{Bound::AtMost, 10'000}}},
        {.arguments = {"vastro", "--print", "--size=+1M", "/srv", "*.c", "--size", "500b"},
         .sizes = {{Bound::AtLeast, 1'000'000}, {Bound::Exactly, 500}}},
        {.arguments = {"vastro", "--print", "-size", "4ki", "/srv", "*.c"},
         .sizes = {{Bound::Exactly, 4'096}}},
        {.arguments = {"vastro", "--print", "/srv", "*.c", "--changed-within", "2026-12-01",
                       "--changed-before=2026-12-01T00:00:01Z"},
         .times = {{TimeLimit::Side::After, december}, {TimeLimit::Side::Before, december + 1'000'000'000}}},
        {.arguments = {"vastro", "--print", "--", "/srv", "--size"}, .pattern = "--size"},
        {.arguments = {"vastro", "--size", "+1M", "/srv", "*.c"}, .error = "--size goes with --print"},
        {.arguments = {"vastro", "/srv", "*.c", "--changed-before", "1d"},
         .error = "--changed-before goes with --print"},
        {.arguments = {"vastro", "--print", "/srv", "*.c", "--size"}, .error = "'--size' needs a value"},
        {.arguments = {"vastro", "--print", "/srv", "*.c", "--changed-within"},
         .error = "'--changed-within' needs a value"},
        {.arguments = {"vastro", "--print", "--size", "500", "/srv", "*.c"},
         .error = "--size takes a sign, a number and a unit (+1M, -10k, 500b, 4Ki), not '500'"},
        {.arguments = {"vastro", "--print", "--size=", "/srv", "*.c"},
         .error = "--size takes a sign, a number and a unit (+1M, -10k, 500b, 4Ki), not ''"},
        {.arguments = {"vastro", "--print", "--changed-within", "yesterday", "/srv", "*.c"},
         .error = "--changed-within" + dateHint + "'yesterday'"},
        {.arguments = {"vastro", "--print", "--changed-before=2026-12-01 10:00", "/srv", "*.c"},
         .error = "--changed-before" + dateHint + "'2026-12-01 10:00'"},
        {.arguments = {"vastro", "--print", "--size", "+1M", "--bogus", "/srv", "*.c"},
         .error = "unknown option '--bogus' (a folder or pattern that starts with '-' goes after '--')"},
    };
    for (const auto& row : cases) {
        const CommandLine::StartRequest request = CommandLine::startRequest(row.arguments, "/home/u");
        const std::string shown = testing::PrintToString(row.arguments);
        EXPECT_EQ(request.error, row.error) << shown;
        // What a request with an error holds besides its message is left open here.
        if (row.error.empty()) {
            EXPECT_EQ(request.folder, "/srv") << shown;
            EXPECT_EQ(request.pattern, row.pattern) << shown;
            EXPECT_EQ(request.filters.sizes, row.sizes) << shown;
            EXPECT_EQ(request.filters.times, row.times) << shown;
        }
    }
    // A duration is measured back from the moment the command line is read.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const CommandLine::StartRequest request =
        CommandLine::startRequest({"vastro", "--print", "--changed-within", "2d", "/srv"}, "/home/u");
    // front() below needs an element, so an empty list has to end the test here.
    ASSERT_EQ(request.filters.times.size(), 1U);
    // Two days are 172,800 seconds, here in nanoseconds. The clock was read just before the
    // request was made, so the difference falls slightly short of that; a minute either way leaves
    // room for a slow machine.
    EXPECT_NEAR(static_cast<double>(now - request.filters.times.front().ns), 2 * 86'400e9, 60e9);
}

TEST(CommandLineTest, HelpAndTheVersionAreAnsweredWithoutTheWindow)
{
    // Asking for help or the version still counts after a folder, but not after "--", where "-v"
    // is a plain argument, nor beside an unknown option or one of Qt's own options.
    const struct {
        std::vector<std::string> arguments;
        bool onlyText;
    } cases[] = {
        {{"vastro", "--help"}, true},
        {{"vastro", "-h"}, true},
        {{"vastro", "--version"}, true},
        {{"vastro", "-v"}, true},
        {{"vastro", "/srv", "-v"}, true},
        {{"vastro"}, false},
        {{"vastro", "/srv"}, false},
        {{"vastro", "--", "-v"}, false},
        {{"vastro", "--bogus"}, false},
        {{"vastro", "--help-all"}, false},
        {{"vastro", "--help", "--bogus"}, false},
        {{"vastro", "-platform", "offscreen", "/srv"}, false},
        {{"vastro", "-style=fusion", "/srv"}, false},
        {{"vastro", "-style", "x", "-v"}, false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(CommandLine::asksOnlyForText(row.arguments), row.onlyText)
            << "arguments: " << testing::PrintToString(row.arguments);
    }
}

// Qt's window system aborted the program when it found no display, before a word of the program's own.
TEST(CommandLineTest, NoDisplayIsFoundWhenNoneIsSetAndNoQtPlatformIsNamed)
{
    const char* const variables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    // Holds the values found at the start. qgetenv gives a null array for a variable that is not
    // set and an empty one for a variable set to nothing.
    std::vector<std::pair<const char*, QByteArray>> saved;
    for (const char* variable : variables) {
        saved.emplace_back(variable, qgetenv(variable));
    }
    const auto restore = qScopeGuard([&] {
        for (const auto& [variable, value] : saved) {
            // The null test keeps that difference: a variable that was not set is removed again
            // instead of being left behind empty.
            value.isNull() ? qunsetenv(variable) : qputenv(variable, value);
        }
    });
    // A DISPLAY set to nothing counts as no display. A platform named by variable or option means
    // that one need not be found, but "-platform" after "--" is an ordinary argument and changes
    // nothing.
    const struct {
        const char* variable;
        const char* value;
        std::vector<std::string> arguments;
        bool noDisplay;
    } cases[] = {
        {nullptr, nullptr, {"vastro", "/srv"}, true},
        {"DISPLAY", "", {"vastro", "/srv"}, true},
        {"DISPLAY", ":0", {"vastro"}, false},
        {"WAYLAND_DISPLAY", "wayland-0", {"vastro"}, false},
        {"QT_QPA_PLATFORM", "offscreen", {"vastro"}, false},
        {nullptr, nullptr, {"vastro", "-platform", "offscreen", "/srv"}, false},
        {nullptr, nullptr, {"vastro", "--platform", "vnc"}, false},
        {nullptr, nullptr, {"vastro", "--", "-platform", "x"}, true},
    };
    for (const auto& row : cases) {
        // Clears all three before each row, so that neither the row before nor the desktop the
        // tests run on can supply a display.
        for (const char* variable : variables) {
            qunsetenv(variable);
        }
        if (row.variable != nullptr) {
            qputenv(row.variable, row.value);
        }
        EXPECT_EQ(CommandLine::findsNoDisplay(row.arguments), row.noDisplay)
            << (row.variable != nullptr ? row.variable : "nothing set") << " "
            << testing::PrintToString(row.arguments);
    }
}

// Groups the tests that open a SystemForm or run a printed search; it adds nothing to its base.
class StartFolderTest : public testing_support::RecordingTest {};

// A mistyped start folder opened its parent silently, and --search then searched far more than was asked.
TEST_F(StartFolderTest, AStartFolderThatDoesNotExistIsNamedAndTheFolderShownInsteadIsNotSearched)
{
    testing_support::TempTree tree;
    tree.file("Work/Maps/map.c");
    const CommandLine::StartRequest request =
        CommandLine::startRequest({"vastro", "--search", tree.path("Work/Maps/gone/deeper"), "*.c"}, "/");
    // Neither "gone" nor "deeper" exists, so the nearest folder that does, Work/Maps, is two
    // levels up.
    SystemForm window(request.folder);
    ASSERT_TRUE(window.showAsAsked(request));
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"The folder " + tree.path("Work/Maps/gone/deeper") +
                                       " does not exist; showing " + tree.path("Work/Maps") + " instead."});
    // A search asked for on the command line starts from the event loop, not inside showAsAsked.
    // Without this round of events the checks below would pass even if a search had been queued.
    QCoreApplication::processEvents();
    const Form1& form = window.form();
    EXPECT_EQ(form.dirList.path(), tree.path("Work/Maps"));
    EXPECT_EQ(form.fillist.path(), tree.path("Work/Maps"));
    EXPECT_EQ(form.foldersEntered(), 0);
    // map.c matches the pattern and lies in the folder shown, so a search started by mistake would
    // have listed it.
    EXPECT_EQ(form.lstFoundFiles.listCount(), 0);
    EXPECT_FALSE(form.cmdStop.visible());
}

// The entries of a window's result list once the search it was asked to start on its own has ended.
std::vector<std::string> resultsOfTheSearchAsked(SystemForm& window)
{
    const Form1& form = window.form();
    // Stop is hidden before the search as well as after it, so the wait also needs a folder to
    // have been entered; otherwise it could end before the search began. qWaitFor runs the event
    // loop meanwhile, which the search needs in order to start, and gives up after its time limit,
    // which is recorded as a failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.foldersEntered() > 0 && !form.cmdStop.visible(); }));
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(form.lstFoundFiles.listCount()));
    for (int index = 0; index < form.lstFoundFiles.listCount(); ++index) {
        entries.push_back(form.lstFoundFiles.list(index));
    }
    return entries;
}

// The window's listing of the search a printed search's request asks for, each entry ended by a NUL as
// --null prints it.
std::string windowListingOf(CommandLine::StartRequest request)
{
    // The request is a copy, so turning it from a printed search into a window search does not
    // touch the caller's. Folder, pattern and the hidden option stay as they were, which is what
    // makes the two listings comparable.
    request.print = false;
    request.search = true;
    SystemForm window(request.folder);
    EXPECT_TRUE(window.showAsAsked(request));
    std::string listed;
    for (const std::string& entry : resultsOfTheSearchAsked(window)) {
        // Adds a real NUL byte after each entry. A newline would be ambiguous, since a file name
        // may contain one.
        listed += entry + '\0';
    }
    return listed;
}

// The command line of a printed search of folder for pattern, with Hidden ticked if asked.
std::vector<std::string> printArguments(bool hidden, const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> arguments = {"vastro", "--print", "--null", folder, pattern};
    if (hidden) {
        // Goes in right after the program's name, ahead of the folder and pattern.
        arguments.insert(arguments.begin() + 1, "--hidden");
    }
    return arguments;
}

// Where a printed search writes its results and its problems: two temporary files, closed with it.
struct PrintedOutput {
    PrintedOutput() = default;
    ~PrintedOutput()
    {
        for (std::FILE* file : {printed, problems}) {
            // tmpfile gives null when it fails, and fclose must not be given null.
            if (file != nullptr) {
                std::fclose(file);
            }
        }
    }
    // A copy would hold the same two streams and close them a second time.
    PrintedOutput(const PrintedOutput&) = delete;
    PrintedOutput& operator=(const PrintedOutput&) = delete;

    // Whether both files could be made; the tests check it before they hand either one out.
    bool open() const { return printed != nullptr && problems != nullptr; }

    std::FILE* printed = std::tmpfile();
    std::FILE* problems = std::tmpfile();
};

// The whole of what was written to file.
std::string contents(std::FILE* file)
{
    // The stream stands at the end of what was just written. Going back to the start also makes it
    // valid to switch from writing to reading.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        // Appends by length, so the NUL bytes that separate results are kept instead of ending the
        // text.
        text.append(buffer, read);
    }
    return text;
}

TEST_F(StartFolderTest, HiddenAndSearchOnTheCommandLineSearchForThePatternOnceTheWindowIsUp)
{
    testing_support::TempTree tree;
    tree.file("Work/a.c")
        .file("Work/.dot.c")
        .file("Work/note.txt")
        .file("Work/.cache/kept.c")
        .file("Work/Sub/b.C");
    const CommandLine::StartRequest request =
        CommandLine::startRequest({"vastro", "--hidden", "--search", tree.path("Work"), "*.c"}, "/");
    SystemForm window(request.folder);
    ASSERT_TRUE(window.showAsAsked(request));
    const Form1& form = window.form();
    EXPECT_TRUE(form.isVisible());
    // showAsAsked has only shown the window so far; the search begins once the event loop runs, in
    // the call below.
    EXPECT_EQ(form.foldersEntered(), 0);

    // The order is part of the check: files in subfolders come before the folder's own. "b.C" is
    // found by "*.c", so case does not matter in the pattern, and the two names that begin with a
    // dot are there because of --hidden.
    EXPECT_EQ(resultsOfTheSearchAsked(window),
              (std::vector<std::string>{tree.path("Work/Sub/b.C"), tree.path("Work/.cache/kept.c"),
                                        tree.path("Work/.dot.c"), tree.path("Work/a.c")}));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("txtSearchSpec"))->text(), QStringLiteral("*.c"));
    EXPECT_TRUE(form.findChild<QCheckBox*>(QStringLiteral("chkHidden"))->isChecked());
    EXPECT_EQ(form.dirList.path(), tree.path("Work"));
}

// A printed search that walked or filtered apart from the window would list other files, or in another order.
TEST_F(StartFolderTest, APrintedSearchListsExactlyWhatTheWindowsResultListHolds)
{
    testing_support::TempTree tree;
    // Every name but Locked, Deeper and .cache tests something by its ending: all files match the
    // pattern, while the pipe and the two links carry a matching name without being regular files.
    // The byte \xe9 is not valid UTF-8 on its own, and the newline would split a listing made of
    // lines.
    tree.file("Work/a.c")
        .file("Work/.dot.c")
        .file(std::string("Work/caf\xe9.c"))
        .file("Work/line\nbreak.c")
        .file("Work/b.h")
        .file("Work/Sub/Deeper/c.c")
        .file("Work/.cache/kept.c")
        .fifo("Work/pipe.c")
        .link(tree.path("Work/Sub"), "Work/Sub.c")
        .link(tree.path("gone"), "Work/dangling.c")
        .file("Work/Locked/hidden_from_all.c");
    // Root may read a folder whatever its mode, so for root the locked folder is searched and
    // there is no problem to report.
    const bool asRoot = geteuid() == 0;
    chmod(tree.path("Work/Locked").c_str(), 0);
    // Declared after the tree, so it runs before the tree is removed, which needs to get into the
    // folder.
    const auto unlock = qScopeGuard([&] { chmod(tree.path("Work/Locked").c_str(), 0755); });

    for (const bool hidden : {false, true}) {
        const CommandLine::StartRequest request =
            CommandLine::startRequest(printArguments(hidden, tree.path("Work"), "*.c;*.h"), "/");
        const PrintedOutput output;
        ASSERT_TRUE(output.open());
        const int status = printSearch(request, output.printed, output.problems);
        const std::string lockedProblem = "vastro: Permission denied: " + tree.path("Work/Locked") + "\n";
        EXPECT_EQ(contents(output.problems), asRoot ? "" : lockedProblem);
        // A folder that could not be searched makes the exit status 1, although the rest is still
        // searched and listed.
        EXPECT_EQ(status, asRoot ? 0 : 1);

        const std::string listed = windowListingOf(request);
        EXPECT_EQ(contents(output.printed), listed) << "hidden: " << hidden;
        // Makes sure that two empty listings cannot pass as equal, and that the odd byte came
        // through unchanged.
        EXPECT_NE(listed.find(std::string("/caf\xe9.c")), std::string::npos);
        EXPECT_EQ(listed.find("/.dot.c") != std::string::npos, hidden);
        EXPECT_EQ(listed.find("/pipe.c"), std::string::npos);
        if (!asRoot) {
            // The window reports the same folder for the same reason, in its own wording, as a
            // message box after the search.
            EXPECT_EQ(forms::MessageBox::takeShown(),
                      std::vector<std::string>{"1 folder could not be searched:\n\nPermission denied: " +
                                               tree.path("Work/Locked")});
        }
    }
}

// The printed search walks with no window: in a huge folder, which the window lists between yields,
// and past a folder it skips, it must list what the window lists and name what the window names.
TEST_F(StartFolderTest, APrintedSearchListsWhatTheWindowListsInAHugeFolderAndPastASkippedOne)
{
    testing_support::TempTree tree;
    tree.file("Work/top.c").file("Work/Sub/.hidden.c").file("Work/.dot/in.c").file("Work/Sub/note.txt");
    // Enough files for more than two full stretches between yields, with 10 left over. The last is
    // numbered twice the stretch plus 9, and the listing is checked for that file below.
    for (int index = 0; index < 2 * search::Walk::filesBetweenYields + 10; ++index) {
        tree.file("Work/Huge/" + std::to_string(index) + ".c");
    }
    tree.chain("Work/Chain", "deeper", 1500, "bottom.c");
    // Too little room for the walk to reach the chain's bottom: it skips the folder it cannot go into.
    const std::size_t reserved = search::WalkStack::reserved();
    // Leaves 256 KiB (256 shifted left by 10 is 262,144 bytes) above what the walk keeps free. It
    // is set before both the printed and the window search, so that they meet the same limit.
    search::WalkStack::setReserved(search::WalkStack::keptFree + (std::size_t{256} << 10));
    // The setting is shared by the whole program, so the room saved above has to come back for the
    // tests that follow.
    const auto roomBack = qScopeGuard([reserved] { search::WalkStack::setReserved(reserved); });
    const std::string tooDeep = "Too many levels of folders to go down into: ";

    for (const bool hidden : {false, true}) {
        const CommandLine::StartRequest request =
            CommandLine::startRequest(printArguments(hidden, tree.path("Work"), "*.c"), "/");
        const PrintedOutput output;
        ASSERT_TRUE(output.open());
        EXPECT_EQ(printSearch(request, output.printed, output.problems), 1);
        const std::string problems = contents(output.problems);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the text begins with the expected words.
        ASSERT_EQ(problems.rfind("vastro: " + tooDeep, 0), 0U) << problems;
        // The first newline is also the last character, so exactly one folder was named.
        ASSERT_EQ(problems.find('\n'), problems.size() - 1) << problems;
        // Cuts the 8 characters of "vastro: " from the front and the newline from the end, 9 in
        // all. What remains is the reason and the folder, ready to compare with the window's
        // message.
        const std::string skipped = problems.substr(8, problems.size() - 9);

        const std::string listed = windowListingOf(request);
        EXPECT_EQ(contents(output.printed), listed) << "hidden: " << hidden;
        EXPECT_NE(listed.find("/Huge/" + std::to_string(2 * search::Walk::filesBetweenYields + 9) + ".c"),
                  std::string::npos);
        EXPECT_EQ(listed.find("/.hidden.c") != std::string::npos, hidden);
        EXPECT_EQ(listed.find("/.dot/in.c") != std::string::npos, hidden);
        // The file at the chain's bottom lies below the skipped folder, so finding it would mean
        // the limit had no effect.
        EXPECT_EQ(listed.find("bottom.c"), std::string::npos);
        // The test does not say at which depth the walk gives up, only that both searches give up
        // at the same folder.
        EXPECT_EQ(forms::MessageBox::takeShown(),
                  std::vector<std::string>{"1 folder could not be searched:\n\n" + skipped});
    }
}

TEST_F(StartFolderTest, APrintedSearchOfAFolderThatCannotBeReadSaysSoAndSearchesNothingElse)
{
    testing_support::TempTree tree;
    tree.file("Work/a.c").folder("Work/Locked");
    std::vector<std::pair<std::string, std::string>> cases = {
        {tree.path("Work/gone"), "vastro: No such file or directory: " + tree.path("Work/gone") + "\n"},
        {tree.path("Work/a.c"), "vastro: Not a directory: " + tree.path("Work/a.c") + "\n"},
    };
    // The locked folder is a case only for an ordinary user, as root could read it.
    if (geteuid() != 0) {
        chmod(tree.path("Work/Locked").c_str(), 0);
        cases.emplace_back(tree.path("Work/Locked"),
                           "vastro: Permission denied: " + tree.path("Work/Locked") + "\n");
    }
    const auto unlock = qScopeGuard([&] { chmod(tree.path("Work/Locked").c_str(), 0755); });
    for (const auto& [folder, problem] : cases) {
        const PrintedOutput output;
        ASSERT_TRUE(output.open());
        EXPECT_EQ(printSearch(CommandLine::startRequest({"vastro", "--print", folder}, "/"), output.printed,
                              output.problems),
                  1);
        EXPECT_EQ(contents(output.problems), problem);
        // A window given a missing folder shows the nearest one that exists; a printed search must
        // not fall back like that, or a.c from Work would appear here.
        EXPECT_EQ(contents(output.printed), "");
    }
}

TEST_F(StartFolderTest, APrintedSearchOfAPlainWordThatFindsNothingPrintsNothingAndOffersNothing)
{
    testing_support::TempTree tree;
    tree.file("Work/annual_report.txt");
    const PrintedOutput output;
    ASSERT_TRUE(output.open());
    // "report" is only part of the file's name, so as a pattern it does not match. Finding nothing
    // is no failure: the status is 0 and the problems stay empty.
    EXPECT_EQ(printSearch(CommandLine::startRequest({"vastro", "--print", tree.path("Work"), "report"}, "/"),
                          output.printed, output.problems),
              0);
    EXPECT_EQ(contents(output.printed), "");
    EXPECT_EQ(contents(output.problems), "");
}

// A stream that takes no byte: each write fails, with *reason as errno, or with errno left as it was
// where *reason is 0.
std::FILE* refusingStream(int* reason)
{
    cookie_io_functions_t refusing{};
    // A lambda without captures can serve as the C callback; what it needs comes through the
    // cookie. The reason is read at each write, so the int behind it must live as long as the
    // stream.
    refusing.write = [](void* cookie, const char* /*bytes*/, std::size_t /*size*/) -> ssize_t {
        if (const int given = *static_cast<int*>(cookie); given != 0) {
            errno = given;
        }
        return -1;
    };
    // The stream is buffered like others, so a short listing may meet the refusal only when it is
    // flushed, not at the first write.
    return fopencookie(reason, "w", refusing);
}

// Results that could not be written were blamed on whatever errno held after the write, which a write
// that gives no reason leaves as it was: a reason left from before, or "Success".
TEST_F(StartFolderTest, APrintedSearchWhoseResultsCannotBeWrittenGivesTheWritesOwnReason)
{
    testing_support::TempTree tree;
    tree.file("Work/a.c").file("Work/Sub/b.c");
    // With 0 the stream gives no reason of its own, and the message is then expected to be the
    // general input/output error.
    const std::pair<int, std::string> reasons[] = {{ENOSPC, "No space left on device"},
                                                   {0, "Input/output error"}};
    for (const bool nullSeparated : {false, true}) {
        for (const auto& [reason, said] : reasons) {
            int given = reason;
            std::FILE* results = refusingStream(&given);
            ASSERT_NE(results, nullptr);
            // Closes the stream before given goes out of scope, as closing may write once more and
            // read it.
            const auto closed = qScopeGuard([results] { std::fclose(results); });
            const PrintedOutput output;
            ASSERT_TRUE(output.open());
            std::vector<std::string> arguments = {"vastro", "--print", tree.path("Work"), "*"};
            if (nullSeparated) {
                // Position 2 is just after "--print". Both separators are tried, so neither way of
                // writing the results can miss the failure.
                arguments.insert(arguments.begin() + 2, "--null");
            }
            // A reason left over from before the results are written.
            errno = ENOENT;
            // If the leftover reason were used, the message would say "No such file or directory"
            // in the row whose stream sets none.
            EXPECT_EQ(printSearch(CommandLine::startRequest(arguments, "/"), results, output.problems), 1);
            EXPECT_EQ(contents(output.problems), "vastro: the results could not be written: " + said + "\n")
                << "null: " << nullSeparated;
        }
    }
}

} // namespace
