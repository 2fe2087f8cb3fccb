#include "EventPump.h"

#include <QCoreApplication>

namespace forms {

namespace {

using Clock = std::chrono::steady_clock;

// A pump that repaints costs a good part of a millisecond on an X server, so the walk pumps for
// real about once a screen refresh, not once per folder.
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
