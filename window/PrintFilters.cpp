/*
 * Turns size and time limits written as text into bounds and passes on the found files that meet
 * them. The parsers are built from small helpers that take what they recognise off the front of a
 * string_view, so the order of their calls is the grammar, and text left at the end makes the
 * whole limit invalid. sizeLimitOf and timeLimitOf give the limits; forEachKept then asks the
 * files' facts part by part, judges them with PrintFilters::keeps and hands the index of each file
 * kept to write, in the order stored.
 */
#include "PrintFilters.h"

#include "engine/Nanoseconds.h"
#include "engine/Tuning.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t nsPerSecond = 1'000'000'000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// a * b, or nothing past 64 bits.
std::optional<std::uint64_t> times(std::uint64_t a, std::uint64_t b)
{
    // Dividing first finds an overflow without causing one; a b of 0 has to skip the division, and
    // its product is 0 anyway.
    if (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) {
        return std::nullopt;
    }
    return a * b;
}

std::optional<std::uint64_t> plus(std::uint64_t a, std::uint64_t b)
{
    if (a > std::numeric_limits<std::uint64_t>::max() - b) {
        return std::nullopt;
    }
    return a + b;
}

// The whole number text starts with, its digits taken off text; nothing without a digit or past 64 bits.
std::optional<std::uint64_t> takeNumber(std::string_view& text)
{
    std::size_t digits = 0;
    std::uint64_t value = 0;
    while (digits < text.size() && isDigit(text[digits])) {
        const std::optional<std::uint64_t> next = times(value, 10);
        if (!next || !plus(*next, static_cast<std::uint64_t>(text[digits] - '0'))) {
            return std::nullopt;
        }
        value = *next + static_cast<std::uint64_t>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    text.remove_prefix(digits);
    return value;
}

// The number of one to most digits text starts with, taken off text.
std::optional<int> takeField(std::string_view& text, std::size_t least, std::size_t most)
{
    std::size_t digits = 0;
    int value = 0;
    // Digits past most stay in text, so a year written "20261-" reads as 2026 and then fails where
    // "-" should follow. The callers ask for four digits at most, which keeps value within an int.
    while (digits < most && digits < text.size() && isDigit(text[digits])) {
        value = value * 10 + (text[digits] - '0');
        ++digits;
    }
    if (digits < least) {
        return std::nullopt;
    }
    text.remove_prefix(digits);
    return value;
}

bool takeChar(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

std::string lowered(std::string_view text)
{
    std::string low(text);
    std::transform(low.begin(), low.end(), low.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return low;
}

// What a size's unit multiplies its number by; nothing for a unit fd does not take.
std::optional<std::uint64_t> sizeUnit(std::string_view unit)
{
    const std::string low = lowered(unit);
    if (low == "b") {
        return 1;
    }
    std::string_view rest(low);
    constexpr std::string_view prefixes = "kmgt";
    if (rest.empty() || prefixes.find(rest.front()) == std::string_view::npos) {
        return std::nullopt;
    }
    // The place in prefixes gives the power: k is 1, m 2, g 3 and t 4. So "mib" is 1024 * 1024 =
    // 1,048,576, while "m" and "mb" are 1,000,000; the largest factor, 1024 to the fourth power,
    // fits in 64 bits.
    const std::size_t power = prefixes.find(rest.front()) + 1;
    rest.remove_prefix(1);
    const bool binary = takeChar(rest, 'i');
    takeChar(rest, 'b');
    if (!rest.empty()) {
        return std::nullopt;
    }
    std::uint64_t factor = 1;
    for (std::size_t i = 0; i < power; ++i) {
        factor *= binary ? 1024 : 1000;
    }
    return factor;
}

// A duration's unit in seconds and nanoseconds, as fd takes its units: case counts ("M" is months).
struct DurationUnit {
    std::string_view names[5];
    std::uint64_t seconds;
    std::uint64_t nanoseconds;
};
// A month is a fixed 30.44 days and a year 365.25 days of 86,400 seconds, so neither follows the
// calendar.
constexpr DurationUnit durationUnits[] = {
    {{"nanos", "nsec", "ns"}, 0, 1},
    {{"usec", "us"}, 0, 1'000},
    {{"millis", "msec", "ms"}, 0, 1'000'000},
    {{"seconds", "second", "secs", "sec", "s"}, 1, 0},
    {{"minutes", "minute", "min", "mins", "m"}, 60, 0},
    {{"hours", "hour", "hr", "hrs", "h"}, 3'600, 0},
    {{"days", "day", "d"}, 86'400, 0},
    {{"weeks", "week", "w"}, 604'800, 0},
    {{"months", "month", "M"}, 2'630'016, 0},
    {{"years", "year", "y"}, 31'557'600, 0},
};

const DurationUnit* durationUnit(std::string_view name)
{
    for (const DurationUnit& unit : durationUnits) {
        // Places in names that a row does not fill are empty views. Without the second test an
        // empty name, which a number with no unit gives, would match the first row and count as
        // nanoseconds.
        if (std::find(std::begin(unit.names), std::end(unit.names), name) != std::end(unit.names) &&
            !name.empty()) {
            return &unit;
        }
    }
    return nullptr;
}

void skipSpaces(std::string_view& text)
{
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
}

// How long text says in nanoseconds, held at what 64 bits hold: a number and a unit, one or more times.
std::optional<std::uint64_t> durationNs(std::string_view text)
{
    std::uint64_t seconds = 0;
    std::uint64_t nanoseconds = 0;
    skipSpaces(text);
    if (text.empty()) {
        return std::nullopt;
    }
    // Each round takes one number and its unit: "1h 30min" adds 3,600 and then 30 * 60 = 1,800
    // seconds, 5,400 in all. A number without a unit ends in nothing, which is also how a date
    // such as "2026-12-01" is turned down here.
    while (!text.empty()) {
        const std::optional<std::uint64_t> number = takeNumber(text);
        if (!number) {
            return std::nullopt;
        }
        skipSpaces(text);
        std::size_t letters = 0;
        while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters])) != 0) {
            ++letters;
        }
        const DurationUnit* unit = durationUnit(text.substr(0, letters));
        if (unit == nullptr) {
            return std::nullopt;
        }
        text.remove_prefix(letters);
        skipSpaces(text);
        const std::optional<std::uint64_t> addSeconds = times(*number, unit->seconds);
        const std::optional<std::uint64_t> addNanoseconds = times(*number, unit->nanoseconds);
        // A sum that overflows in its own unit is refused; only a total that grows too large when
        // turned into nanoseconds is held at the maximum.
        if (!addSeconds || !addNanoseconds || !plus(seconds, *addSeconds) ||
            !plus(nanoseconds, *addNanoseconds)) {
            return std::nullopt;
        }
        seconds += *addSeconds;
        nanoseconds += *addNanoseconds;
    }
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::optional<std::uint64_t> total = times(seconds, nsPerSecond);
    return total && plus(*total, nanoseconds) ? *total + nanoseconds : most;
}

// The days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    // Years are counted from March, so that a leap day is the last day of its year; January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds toward zero, so a negative year is moved down by 399 first: January
    // of year 0 becomes year -1 and falls in era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // The month is counted from March as 0, and (153 * m + 2) / 5 is the number of days before it:
    // January is 10 and gives 306.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146,097 days, and the last number moves day 0 to 1970-01-01: that
    // date is in era 4, and 584,388 + 135,080 - 719,468 = 0.
    return era * 146'097 + dayOfEra - 719'468;
}

int daysInMonth(int year, int month)
{
    constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days.at(static_cast<std::size_t>(month - 1));
}

struct CivilTime {
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A date "YYYY-MM-DD" at the start of text, taken off it; month and day may have one digit.
std::optional<CivilTime> takeDate(std::string_view& text, std::size_t leastDigits)
{
    CivilTime civil;
    const std::optional<int> year = takeField(text, 4, 4);
    if (!year || !takeChar(text, '-')) {
        return std::nullopt;
    }
    const std::optional<int> month = takeField(text, leastDigits, 2);
    if (!month || *month < 1 || *month > 12 || !takeChar(text, '-')) {
        return std::nullopt;
    }
    const std::optional<int> day = takeField(text, leastDigits, 2);
    if (!day || *day < 1 || *day > daysInMonth(*year, *month)) {
        return std::nullopt;
    }
    civil.year = *year;
    civil.month = *month;
    civil.day = *day;
    return civil;
}

// A time of day "HH:MM:SS" at the start of text into civil, taken off it; mostSecond 60 lets in a leap
// second.
bool takeTimeOfDay(std::string_view& text, CivilTime& civil, std::size_t leastDigits, int mostSecond)
{
    const std::optional<int> hour = takeField(text, leastDigits, 2);
    if (!hour || *hour > 23 || !takeChar(text, ':')) {
        return false;
    }
    const std::optional<int> minute = takeField(text, leastDigits, 2);
    if (!minute || *minute > 59 || !takeChar(text, ':')) {
        return false;
    }
    const std::optional<int> second = takeField(text, leastDigits, 2);
    if (!second || *second > mostSecond) {
        return false;
    }
    civil.hour = *hour;
    civil.minute = *minute;
    civil.second = *second;
    return true;
}

std::int64_t secondsAsUtc(const CivilTime& civil)
{
    return daysFromCivil(civil.year, civil.month, civil.day) * 86'400 + std::int64_t{civil.hour} * 3'600 +
           std::int64_t{civil.minute} * 60 + civil.second;
}

// Seconds since 1970 of a wall-clock time in the local zone; nothing where the clocks skip it or show
// it twice, as fd refuses such a time.
std::optional<std::int64_t> secondsAsLocal(const CivilTime& civil)
{
    std::optional<std::time_t> found;
    // The time is tried as standard and as daylight time, and a try counts only if converting its
    // result back gives the same fields. In an hour the clocks skip neither try does; in an hour
    // shown twice both do, with different results, and the time is refused.
    for (const int isDst : {0, 1}) {
        std::tm wanted{};
        wanted.tm_year = civil.year - 1900;
        wanted.tm_mon = civil.month - 1;
        wanted.tm_mday = civil.day;
        wanted.tm_hour = civil.hour;
        wanted.tm_min = civil.minute;
        wanted.tm_sec = civil.second;
        wanted.tm_isdst = isDst;
        const std::time_t at = std::mktime(&wanted);
        std::tm back{};
        // mktime's own result cannot tell failure, as -1 is also the second before 1970; the
        // comparison of the fields decides instead.
        if (localtime_r(&at, &back) == nullptr || back.tm_year != civil.year - 1900 ||
            back.tm_mon != civil.month - 1 || back.tm_mday != civil.day || back.tm_hour != civil.hour ||
            back.tm_min != civil.minute || back.tm_sec != civil.second) {
            continue;
        }
        if (found && *found != at) {
            return std::nullopt;
        }
        found = at;
    }
    if (!found) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*found);
}

// An RFC 3339 time, "2026-12-01T10:00:00.5+02:00" or with "Z", in nanoseconds since 1970.
std::optional<std::int64_t> rfc3339Ns(std::string_view text)
{
    std::optional<CivilTime> civil = takeDate(text, 2);
    if (!civil || text.empty() || (text.front() != 'T' && text.front() != 't')) {
        return std::nullopt;
    }
    text.remove_prefix(1);
    if (!takeTimeOfDay(text, *civil, 2, 60)) {
        return std::nullopt;
    }
    std::int64_t fraction = 0;
    if (takeChar(text, '.')) {
        std::size_t digits = 0;
        std::int64_t scale = nsPerSecond;
        while (digits < text.size() && isDigit(text[digits])) {
            // After nine digits scale is 1 and further digits are read but dropped. For ".5" scale
            // is 100,000,000 at the first digit, which gives 500,000,000 ns.
            if (scale > 1) {
                scale /= 10;
                fraction += (text[digits] - '0') * scale;
            }
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        text.remove_prefix(digits);
    }
    std::int64_t offset = 0;
    if (text == "Z" || text == "z") {
        text.remove_prefix(1);
    } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        const int sign = text.front() == '+' ? 1 : -1;
        text.remove_prefix(1);
        const std::optional<int> hours = takeField(text, 2, 2);
        const bool colon = hours && takeChar(text, ':');
        // A missing hour or colon leaves minutes empty too, so the test of minutes below also
        // guards the use of *hours.
        const std::optional<int> minutes = colon ? takeField(text, 2, 2) : std::nullopt;
        if (!minutes || *hours > 23 || *minutes > 59) {
            return std::nullopt;
        }
        // The offset says how far the written time is ahead of UTC, so it is subtracted below:
        // 10:00:00+02:00 is 08:00:00 UTC.
        offset = std::int64_t{sign} * (std::int64_t{*hours} * 3'600 + std::int64_t{*minutes} * 60);
    } else {
        return std::nullopt;
    }
    if (!text.empty()) {
        return std::nullopt;
    }
    return engine::nanosecondsOf(secondsAsUtc(*civil) - offset, fraction);
}

// A date, or a date and a time ("2026-12-01 10:00:00"), in the local zone, in nanoseconds since 1970.
std::optional<std::int64_t> localNs(std::string_view text)
{
    std::optional<CivilTime> civil = takeDate(text, 1);
    if (!civil) {
        return std::nullopt;
    }
    // A space has to be followed by a time of day; a date alone keeps the zeros of CivilTime and
    // means local midnight.
    if (takeChar(text, ' ') && !takeTimeOfDay(text, *civil, 1, 59)) {
        return std::nullopt;
    }
    if (!text.empty()) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> seconds = secondsAsLocal(*civil);
    if (!seconds) {
        return std::nullopt;
    }
    return engine::nanosecondsOf(*seconds, 0);
}

// How many found files have their facts asked at a time, so that the facts of a huge list cost a bounded
// room: a few megabytes, against a start of the asking threads per part.
constexpr std::size_t filteredAtOnce = std::size_t{1} << 18;

// The found file a row is, to ask its facts: a folder row ("/a/b/", the walk's) is the folder b in /a/.
engine::FoundFile foundFileOf(const forms::StoredEntry& entry)
{
    if (!entry.tail.empty() || entry.head.size() < 2 || entry.head.back() != '/') {
        return {entry.head, entry.tail};
    }
    const std::string_view folder = entry.head.substr(0, entry.head.size() - 1);
    const std::size_t slash = folder.rfind('/');
    return {folder.substr(0, slash + 1), folder.substr(slash + 1)};
}

} // namespace

std::optional<SizeLimit> sizeLimitOf(std::string_view text)
{
    SizeLimit limit;
    if (takeChar(text, '+')) {
        limit.bound = SizeLimit::Bound::AtLeast;
    } else if (takeChar(text, '-')) {
        limit.bound = SizeLimit::Bound::AtMost;
    }
    // Each step runs only when the one before gave a value, so the one test of bytes covers a
    // missing number, an unknown unit and an overflow. A unit is required: "+10k" is at least
    // 10,000 bytes, while "10" gives nothing.
    const std::optional<std::uint64_t> number = takeNumber(text);
    const std::optional<std::uint64_t> factor = number ? sizeUnit(text) : std::nullopt;
    const std::optional<std::uint64_t> bytes = factor ? times(*number, *factor) : std::nullopt;
    if (!bytes) {
        return std::nullopt;
    }
    limit.bytes = *bytes;
    return limit;
}

std::optional<TimeLimit> timeLimitOf(std::string_view text, TimeLimit::Side side, std::int64_t nowNs)
{
    std::optional<std::int64_t> ns;
    // Each parser gets its own copy of the view, so a failed try takes nothing from the next. A
    // date and time joined by "T" but without a zone is refused by all three, since localNs takes
    // only a space there.
    if (const std::optional<std::uint64_t> duration = durationNs(text)) {
        // Held at the start of what 64 bits hold: a duration longer than that reaches before every file.
        constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
        // Taken as unsigned, this is the distance from least up to nowNs, which could overflow as
        // a signed number: for a nowNs of 0 it is 2^63. A shorter duration leaves a result that
        // fits.
        const std::uint64_t room = static_cast<std::uint64_t>(nowNs) - static_cast<std::uint64_t>(least);
        ns = *duration >= room ? least
                               : static_cast<std::int64_t>(static_cast<std::uint64_t>(nowNs) - *duration);
    } else if (const std::optional<std::int64_t> exact = rfc3339Ns(text)) {
        ns = exact;
    } else {
        ns = localNs(text);
    }
    if (!ns) {
        return std::nullopt;
    }
    return TimeLimit{side, *ns};
}

// A file without facts is dropped even when no limit is set. Otherwise all limits have to hold
// together, so AtLeast and AtMost make a range with both ends included, and an empty list refuses
// nothing.
bool PrintFilters::keeps(const std::optional<engine::FileFacts>& facts) const
{
    if (!facts) {
        return false;
    }
    const auto size = static_cast<std::uint64_t>(facts->size);
    const bool sizesHold = std::all_of(sizes.begin(), sizes.end(), [size](const SizeLimit& limit) {
        switch (limit.bound) {
        case SizeLimit::Bound::AtLeast:
            return size >= limit.bytes;
        case SizeLimit::Bound::AtMost:
            return size <= limit.bytes;
        case SizeLimit::Bound::Exactly:
            break;
        }
        return size == limit.bytes;
    });
    return sizesHold && std::all_of(times.begin(), times.end(), [&facts](const TimeLimit& limit) {
               // Both sides are strict: a file modified exactly at limit.ns is neither after nor
               // before it.
               return limit.side == TimeLimit::Side::After ? facts->modifiedNs > limit.ns
                                                           : facts->modifiedNs < limit.ns;
           });
}

// Gives the reason when facts cannot be asked, and an empty string both when all files were gone
// through and when write ended the run by returning false. Files of earlier parts may have been
// written before a later part fails.
std::string forEachKept(const forms::EntryStore& found, const PrintFilters& filters,
                        std::chrono::milliseconds patience, const std::function<bool(std::size_t)>& write)
{
    std::vector<engine::FoundFile> files;
    engine::KeptFacts kept;
    for (std::size_t first = 0; first < found.size(); first += filteredAtOnce) {
        const std::size_t end = std::min(found.size(), first + filteredAtOnce);
        files.clear();
        for (std::size_t index = first; index < end; ++index) {
            files.push_back(foundFileOf(found.at(index)));
        }
        kept.clear();
        engine::FactsAsking asking(files, kept, filters.factsRule());
        asking.start();
        // Waiting in slices lets the silence be checked between them: once it has lasted for
        // patience, the asking is told to go on without the silent, and the loop waits on for its
        // end.
        while (!asking.waitFor(engine::tuning::waitSlice)) {
            if (asking.silentFor(patience)) {
                asking.goOnWithoutTheSilent();
            }
        }
        const engine::FactsAsking::End ended = asking.finish();
        if (ended == engine::FactsAsking::End::OutOfMemory) {
            return "Out of memory: the files found could not all be filtered";
        }
        if (ended == engine::FactsAsking::End::NoThread) {
            return "the system has no thread to spare: the files found could not be filtered";
        }
        // kept is read by the place in this part, index - first, while write gets the place in the
        // whole of found.
        for (std::size_t index = first; index < end; ++index) {
            if (filters.keeps(kept.at(index - first)) && !write(index)) {
                return {};
            }
        }
    }
    return {};
}
