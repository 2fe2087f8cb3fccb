#include "engine/WithinLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <optional>

namespace {

// Work that ran out of memory on its thread ended the program; it now gives nothing, as work that
// takes too long does, and the waiting thread hears of it at once.
TEST(WithinLimitTest, WorkThatRunsOutOfMemoryGivesNothingAtOnceAndWorkThatEndsGivesItsResult)
{
    constexpr std::chrono::milliseconds limit(5'000);
    EXPECT_EQ(engine::resultWithin<int>(limit, [] { return 42; }), std::optional<int>(42));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(engine::resultWithin<int>(limit, []() -> int { throw std::bad_alloc(); }), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - began, limit);
}

} // namespace
