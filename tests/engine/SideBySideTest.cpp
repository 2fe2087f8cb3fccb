#include "engine/SideBySide.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

struct FailingPartCase {
    std::size_t parts;
    std::size_t failingPart;
    bool outOfMemory;
};

// A part that failed on a helper thread, short of memory as a huge folder's part reader was, ended the
// program; the failure now reaches the caller, once every other part has run to its end.
TEST(SideBySideTest, APartThatThrowsOnAnyThreadThrowsToTheCallerAfterEveryOtherPartHasEnded)
{
    const std::vector<FailingPartCase> cases{{4, 2, true}, {4, 0, false}, {3, 1, false}, {1, 0, true}};
    for (const FailingPartCase& given : cases) {
        SCOPED_TRACE(testing::Message() << given.parts << " parts, part " << given.failingPart << " fails");
        std::vector<std::atomic<bool>> ended(given.parts);
        const auto work = [&](std::size_t part) {
            if (part == given.failingPart) {
                if (given.outOfMemory) {
                    throw std::bad_alloc();
                }
                throw std::runtime_error("part failed");
            }
            ended[part] = true;
        };
        if (given.outOfMemory) {
            EXPECT_THROW(engine::sideBySide(given.parts, work), std::bad_alloc);
        } else {
            EXPECT_THROW(engine::sideBySide(given.parts, work), std::runtime_error);
        }
        for (std::size_t part = 0; part < given.parts; ++part) {
            EXPECT_EQ(ended[part].load(), part != given.failingPart) << "part " << part;
        }
    }
}

} // namespace
