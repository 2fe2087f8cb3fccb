#include "EventPump.h"

#include <QCoreApplication>

namespace forms {

namespace {

using Clock = std::chrono::steady_clock;

// A pump that repaints costs a good part of a millisecond on an X server, so the walk pumps for
// real at most every 10 ms, not once per folder: a hundred times a second is still soon enough
// for Stop and clicks to feel immediate.
std::chrono::microseconds pumpInterval = std::chrono::milliseconds(10);
Clock::time_point lastPump;

} // namespace

void doEvents()
{
    const Clock::time_point now = Clock::now();
    if (now - lastPump < pumpInterval) {
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastPump = Clock::now();
}

void setPumpInterval(std::chrono::microseconds interval)
{
    pumpInterval = interval;
}

} // namespace forms
