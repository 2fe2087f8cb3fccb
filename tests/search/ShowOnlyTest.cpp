/*
 * Checks the conditions that narrow search results by least size, time of change and kind, with
 * tables of inputs and expected answers. Two tests take the parts alone: typed text becomes a byte
 * count, and a name becomes a kind. The date tests turn days into a span of nanoseconds and ask
 * ShowOnly about file times on either side of its ends. The last test combines conditions and
 * leaves out file facts. One NameKinds serves a whole table, so answers may not depend on which
 * names came before.
 */
#include "search/ShowOnly.h"
#include "EscapedBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using search::FileKind;
using search::RecentDays;
using search::ShowOnly;

using testing_support::escapedBytes;

// The text after a row's last "/", as the result list keeps it: empty for a found folder.
std::string_view nameOf(std::string_view row)
{
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole row is its name.
    // "/w/a.pdf" gives "a.pdf", while "/w/build/" gives an empty view. The view points into the
    // row's own text, which must outlive it.
    return row.substr(row.rfind('/') + 1);
}

// Gives a moment as nanoseconds since the start of 1970 in UTC, the unit in which FileFacts and
// ChangeSpan are compared here. QDateTime resolves only milliseconds, so the last instant a row
// can name in a day is 23:59:59.999. The count fits 64 bits until the year 2262, which leaves room
// for the row in 2200.
std::int64_t nsAt(const QDateTime& moment)
{
    return moment.toMSecsSinceEpoch() * 1'000'000;
}

TEST(ShowOnlyTest, SizesAreReadInTheUnitsTheUserTypes)
{
    // Units ignore case and count in thousands unless spelled with an "i": 1.5 MiB is 1.5 *
    // 1,048,576 = 1,572,864. A part of a byte counts as a whole one, so 0.0001 kB, a tenth of a
    // byte, is 1. A number needs digits on both sides of its point. 99999999 TB is about 10^20
    // bytes, beyond the 64-bit limit of about 9.2 * 10^18, and must give no size instead of a
    // wrapped one.
    const struct {
        std::string_view typed;
        std::optional<std::int64_t> bytes;
    } rows[] = {
        {"1", 1},
        {"1 MB", 1'000'000},
        {"1mb", 1'000'000},
        {"  2.5M ", 2'500'000},
        {"500 kB", 500'000},
        {"10k", 10'000},
        {"3 GB", 3'000'000'000},
        {"2 tb", 2'000'000'000'000},
        {"4 GiB", std::int64_t{4} * 1024 * 1024 * 1024},
        {"1KiB", 1024},
        {"1.5 MiB", 1'572'864},
        {"0.0001 kB", 1},
        {"12 B", 12},
        {"12 bytes", 12},
        {"", std::nullopt},
        {"MB", std::nullopt},
        {"-1 MB", std::nullopt},
        {"1,5 MB", std::nullopt},
        {"1e3", std::nullopt},
        {".5 MB", std::nullopt},
        {"5. MB", std::nullopt},
        {"1 XB", std::nullopt},
        {"1 M B", std::nullopt},
        {"99999999 TB", std::nullopt},
    };
    // The quotes in the message keep an empty or space-padded input visible when a row fails.
    for (const auto& row : rows) {
        EXPECT_EQ(search::parseSize(row.typed), row.bytes) << "\"" << row.typed << "\"";
    }
}

TEST(ShowOnlyTest, RecentDaysAreCalendarDaysAroundMidnightAndTheYearsStart)
{
    const QTimeZone berlin("Europe/Berlin");
    // A zone missing from the system's time zone data makes an invalid QTimeZone, and every row
    // below would then fail for a reason unrelated to the spans.
    ASSERT_TRUE(berlin.isValid());
    const auto at = [&](int year, int month, int day, int hour, int minute, int second, int ms = 0) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), berlin);
    };
    // Thirty seconds into the year, today, this week's days and the year all have a start close
    // by, so a span counted back in hours would differ from one counted in calendar days.
    const QDateTime newYear = at(2026, 1, 1, 0, 0, 30);
    const QDateTime lateOnTheLastDay = at(2025, 12, 31, 23, 59, 59);
    const QDateTime summer = at(2026, 7, 15, 12, 0, 0);
    // The day of now counts as one of the days: from 1 January, seven days reach back to 26
    // December and thirty to 3 December. Spans also end, Today at the next midnight and ThisYear
    // at the next new year, even when that lies after now. On the short day, midnight plus 24
    // hours would be 01:00 on 30 March and would wrongly take in that day's first hour.
    const struct {
        const char* what;
        QDateTime now;
        QDateTime changed;
        RecentDays recent;
        bool shown;
    } rows[] = {
        {"today, just past midnight", newYear, at(2026, 1, 1, 0, 0, 0), RecentDays::Today, true},
        {"today, the last moment before midnight", newYear, at(2025, 12, 31, 23, 59, 59, 999),
         RecentDays::Today, false},
        {"today, late in the day", lateOnTheLastDay, at(2025, 12, 31, 0, 0, 0), RecentDays::Today, true},
        {"today, tomorrow", lateOnTheLastDay, at(2026, 1, 1, 0, 0, 0), RecentDays::Today, false},
        {"7 days, the first of them", newYear, at(2025, 12, 26, 0, 0, 0), RecentDays::Last7Days, true},
        {"7 days, the day before them", newYear, at(2025, 12, 25, 23, 59, 59), RecentDays::Last7Days, false},
        {"30 days, the first of them", newYear, at(2025, 12, 3, 0, 0, 0), RecentDays::Last30Days, true},
        {"30 days, the day before them", newYear, at(2025, 12, 2, 23, 0, 0), RecentDays::Last30Days, false},
        {"this year, its start", newYear, at(2026, 1, 1, 0, 0, 0), RecentDays::ThisYear, true},
        {"this year, last year's end", newYear, at(2025, 12, 31, 23, 59, 59), RecentDays::ThisYear, false},
        {"this year, its end", summer, at(2026, 12, 31, 23, 59, 59), RecentDays::ThisYear, true},
        {"this year, next year", summer, at(2027, 1, 1, 0, 0, 0), RecentDays::ThisYear, false},
        // The day the clocks go forward has 23 hours.
        {"today, on a short day", at(2026, 3, 29, 23, 30, 0), at(2026, 3, 29, 0, 0, 0), RecentDays::Today,
         true},
        {"today, after a short day", at(2026, 3, 29, 23, 30, 0), at(2026, 3, 30, 0, 0, 0), RecentDays::Today,
         false},
    };
    search::NameKinds kinds;
    for (const auto& row : rows) {
        // Only the date condition is set, so the size of 1 and the name "a.txt" cannot decide a
        // row.
        const ShowOnly wanted{.changed = search::spanOf(row.recent, row.now)};
        EXPECT_EQ(wanted.shows("a.txt", engine::FileFacts{1, nsAt(row.changed)}, kinds), row.shown)
            << row.what;
    }
}

TEST(ShowOnlyTest, DaysTypedIncludeBothEndsAndMayBeOpen)
{
    const QTimeZone utc = QTimeZone::utc();
    const QDate first(2026, 12, 1);
    const QDate last(2026, 12, 31);
    const auto changedAt = [&](QDate day, QTime time) {
        return engine::FileFacts{1, nsAt(QDateTime(day, time, utc))};
    };
    // A null QDate leaves that end open. The last day counts in full, up to but not including the
    // next midnight. Times before 1970 are negative: -5,000,000,000 is five seconds before 1970
    // began, and an open start must still take it in.
    const struct {
        const char* what;
        QDate first;
        QDate last;
        engine::FileFacts facts;
        bool shown;
    } rows[] = {
        {"the first day's start", first, last, changedAt(first, QTime(0, 0)), true},
        {"before the first day", first, last, changedAt(QDate(2026, 11, 30), QTime(23, 59, 59)), false},
        {"the last day's end", first, last, changedAt(last, QTime(23, 59, 59, 999)), true},
        {"after the last day", first, last, changedAt(QDate(2027, 1, 1), QTime(0, 0)), false},
        {"one day, that day", first, first, changedAt(first, QTime(12, 0)), true},
        {"open start, long before", QDate(), last, changedAt(QDate(1970, 1, 1), QTime(0, 0)), true},
        {"open start, after the last", QDate(), last, changedAt(QDate(2027, 1, 1), QTime(0, 0)), false},
        {"open end, long after", first, QDate(), changedAt(QDate(2200, 1, 1), QTime(0, 0)), true},
        {"open end, before the first", first, QDate(), changedAt(QDate(2026, 11, 30), QTime(0, 0)), false},
        {"before 1970", QDate(), last, engine::FileFacts{1, -5'000'000'000}, true},
    };
    search::NameKinds kinds;
    for (const auto& row : rows) {
        const std::optional<search::ChangeSpan> span = search::spanOfDays(row.first, row.last, utc);
        // An unset span would mean no date condition at all, and the rows expected to show would
        // then pass without testing anything.
        ASSERT_TRUE(span) << row.what;
        EXPECT_EQ(ShowOnly{.changed = span}.shows("a.txt", row.facts, kinds), row.shown) << row.what;
    }
    EXPECT_FALSE(search::spanOfDays(last, first, utc)) << "the last day before the first";
    EXPECT_FALSE(search::spanOfDays(QDate(), QDate(), utc)) << "no day at all";
}

TEST(ShowOnlyTest, KindsAreToldByTheNameAlone)
{
    // Case is ignored and the last extension decides, so backup.tar.gz goes by "gz". Some whole
    // names have a kind of their own, which comes before the extension: CMakeLists.txt is source
    // code although .txt is a document. Names need not be valid UTF-8, and a name ending in a dot
    // has no extension to go by.
    const struct {
        std::string_view row;
        std::optional<FileKind> kind;
    } rows[] = {
        {"/w/report.PDF", FileKind::Documents},   {"/w/notes.txt", FileKind::Documents},
        {"/w/README", FileKind::Documents},       {"/w/letter.docx", FileKind::Documents},
        {"/w/sheet.ods", FileKind::Documents},    {"/w/book.epub", FileKind::Documents},
        {"/w/caf\xE9.txt", FileKind::Documents},  {"/w/photo.JPG", FileKind::Images},
        {"/w/drawing.svg", FileKind::Images},     {"/w/song.mp3", FileKind::Audio},
        {"/w/voice.ogg", FileKind::Audio},        {"/w/clip.mkv", FileKind::Video},
        {"/w/backup.tar.gz", FileKind::Archives}, {"/w/data.zip", FileKind::Archives},
        {"/w/tool.deb", FileKind::Archives},      {"/w/main.c", FileKind::SourceCode},
        {"/w/lib.hpp", FileKind::SourceCode},     {"/w/run.py", FileKind::SourceCode},
        {"/w/Makefile", FileKind::SourceCode},    {"/w/CMakeLists.txt", FileKind::SourceCode},
        {"/w/\xFF\xFE.rs", FileKind::SourceCode}, {"/w/build/", FileKind::Folders},
        {"/w/noextension", std::nullopt},         {"/w/\xFF\xFE", std::nullopt},
        {"/w/config.json", std::nullopt},         {"/w/.txt.", std::nullopt},
    };
    // Each name twice, the second time told from what the first was.
    search::NameKinds kinds;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& row : rows) {
            EXPECT_EQ(search::kindOfRow(row.row), row.kind) << escapedBytes(row.row);
            // The whole path and the bare name must agree. For "/w/build/" the name is empty, and
            // that alone marks a folder.
            EXPECT_EQ(kinds.of(nameOf(row.row)), row.kind) << escapedBytes(row.row);
            // A row without a kind is left out, since an unset kind in ShowOnly sets no condition
            // and would show everything.
            if (row.kind) {
                EXPECT_TRUE(ShowOnly{.kind = row.kind}.shows(nameOf(row.row), std::nullopt, kinds))
                    << escapedBytes(row.row);
            }
        }
    }
}

TEST(ShowOnlyTest, EveryConditionSetMustHoldAndWhatHasNoFactsShowsOnlyByKind)
{
    // FileFacts holds the size first, then the time of change. The small file is one byte below
    // the least size of 1,000,000 used below.
    const engine::FileFacts big{2'000'000, 1'000};
    const engine::FileFacts small{999'999, 1'000};
    const ShowOnly bigDocuments{.leastSize = 1'000'000, .kind = FileKind::Documents};
    const ShowOnly bigOnes{.leastSize = 1'000'000};
    const ShowOnly folders{.kind = FileKind::Folders};
    // The span is half open: a change at 500 is inside, one at 2,000 is outside.
    const ShowOnly recent{.changed = search::ChangeSpan{500, 2'000}};
    // The folder rows carry facts that would pass, 2,000,000 bytes changed at 1,000, to show that
    // a folder is refused by size or date whatever its facts say. A file without facts fails those
    // two conditions as well, but can still be shown by its kind.
    const struct {
        const char* what;
        ShowOnly wanted;
        std::string_view row;
        std::optional<engine::FileFacts> facts;
        bool shown;
    } rows[] = {
        {"big document", bigDocuments, "/w/a.pdf", big, true},
        {"small document", bigDocuments, "/w/a.pdf", small, false},
        {"big image", bigDocuments, "/w/a.png", big, false},
        {"exactly the least size", bigOnes, "/w/a.png", engine::FileFacts{1'000'000, 0}, true},
        {"a file gone, by size", bigOnes, "/w/a.png", std::nullopt, false},
        {"a file gone, by date", recent, "/w/a.png", std::nullopt, false},
        {"a folder, by size", bigOnes, "/w/sub/", big, false},
        {"a folder, by date", recent, "/w/sub/", big, false},
        {"a folder, by kind", folders, "/w/sub/", std::nullopt, true},
        {"a file, by the folders' kind", folders, "/w/sub", std::nullopt, false},
        {"a file gone, by kind", ShowOnly{.kind = FileKind::Images}, "/w/a.png", std::nullopt, true},
        {"changed in the span", recent, "/w/a", engine::FileFacts{0, 500}, true},
        {"changed at its end", recent, "/w/a", engine::FileFacts{0, 2'000}, false},
    };
    search::NameKinds kinds;
    for (const auto& row : rows) {
        // Passing the name and not the path is what tells shows about folders: "/w/sub/" becomes
        // an empty name, "/w/sub" becomes "sub".
        EXPECT_EQ(row.wanted.shows(nameOf(row.row), row.facts, kinds), row.shown) << row.what;
    }
}

} // namespace
