#pragma once

#include "engine/FileFacts.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace search {

/** The kinds of found rows the result list can show only. */
enum class FileKind { Folders, Documents, Images, Audio, Video, Archives, SourceCode };

/**
 * The kind of a result row by its text alone: a row that ends in "/" is a folder, a file is of the kind
 * of the MIME type its bare name has in the desktop's database (never read, so that a dead share costs
 * nothing). Nothing when the name is of none of the kinds.
 */
std::optional<FileKind> kindOfRow(std::string_view row);

/**
 * The kinds of bare names as kindOfRow tells them, each distinct name asked of the database once: the
 * same names come back in many folders (main.c, README), and asking costs microseconds a name.
 */
class NameKinds {
public:
    /** The kind of a name (empty for a found folder), as kindOfRow tells it; throws std::bad_alloc. */
    std::optional<FileKind> of(std::string_view name);

private:
    std::unordered_map<std::string, std::optional<FileKind>> m_known;
};

/** The last changes from fromNs up to but not including untilNs, in nanoseconds since 1970. */
struct ChangeSpan {
    std::int64_t fromNs = 0;
    std::int64_t untilNs = 0;

    bool operator==(const ChangeSpan&) const = default;
};

/** The spans of the calendar the Modified menu offers, each ending with the day of now. */
enum class RecentDays { Today, Last7Days, Last30Days, ThisYear };

/**
 * The span of recent in the calendar of now's time zone: today, today and the 6 or 29 days before it,
 * or the calendar year of now, each from the start of its first day to the start of the day after its
 * last, so that a file changed later than today is in none.
 */
ChangeSpan spanOf(RecentDays recent, const QDateTime& now);

/**
 * The days from first to last, both included, in zone; a null date leaves that end open. Nothing when
 * both are null or last comes before first.
 */
std::optional<ChangeSpan> spanOfDays(QDate first, QDate last, const QTimeZone& zone);

/**
 * A size as a user types it: a number, maybe with a fraction, and a unit: none or B for bytes, k, M, G,
 * T (with or without a B, any case) for powers of 1,000, KiB, MiB, GiB, TiB for powers of 1,024. Nothing
 * for anything else, or a size past what a file can have.
 */
std::optional<std::int64_t> parseSize(std::string_view text);

/**
 * What the rows of a narrowed result list must be; each condition set must hold. A row whose size and
 * date could not be had (gone, or on a share that did not answer) is shown by neither a size nor a date,
 * and a folder has neither.
 */
struct ShowOnly {
    std::optional<std::int64_t> leastSize = std::nullopt;
    std::optional<ChangeSpan> changed = std::nullopt;
    std::optional<FileKind> kind = std::nullopt;

    bool operator==(const ShowOnly&) const = default;
    /** Whether no condition is set, so that every row shows. */
    bool showsAll() const { return !leastSize && !changed && !kind; }
    /** Whether the rows' sizes and dates are needed to tell which show. */
    bool needsFacts() const { return leastSize || changed; }
    /**
     * Whether the row whose text after its last "/" is name (empty for a found folder) shows, its facts
     * being facts (nothing when they could not be had, or were not asked), its kind told by kinds.
     */
    bool shows(std::string_view name, const std::optional<engine::FileFacts>& facts, NameKinds& kinds) const;
};

} // namespace search
