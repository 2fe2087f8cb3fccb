#include "ThreadExitDestructors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using testing_support::threadExitDestructorsRegistered;

// The tests that expect no registration would pass, however many there were, if none were counted.
TEST(ThreadExitDestructorsTest, AThreadLocalWithADestructorIsCountedOnceOnItsThreadsFirstUse)
{
    const int before = threadExitDestructorsRegistered();
    std::size_t kept = 0;
    std::thread([&kept] {
        thread_local std::string text;
        for (int use = 0; use < 3; ++use) {
            text.append("some text that outgrows the string's own room");
        }
        kept = text.size();
    }).join();
    EXPECT_GT(kept, 0U);
    EXPECT_EQ(threadExitDestructorsRegistered(), before + 1);
}

} // namespace
