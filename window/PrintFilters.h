#pragma once

#include "engine/FileFacts.h"
#include "forms/EntryStore.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** A bound on a file's size, as fd's --size spells it: "+1M" at least, "-10k" at most, "500b" exactly. */
struct SizeLimit {
    enum class Bound { AtLeast, AtMost, Exactly };
    Bound bound = Bound::Exactly;
    std::uint64_t bytes = 0;

    bool operator==(const SizeLimit&) const = default;
};

/** A bound on a file's last change: after a time (--changed-within) or before it (--changed-before). */
struct TimeLimit {
    enum class Side { After, Before };
    Side side = Side::After;
    /** The time, in nanoseconds since 1970, held at the ends of what 64 bits hold. */
    std::int64_t ns = 0;

    bool operator==(const TimeLimit&) const = default;
};

/**
 * The size of text in fd's spelling: an optional sign, a whole number and a unit, not case-sensitive:
 * b, k, m, g, t (powers of 1000, each also with a "b" after it) or ki, mi, gi, ti (powers of 1024, also
 * with a "b"). Nothing for anything else, a number without a unit among them, or one past 64 bits.
 */
std::optional<SizeLimit> sizeLimitOf(std::string_view text);

/**
 * The time of text in fd's spelling, on side: a duration before nowNs (whole numbers each with a unit,
 * as "10h", "2weeks", "1h 30min"; ns, us, ms, s, m or min, h, d, w, M or months (30.44 days), y (365.25
 * days), and their long names), a date taken at midnight local time ("2026-12-01"), a local date and
 * time ("2026-12-01 10:00:00"), or an RFC 3339 time with its zone ("2026-12-01T10:00:00+02:00").
 * Nothing for anything else, or for a local time that a change of clocks skips or repeats.
 */
std::optional<TimeLimit> timeLimitOf(std::string_view text, TimeLimit::Side side, std::int64_t nowNs);

/** The filters of a printed search: each bound must hold for a file to be printed. */
struct PrintFilters {
    std::vector<SizeLimit> sizes;
    std::vector<TimeLimit> times;

    /** Whether there is no bound, so that no file's facts need asking. */
    bool empty() const { return sizes.empty() && times.empty(); }
    /**
     * How the facts are taken: a link's own, and with a size bound only of regular files and links to
     * them, folders and the rest then having none (so never printed), as fd takes them.
     */
    engine::FactsRule factsRule() const
    {
        return sizes.empty() ? engine::FactsRule::Own : engine::FactsRule::OwnOfRegularFiles;
    }
    /** Whether a file with facts meets every bound; nothing (facts that could not be had) meets none. */
    bool keeps(const std::optional<engine::FileFacts>& facts) const;
};

/**
 * Calls write with the index of each row of found, in order, whose facts filters keep, until write
 * returns false; a folder row (a path ending in "/") is asked as the folder. The facts are asked on
 * the engine's threads, a part of the list at a time; a file whose facts cannot be had, or whose file
 * system has not answered for patience, is left out. Returns why the facts could not be asked at all
 * (out of memory, no thread), having written nothing further then; empty when they could.
 */
std::string forEachKept(const forms::EntryStore& found, const PrintFilters& filters,
                        std::chrono::milliseconds patience, const std::function<bool(std::size_t)>& write);
