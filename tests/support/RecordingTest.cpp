/*
 * Clears what an earlier test left, records during the test, and turns whatever is still untaken
 * at the end into failures.
 */
#include "RecordingTest.h"

#include "forms/MessageBox.h"
#include "forms/ProgramEnd.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

void RecordingTest::SetUp()
{
    forms::MessageBox::takeShown();
    m_endStatus.reset();
    forms::replaceProgramEnd([this](int status) {
        // The first status is kept until it is taken; later ones are dropped.
        if (!m_endStatus) {
            m_endStatus = status;
        }
    });
}

void RecordingTest::TearDown()
{
    for (const std::string& text : forms::MessageBox::takeShown()) {
        ADD_FAILURE() << "A message box the test did not take: \"" << text << '"';
    }
    if (m_endStatus) {
        ADD_FAILURE() << "The program would have ended with status " << *m_endStatus
                      << ", which the test did not take";
    }
    // The handler holds this, so it must go before the fixture does.
    forms::replaceProgramEnd({});
}

std::optional<int> RecordingTest::takeEndStatus()
{
    return std::exchange(m_endStatus, std::nullopt);
}

} // namespace testing_support
