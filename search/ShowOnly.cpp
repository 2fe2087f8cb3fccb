/*
 * Decides which found rows a narrowed result list shows, by least size, span of last changes and
 * kind. A row's kind comes from its text alone: the name is turned into a MIME type name, which is
 * then sorted into one of the kinds or none. Calendar choices and typed dates become half-open
 * spans in nanoseconds, and typed sizes become whole bytes, the forms in which ShowOnly::shows
 * compares them with a file's facts. Apart from the MIME database, what is kept between calls
 * lives in the NameKinds the caller passes in, so its saving works only while the same object
 * serves row after row.
 */
#include "ShowOnly.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace search {

namespace {

// The whole name has to match, case included. A type that merely derives from a listed one is not
// found, so each wanted type needs its own entry.
bool isOneOf(const QString& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const char* listed) { return name == QLatin1String(listed); });
}

// A start given without a closing dot also takes in longer names: "application/vnd.ms-excel"
// matches "application/vnd.ms-excel.sheet.macroenabled.12" as well as itself.
bool startsWithOneOf(const QString& name, std::initializer_list<const char*> starts)
{
    return std::any_of(starts.begin(), starts.end(),
                       [&](const char* start) { return name.startsWith(QLatin1String(start)); });
}

// Office files, PDF and PostScript, e-books, and plain text that is not a program's.
bool isDocument(const QString& name)
{
    return isOneOf(name,
                   {"text/plain", "text/markdown", "text/x-readme", "text/csv", "text/rtf", "text/x-tex",
                    "application/rtf", "application/pdf", "application/postscript", "application/epub+zip",
                    "application/x-mobipocket-ebook", "application/msword", "application/x-abiword"}) ||
           startsWithOneOf(name, {"application/vnd.oasis.opendocument.",
                                  "application/vnd.openxmlformats-officedocument.", "application/vnd.ms-word",
                                  "application/vnd.ms-excel", "application/vnd.ms-powerpoint"});
}

// Archives and compressed files, the packages of systems, disk images; not the office files and
// e-books that are zip files inside.
bool isArchive(const QString& name)
{
    // The test after the list catches tar files under their various compressions, such as
    // "application/x-bzip-compressed-tar". Plain "application/x-compressed-tar" passes too,
    // because the start and the end it is tested for may share the dash.
    return isOneOf(name, {"application/zip",
                          "application/x-tar",
                          "application/gzip",
                          "application/x-bzip",
                          "application/x-bzip2",
                          "application/x-xz",
                          "application/x-lzma",
                          "application/x-lzip",
                          "application/zstd",
                          "application/x-compress",
                          "application/x-7z-compressed",
                          "application/vnd.rar",
                          "application/x-rar",
                          "application/x-cpio",
                          "application/x-archive",
                          "application/x-cd-image",
                          "application/x-iso9660-image",
                          "application/x-java-archive",
                          "application/vnd.debian.binary-package",
                          "application/x-rpm",
                          "application/x-lha",
                          "application/x-arj"}) ||
           (name.startsWith(QLatin1String("application/x-")) &&
            name.endsWith(QLatin1String("-compressed-tar")));
}

// Programs' sources and scripts, and what builds them; not data such as JSON, XML or YAML.
bool isSourceCode(const QString& name)
{
    return isOneOf(name, {"text/x-csrc",
                          "text/x-chdr",
                          "text/x-c++src",
                          "text/x-c++hdr",
                          "text/x-objcsrc",
                          "text/x-java",
                          "text/x-python",
                          "text/x-python3",
                          "text/rust",
                          "text/x-go",
                          "application/javascript",
                          "text/javascript",
                          "application/x-shellscript",
                          "application/x-perl",
                          "application/x-ruby",
                          "application/x-php",
                          "text/x-csharp",
                          "text/x-kotlin",
                          "text/x-scala",
                          "text/x-haskell",
                          "text/x-lua",
                          "text/x-makefile",
                          "text/x-cmake",
                          "text/css",
                          "text/html",
                          "application/sql",
                          "text/x-sql",
                          "text/x-fortran",
                          "text/x-pascal",
                          "text/x-asm",
                          "text/x-dsrc",
                          "text/x-erlang",
                          "text/x-ocaml",
                          "text/x-tcl",
                          "text/x-qml",
                          "text/x-meson",
                          "text/x-matlab",
                          "text/x-moc",
                          "text/x-vala",
                          "text/x-nim",
                          "text/x-common-lisp",
                          "text/x-scheme",
                          "text/x-typescript",
                          "application/x-typescript",
                          "text/x-swift"});
}

// The three media families go by prefix, so every "image/" type counts, while the other kinds go
// by their lists. A type in none of them, such as "application/json", has no kind.
std::optional<FileKind> kindOfMime(const QString& name)
{
    if (name.startsWith(QLatin1String("image/"))) {
        return FileKind::Images;
    }
    if (name.startsWith(QLatin1String("audio/"))) {
        return FileKind::Audio;
    }
    if (name.startsWith(QLatin1String("video/"))) {
        return FileKind::Video;
    }
    if (isDocument(name)) {
        return FileKind::Documents;
    }
    if (isArchive(name)) {
        return FileKind::Archives;
    }
    if (isSourceCode(name)) {
        return FileKind::SourceCode;
    }
    return std::nullopt;
}

// A moment beyond what nanoseconds since 1970 can hold stands at their end.
std::int64_t nanosecondsAt(const QDateTime& moment)
{
    // The milliseconds are clamped before they are multiplied, since clamping the product would
    // come after the overflow. The limit is 9,223,372,036,854 ms either way, which reaches into
    // the year 2262.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    return std::clamp<std::int64_t>(moment.toMSecsSinceEpoch(), -most, most) * 1'000'000;
}

} // namespace

std::optional<FileKind> kindOfRow(std::string_view row)
{
    if (row.empty()) {
        return std::nullopt;
    }
    if (row.back() == '/') {
        return FileKind::Folders;
    }
    // In "/src/main.c" the last slash is at 4, so the name starts at 5. With no slash rfind gives
    // npos, which wraps to 0 when 1 is added, so a bare name, as NameKinds passes it, is taken
    // whole.
    const std::string_view name = row.substr(row.rfind('/') + 1);
    // The database is asked by the name alone, with no folder, which it matches against its patterns.
    static const QMimeDatabase database;
    const QString decoded = QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    // A name that matches no pattern gets the database's default type, "application/octet-stream",
    // which is in none of the lists and so gives no kind.
    return kindOfMime(database.mimeTypeForFile(decoded, QMimeDatabase::MatchExtension).name());
}

ChangeSpan spanOf(RecentDays recent, const QDateTime& now)
{
    const QTimeZone zone = now.timeZone();
    const QDate today = now.date();
    QDate first = today;
    QDate afterLast = today.addDays(1);
    switch (recent) {
    case RecentDays::Today:
        break;
    case RecentDays::Last7Days:
        // Today is one of the seven: on 16 March the span starts on 10 March.
        first = today.addDays(-6);
        break;
    case RecentDays::Last30Days:
        first = today.addDays(-29);
        break;
    case RecentDays::ThisYear:
        first = QDate(today.year(), 1, 1);
        afterLast = QDate(today.year() + 1, 1, 1);
        break;
    }
    // Days are stepped as dates and only then turned into moments, because a day on which the
    // clocks change does not last 24 hours, and in some zones does not begin at midnight.
    return {nanosecondsAt(first.startOfDay(zone)), nanosecondsAt(afterLast.startOfDay(zone))};
}

std::optional<ChangeSpan> spanOfDays(QDate first, QDate last, const QTimeZone& zone)
{
    // The order is checked only when both dates are set. The same date twice is a valid span of
    // one day.
    if ((first.isNull() && last.isNull()) || (!first.isNull() && !last.isNull() && last < first)) {
        return std::nullopt;
    }
    // An open end becomes the lowest or highest value the type holds. As untilNs is excluded, the
    // last day counts in full by ending at the start of the next: a last day of 5 May ends where 6
    // May begins.
    return ChangeSpan{first.isNull() ? std::numeric_limits<std::int64_t>::min()
                                     : nanosecondsAt(first.startOfDay(zone)),
                      last.isNull() ? std::numeric_limits<std::int64_t>::max()
                                    : nanosecondsAt(last.addDays(1).startOfDay(zone))};
}

std::optional<std::int64_t> parseSize(std::string_view text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t';
    };
    // from_chars skips no leading blanks, so they have to go first.
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    double number = 0;
    // The fixed format reads no exponent: "1e3" gives 1 and leaves "e3", which is no unit and is
    // refused. A decimal comma fails the same way, whatever the locale.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    // The first digit test refuses "-5", ".5" and "inf", which from_chars would read, and the last
    // one refuses "5.". The error is tested first because end - 1 lies within the text only once
    // something was read.
    if (error != std::errc() || text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())) ||
        !std::isdigit(static_cast<unsigned char>(*(end - 1)))) {
        return std::nullopt;
    }
    std::string unit(end, text.data() + text.size());
    unit.erase(unit.begin(), std::find_if_not(unit.begin(), unit.end(), blank));
    std::transform(unit.begin(), unit.end(), unit.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    struct Unit {
        const char* spelling;
        double bytes;
    };
    // Spellings are in lower case, as the typed unit is by now. The array's length must equal the
    // number of rows: a greater one would leave null spellings for the search below to compare.
    static constexpr std::array<Unit, 15> units{{{"", 1},
                                                 {"b", 1},
                                                 {"k", 1e3},
                                                 {"kb", 1e3},
                                                 {"m", 1e6},
                                                 {"mb", 1e6},
                                                 {"g", 1e9},
                                                 {"gb", 1e9},
                                                 {"t", 1e12},
                                                 {"tb", 1e12},
                                                 {"kib", 1024.0},
                                                 {"mib", 1024.0 * 1024},
                                                 {"gib", 1024.0 * 1024 * 1024},
                                                 {"tib", 1024.0 * 1024 * 1024 * 1024},
                                                 {"bytes", 1}}};
    const auto known =
        std::find_if(units.begin(), units.end(), [&](const Unit& u) { return unit == u.spelling; });
    if (known == units.end()) {
        return std::nullopt;
    }
    // Rounding up keeps a least size exact, as files have whole bytes: "1.0001k" is 1000.1 bytes,
    // which only files of 1,001 or more reach. "1.5 KiB" gives 1536.
    const double bytes = std::ceil(number * known->bytes);
    // A size is a whole number of bytes that a file's size can hold.
    if (!(bytes < 9.2e18)) {
        return std::nullopt;
    }
    // The limit just passed is a little under 2 to the power 63, about 9.223e18, so the conversion
    // cannot overflow.
    return static_cast<std::int64_t>(bytes);
}

std::optional<FileKind> NameKinds::of(std::string_view name)
{
    // This has to be answered here, as kindOfRow gives no kind for an empty text.
    if (name.empty()) {
        return FileKind::Folders;
    }
    const auto [known, added] = m_known.try_emplace(std::string(name));
    if (added) {
        // A name of no kind is remembered as well, so it is not looked up again either.
        known->second = kindOfRow(name);
    }
    return known->second;
}

bool ShowOnly::shows(std::string_view name, const std::optional<engine::FileFacts>& facts,
                     NameKinds& kinds) const
{
    const bool isFolder = name.empty();
    // Past this point facts holds a value whenever a size or date condition is set, which the two
    // tests below rely on when they read it unchecked.
    if (needsFacts() && (isFolder || !facts)) {
        return false;
    }
    if (leastSize && facts->size < *leastSize) {
        return false;
    }
    if (changed && (facts->modifiedNs < changed->fromNs || facts->modifiedNs >= changed->untilNs)) {
        return false;
    }
    // The kind comes last, so that a row already ruled out by size or date costs no lookup.
    return !kind || kinds.of(name) == *kind;
}

} // namespace search
