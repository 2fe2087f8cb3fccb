#pragma once

#include <gtest/gtest.h>

#include <optional>

namespace testing_support {

/**
 * A test whose message boxes are answered at once and whose end of the program is recorded
 * instead of carried out. A message box or a program end that the test leaves untaken fails it
 * in tear-down, so that nothing the user would have seen goes unchecked.
 */
class RecordingTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /**
     * The exit status the program would have ended with since the last call, or nothing when it
     * would not have ended.
     */
    std::optional<int> takeEndStatus();

private:
    std::optional<int> m_endStatus;
};

} // namespace testing_support
