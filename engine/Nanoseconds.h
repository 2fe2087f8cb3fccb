#pragma once

#include <cstdint>
#include <limits>

namespace engine {

/**
 * A file's time as nanoseconds since 1970, held at the ends of what 64 bits hold: a file may carry
 * any date its file system takes, and one past the year 2262 (or before 1678) does not fit, so that
 * multiplying it out would overflow.
 */
constexpr std::int64_t nanosecondsOf(std::int64_t seconds, std::int64_t nanoseconds)
{
    constexpr std::int64_t perSecond = 1'000'000'000;
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    if (seconds > (most - perSecond) / perSecond) {
        return most;
    }
    if (seconds < (least + perSecond) / perSecond) {
        return least;
    }
    return seconds * perSecond + nanoseconds;
}

} // namespace engine
