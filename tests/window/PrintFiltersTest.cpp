/*
 * Checks the size and time filters of a printed search at three levels: reading them from text,
 * deciding on given facts, and filtering files on disk. The two readers are fed tables of text in
 * which an empty expected value means that the text is refused. PrintFilters::keeps is tried on
 * made-up facts, and forEachKept on rows whose files have sizes and times set beforehand. The last
 * test runs printSearch and fdfind over one tree with the same filter words and compares their
 * lines. Limits hold times as nanoseconds since 1970 in UTC, so the tests that read local dates
 * fix TZ first.
 */
#include "window/PrintFilters.h"
#include "RecordingTest.h"
#include "ScopedVariable.h"
#include "TempTree.h"
#include "window/CommandLine.h"
#include "window/PrintedSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Times are signed 64-bit nanoseconds, so values in seconds are multiplied by this before they are
// compared with a limit.
constexpr std::int64_t perSecond = 1'000'000'000;
// A flat 24 hours, as the filter's own "1d" is; a change of the clocks does not make it longer or
// shorter.
constexpr std::int64_t perDay = 86'400 * perSecond;

// The sign picks the bound: "+" is at least, "-" at most, and none exactly. Units go up by 1,000,
// or by 1,024 with an "i", in either case of letter: "2MB" is 2,000,000 and "+1kib" at least
// 1,024. A text with anything left over, such as "1kk" or "1 k", is refused whole rather than read
// as far as it makes sense. 20000000t is 2 x 10^19 bytes, more than the 1.8 x 10^19 that 64 bits
// hold, although the number alone would fit.
TEST(PrintFiltersTest, SizesAreReadWithFdsSignsAndUnits)
{
    using Bound = SizeLimit::Bound;
    const struct {
        const char* text;
        std::optional<SizeLimit> limit;
    } cases[] = {
        {"+1M", SizeLimit{Bound::AtLeast, 1'000'000}},
        {"-10k", SizeLimit{Bound::AtMost, 10'000}},
        {"500b", SizeLimit{Bound::Exactly, 500}},
        {"500B", SizeLimit{Bound::Exactly, 500}},
        {"4Ki", SizeLimit{Bound::Exactly, 4'096}},
        {"+1kib", SizeLimit{Bound::AtLeast, 1'024}},
        {"2MB", SizeLimit{Bound::Exactly, 2'000'000}},
        {"-1mi", SizeLimit{Bound::AtMost, 1'048'576}},
        {"1gi", SizeLimit{Bound::Exactly, std::uint64_t{1} << 30U}},
        {"3g", SizeLimit{Bound::Exactly, 3'000'000'000}},
        {"3t", SizeLimit{Bound::Exactly, 3'000'000'000'000}},
        {"1TiB", SizeLimit{Bound::Exactly, std::uint64_t{1} << 40U}},
        {"+0b", SizeLimit{Bound::AtLeast, 0}},
        {"0042k", SizeLimit{Bound::Exactly, 42'000}},
        {"18446744073709551615b", SizeLimit{Bound::Exactly, std::numeric_limits<std::uint64_t>::max()}},
        // fd takes no size without its unit.
        {"500", std::nullopt},
        {"+10", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"k", std::nullopt},
        {"1.5k", std::nullopt},
        {"1 k", std::nullopt},
        {" 1k", std::nullopt},
        {"++1k", std::nullopt},
        {"+-1k", std::nullopt},
        {"1kk", std::nullopt},
        {"1ib", std::nullopt},
        {"1bb", std::nullopt},
        {"1kbi", std::nullopt},
        {"1p", std::nullopt},
        // Past 64 bits, as a number or once multiplied by its unit.
        {"18446744073709551616b", std::nullopt},
        {"20000000t", std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(sizeLimitOf(row.text), row.limit) << "size: '" << row.text << "'";
    }
}

// Durations add up their parts and count back from now: "1h30min" is 3,600 + 1,800 = 5,400
// seconds. Case matters here, as "1M" is a month of 2,630,016 seconds and "1m" a minute. A date
// with a space may have single digits but needs its seconds; the form with a "T" needs two digits
// and a zone.
TEST(PrintFiltersTest, TimesAreReadAsDurationsBackFromNowOrAsDatesAsFdReadsThem)
{
    // A date without a zone is read as local time, so the expected numbers hold only with the zone
    // fixed.
    const testing_support::ScopedVariable utc("TZ", "UTC");
    constexpr std::int64_t now = 1'781'524'800 * perSecond; // 2026-06-15T12:00:00Z
    constexpr std::int64_t december = 1'796'083'200;        // 2026-12-01T00:00:00Z
    const struct {
        const char* text;
        // An offset is taken off to reach UTC: 10:00 at +02:00 is 08:00, 28,800 seconds into the
        // day, and 10:00 at -00:30 is 10:30, or 37,800. The leap second 23:59:60 counts as the
        // midnight after it. An instant too early for 64 bits, which reach back to 1677, becomes
        // the smallest value instead of wrapping round to a late one.
        std::optional<std::int64_t> ns;
    } cases[] = {
        {"10h", now - 36'000 * perSecond},
        {"1d", now - 86'400 * perSecond},
        {"35min", now - 2'100 * perSecond},
        {"1h30min", now - 5'400 * perSecond},
        {" 1h 30m ", now - 5'400 * perSecond},
        {"2weeks", now - 1'209'600 * perSecond},
        {"2 weeks", now - 1'209'600 * perSecond},
        {"1w", now - 604'800 * perSecond},
        {"1M", now - 2'630'016 * perSecond},
        {"1m", now - 60 * perSecond},
        {"1months", now - 2'630'016 * perSecond},
        {"1y", now - 31'557'600 * perSecond},
        {"3secs", now - 3 * perSecond},
        {"5ns", now - 5},
        {"2us", now - 2'000},
        {"7millis", now - 7'000'000},
        // Back past what 64 bits of nanoseconds hold: before every file.
        {"1000years", std::numeric_limits<std::int64_t>::min()},
        {"2026-12-01", december * perSecond},
        {"2026-12-1", december * perSecond},
        {"2026-12-01 10:00:00", (december + 36'000) * perSecond},
        {"2026-12-01 1:2:3", (december + 3'723) * perSecond},
        {"2026-12-01T10:00:00+02:00", (december + 28'800) * perSecond},
        {"2026-12-01T10:00:00-00:30", (december + 37'800) * perSecond},
        {"2026-12-01t10:00:00.25z", (december + 36'000) * perSecond + 250'000'000},
        {"2026-12-01T00:00:00.000000001Z", december * perSecond + 1},
        {"2026-12-31T23:59:60Z", 1'798'761'600 * perSecond},
        {"0000-01-01T00:00:00Z", std::numeric_limits<std::int64_t>::min()},
        {"10", std::nullopt},
        {"1H", std::nullopt},
        {"1D", std::nullopt},
        {"1.5h", std::nullopt},
        {"+1h", std::nullopt},
        {"-1h", std::nullopt},
        {"h", std::nullopt},
        {"", std::nullopt},
        {"1µs", std::nullopt},
        {"99999999999999999999s", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-12-01 10:00", std::nullopt},
        {"2026-12-01 ", std::nullopt},
        {"2026-12-01T10:00:00", std::nullopt},
        {"2026-12-01 10:00:00Z", std::nullopt},
        {"2026-12-01T10:00Z", std::nullopt},
        {"2026-12-01T24:00:00Z", std::nullopt},
        {"2026-12-01T10:00:00+24:00", std::nullopt},
        {"2026-12-01T10:00:00+0200", std::nullopt},
        {"2026-12-1T10:00:00Z", std::nullopt},
    };
    for (const auto& row : cases) {
        const std::optional<TimeLimit> limit = timeLimitOf(row.text, TimeLimit::Side::Before, now);
        EXPECT_EQ(limit ? std::optional<std::int64_t>(limit->ns) : std::nullopt, row.ns)
            << "time: '" << row.text << "'";
        // The text gives only the instant; the side comes from the caller and must be handed on
        // unchanged.
        if (limit) {
            EXPECT_EQ(limit->side, TimeLimit::Side::Before) << row.text;
        }
    }
}

// Local times were taken as UTC, so that a date meant the wrong midnight anywhere else.
TEST(PrintFiltersTest, ALocalTimeIsTakenInTheLocalZoneAndOneTheClocksSkipOrRepeatIsRefused)
{
    const testing_support::ScopedVariable berlin("TZ", "Europe/Berlin");
    // Each row is a date, which does not depend on now, so any value does.
    const std::int64_t now = 0;
    const struct {
        const char* text;
        // Midnight on 1 July in Berlin is 22:00 UTC the day before. On 25 October the clocks go
        // back from 03:00 to 02:00, so 02:30 comes twice; on 29 March they jump from 02:00 to
        // 03:00, so it does not come at all.
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"2026-07-01", 1'782'856'800},          // summer time, two hours ahead of UTC
        {"2026-10-25 03:30:00", 1'792'895'400}, // back to one hour ahead
        {"2026-10-25 01:30:00", 1'792'884'600}, // still two hours ahead
        {"2026-10-25 02:30:00", std::nullopt},  // shown twice that night
        {"2026-03-29 02:30:00", std::nullopt},  // never shown
    };
    for (const auto& row : cases) {
        const std::optional<TimeLimit> limit = timeLimitOf(row.text, TimeLimit::Side::After, now);
        EXPECT_EQ(limit ? std::optional<std::int64_t>(limit->ns) : std::nullopt,
                  row.seconds ? std::optional<std::int64_t>(*row.seconds * perSecond) : std::nullopt)
            << "time: '" << row.text << "'";
    }
}

// AtLeast 1,000 takes a file of 1,000 bytes and refuses 999, whereas After 50 takes a change at 51
// and refuses 50 itself. Where a row has both a size and a time, one failing is enough to drop the
// file.
TEST(PrintFiltersTest, AFileIsKeptOnlyWhenEveryBoundHoldsSizesWithTheirEndsAndTimesWithout)
{
    using Bound = SizeLimit::Bound;
    using Side = TimeLimit::Side;
    const struct {
        PrintFilters filters;
        // The size in bytes, then the last change in nanoseconds. The last row has a change one
        // second before 1970, which must still come after the smallest instant, the one that
        // "1000years" is read as.
        engine::FileFacts facts;
        bool kept;
    } cases[] = {
        {{{{Bound::AtLeast, 1'000}}, {}}, {1'000, 0}, true},
        {{{{Bound::AtLeast, 1'000}}, {}}, {999, 0}, false},
        {{{{Bound::AtMost, 1'000}}, {}}, {1'000, 0}, true},
        {{{{Bound::AtMost, 1'000}}, {}}, {1'001, 0}, false},
        {{{{Bound::Exactly, 1'000}}, {}}, {1'000, 0}, true},
        {{{{Bound::Exactly, 1'000}}, {}}, {1'001, 0}, false},
        {{{{Bound::AtLeast, 1'000}, {Bound::AtMost, 2'000}}, {}}, {1'500, 0}, true},
        {{{{Bound::AtLeast, 1'000}, {Bound::AtMost, 2'000}}, {}}, {2'500, 0}, false},
        {{{}, {{Side::After, 50}}}, {0, 51}, true},
        {{{}, {{Side::After, 50}}}, {0, 50}, false},
        {{{}, {{Side::Before, 50}}}, {0, 49}, true},
        {{{}, {{Side::Before, 50}}}, {0, 50}, false},
        {{{}, {{Side::After, 10}, {Side::Before, 20}}}, {0, 15}, true},
        {{{}, {{Side::After, 10}, {Side::Before, 20}}}, {0, 25}, false},
        {{{{Bound::AtLeast, 1}}, {{Side::After, 10}}}, {5, 5}, false},
        {{{{Bound::AtLeast, 1}}, {{Side::After, 10}}}, {5, 15}, true},
        {{{}, {{Side::After, std::numeric_limits<std::int64_t>::min()}}}, {0, -perSecond}, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].filters.keeps(cases[i].facts), cases[i].kept) << "row " << i;
    }
    // A file whose facts could not be had meets no bound.
    const PrintFilters small{{{Bound::AtMost, 1'000}}, {}};
    // The bound is an upper one on purpose: missing facts taken as a size of 0 would pass it.
    EXPECT_FALSE(small.keeps(std::nullopt));
}

// Sets the last change of relative in tree, a link's own where it is one.
void changedAt(const testing_support::TempTree& tree, const std::string& relative, std::int64_t ns)
{
    // The same instant is given as last access and last change. It must not lie before 1970,
    // because the remainder would then be negative, which is no valid count of nanoseconds.
    const std::array<timespec, 2> times = {timespec{ns / perSecond, ns % perSecond},
                                           timespec{ns / perSecond, ns % perSecond}};
    // Without the flag the call would change the file a link leads to, and fail on a dangling
    // link. A failed ASSERT leaves only this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(utimensat(AT_FDCWD, tree.path(relative).c_str(), times.data(), AT_SYMLINK_NOFOLLOW), 0)
        << relative;
}

// Grows or cuts the file without writing data; the added bytes read as zeros. It also moves the
// file's last change, so it has to come before changedAt.
void sized(const testing_support::TempTree& tree, const std::string& relative, off_t bytes)
{
    ASSERT_EQ(truncate(tree.path(relative).c_str(), bytes), 0) << relative;
}

std::int64_t nowNs()
{
    // The real-time clock counts from 1970 like the times of files, so the two can be compared.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * perSecond + now.tv_nsec;
}

// The rows of the found files filters keep, found as written in rows.
std::vector<std::string> keptRows(const std::vector<std::string>& rows, const PrintFilters& filters)
{
    forms::EntryStore found;
    for (const std::string& row : rows) {
        found.append(row);
    }
    std::vector<std::string> kept;
    EXPECT_EQ(forEachKept(found, filters, std::chrono::seconds(8),
                          [&](std::size_t index) {
                              // The index is a place in found, not among the rows kept, so the
                              // text is looked up there.
                              kept.push_back(found.at(index).text());
                              return true;
                          }),
              "");
    return kept;
}

// A size filter took a folder row's facts, and a link's were taken from what it leads to.
TEST(PrintFiltersTest, FoldersLinksAndFilesGoneAreFilteredByTheirOwnFacts)
{
    testing_support::TempTree tree;
    tree.folder("Sub").file("big").file("Sub/inner").link("big", "to big").link("nowhere", "dangling");
    // Comes before the times are set, because truncating a file counts as changing it.
    sized(tree, "big", 2'000'000);
    const std::int64_t now = nowNs();
    changedAt(tree, "Sub", now - 3'600 * perSecond);
    changedAt(tree, "big", now - 3'600 * perSecond);
    changedAt(tree, "to big", now - 10 * perDay);
    changedAt(tree, "dangling", now - 3'600 * perSecond);
    // The "/" at the end marks the folder's row, and "gone" names a file that was not made, so it
    // has no facts to read.
    const std::vector<std::string> rows = {tree.path("Sub") + "/", tree.path("Sub/inner"), tree.path("big"),
                                           tree.path("to big"),    tree.path("dangling"),  tree.path("gone")};

    using Bound = SizeLimit::Bound;
    // Any size meets a bound of at least 0, so what is missing was not dropped for being small:
    // the folder, the dangling link and the file that is gone do not count under a size filter.
    EXPECT_EQ(keptRows(rows, {{{Bound::AtLeast, 0}}, {}}),
              (std::vector<std::string>{tree.path("Sub/inner"), tree.path("big"), tree.path("to big")}));
    // "to big" leads to 2,000,000 bytes, but a link's own size is only the length of the path it
    // holds, here 3.
    EXPECT_EQ(keptRows(rows, {{{Bound::AtLeast, 1'000'000}}, {}}),
              std::vector<std::string>{tree.path("big")});
    // The link changed ten days ago falls out although its file changed an hour ago. A folder row,
    // dropped under a size, is kept under a time.
    EXPECT_EQ(keptRows(rows, {{}, {{TimeLimit::Side::After, now - 86'400 * perSecond}}}),
              (std::vector<std::string>{tree.path("Sub") + "/", tree.path("Sub/inner"), tree.path("big"),
                                        tree.path("dangling")}));
    EXPECT_EQ(keptRows(rows, {{}, {{TimeLimit::Side::Before, now - 86'400 * perSecond}}}),
              std::vector<std::string>{tree.path("to big")});
}

// A word for the shell, quoted whole.
std::string quoted(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The lines a command writes to standard output, sorted; nothing when it could not be run or failed.
std::optional<std::vector<std::string>> sortedLinesOf(const std::string& command)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, read);
    }
    // The exit status is known only once the pipe is closed. A command that failed gives nothing,
    // which is not the same as one that worked and printed no lines, for which the list is empty.
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // Splits at each line break, so a name that held one would come apart; no name in the tree
    // below does.
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class PrintedFiltersTest : public testing_support::RecordingTest {};

// fd is the tool whose spellings the filters take: the same filters over the same tree print the same
// files, but for the folders, which fd lists as found under a date and the walk finds only by pattern.
TEST_F(PrintedFiltersTest, APrintedSearchKeepsWhatFdKeepsWithTheSameFilters)
{
    // The shell finds the command without running it, so a machine that lacks it skips the test
    // rather than failing it.
    if (std::system("command -v fdfind >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "fdfind is not installed";
    }
    // A date means its midnight where the clocks are ahead of UTC, and fd reads the same zone.
    const testing_support::ScopedVariable zone("TZ", "Europe/Berlin");
    testing_support::TempTree tree;
    // The pipe lies outside Tree, so that only the link to it is among the files searched.
    tree.folder("Tree/Sub").fifo("Outside/pipe");
    const struct {
        const char* name;
        // The sizes stand just below, on and just above 1,000, 1,024 and 1,048,576, so a wrong
        // unit or a bound that leaves out its end changes what is kept.
        off_t size;
    } files[] = {{"Tree/empty", 0},          {"Tree/999", 999},           {"Tree/1000", 1'000},
                 {"Tree/1001", 1'001},       {"Tree/1023", 1'023},        {"Tree/1024", 1'024},
                 {"Tree/Sub/1025", 1'025},   {"Tree/1000000", 1'000'000}, {"Tree/Sub/1048576", 1'048'576},
                 {"Tree/1048577", 1'048'577}};
    for (const auto& file : files) {
        tree.file(file.name);
        sized(tree, file.name, file.size);
    }
    tree.link("1048577", "Tree/to big")
        .link("nowhere", "Tree/dangling")
        .link("../Outside/pipe", "Tree/to pipe");
    const std::int64_t now = nowNs();
    constexpr std::int64_t december = 1'796'079'600 * perSecond; // 2026-12-01 at midnight in Berlin
    const struct {
        const char* name;
        // Four files lie one nanosecond before midnight, on it, one nanosecond after and one
        // second after. A time bound leaves out its own instant, so the file on midnight meets
        // neither "within" nor "before" that date.
        std::int64_t changed;
    } times[] = {
        {"Tree/empty", now - 3'600 * perSecond},
        {"Tree/999", now - 3 * perDay},
        {"Tree/1000", december - 1},
        {"Tree/1001", december},
        {"Tree/1023", december + 1},
        {"Tree/1024", december + perSecond},
        {"Tree/Sub/1025", now - 3'600 * perSecond},
        {"Tree/1000000", now - 30 * perDay},
        {"Tree/Sub/1048576", now - 60 * perSecond},
        {"Tree/1048577", now - 60 * perSecond},
        {"Tree/to big", now - 3 * perDay},
        {"Tree/dangling", now - 3'600 * perSecond},
        {"Tree/to pipe", december},
        {"Tree/Sub", now - 3 * perDay},
    };
    // Runs once the files and links are all made and sized: making an entry in Sub would move the
    // folder's own time again.
    for (const auto& file : times) {
        changedAt(tree, file.name, file.changed);
    }

    // The words go to both programs as they stand. "--size=+0b" tries the filter and its value in
    // one word, and 2026-11-30T23:00:00Z is the same instant as midnight on 1 December in Berlin,
    // written in UTC.
    const std::vector<std::vector<std::string>> filters = {
        {"--size", "+1k"},
        {"--size", "-1k"},
        {"--size", "1000b"},
        {"--size", "+1ki"},
        {"--size", "-1KiB"},
        {"--size", "1024B"},
        {"--size", "+1M"},
        {"--size", "+1mi"},
        {"--size", "-1mb"},
        {"--size=+0b"},
        {"--size", "+1k", "--size", "-1ki"},
        {"--changed-within", "2h"},
        {"--changed-within", "2days"},
        {"--changed-before", "1d"},
        {"--changed-within", "2026-12-01"},
        {"--changed-before", "2026-12-01"},
        {"--changed-before", "2026-12-01 00:00:01"},
        {"--changed-within", "2026-11-30T23:00:00Z"},
        {"--changed-before", "2026-12-01T00:00:00.5+01:00"},
        {"--changed-within", "2026-11-01", "--changed-before", "2026-12-02"},
        {"--size", "+1k", "--changed-within", "2h"},
        {"--size", "-1k", "--changed-before", "2026-12-01 00:00:01"},
    };
    for (const std::vector<std::string>& filter : filters) {
        // With -uu, fd lists hidden and ignored files too.
        std::string fd = "fdfind -uu";
        std::vector<std::string> arguments = {"vastro", "--print"};
        for (const std::string& word : filter) {
            // fd is started through a shell and needs each word quoted, while the arguments below
            // are passed on as they are.
            fd += " " + quoted(word);
            arguments.push_back(word);
        }
        // The pattern "*" matches each name, as fd's regular expression "." does in the command
        // below.
        arguments.insert(arguments.end(), {tree.path("Tree"), "*"});
        std::optional<std::vector<std::string>> byFd = sortedLinesOf(fd + " . " + quoted(tree.path("Tree")));
        ASSERT_TRUE(byFd) << fd;
        // fd ends a folder's line with a slash, which is how the folders are told apart and taken
        // out.
        std::erase_if(*byFd, [](const std::string& line) { return line.ends_with('/'); });

        const CommandLine::StartRequest request = CommandLine::startRequest(arguments, "/");
        ASSERT_EQ(request.error, "") << fd;
        std::FILE* printed = std::tmpfile();
        std::FILE* problems = std::tmpfile();
        ASSERT_TRUE(printed != nullptr && problems != nullptr);
        EXPECT_EQ(printSearch(request, printed, problems), 0) << fd;
        // What was printed has to be flushed and the position set back to the start before the
        // same stream can be read.
        std::fflush(printed);
        std::rewind(printed);
        std::vector<std::string> byVastro;
        char line[4096];
        while (std::fgets(line, sizeof line, printed) != nullptr) {
            // fgets keeps the line break, which the shorter length cuts off. This counts on lines
            // that end in one and fit in the buffer.
            byVastro.emplace_back(line, std::strlen(line) - 1);
        }
        // The two programs list files in orders of their own, so both sides are compared sorted.
        // Taking the folders out has kept fd's lines in order.
        std::sort(byVastro.begin(), byVastro.end());
        std::fclose(printed);
        std::fclose(problems);
        EXPECT_EQ(byVastro, *byFd) << fd;
    }
}

} // namespace
