#pragma once

#include <chrono>

namespace forms {

/**
 * Lets the event loop handle every pending user-interface event, then returns. Calls that come
 * sooner than the pump interval after the last real pump return at once, so that a caller may
 * yield as often as it likes without repainting the window each time.
 */
void doEvents();

/** Sets the least time between two real pumps; zero makes every call pump. */
void setPumpInterval(std::chrono::microseconds interval);

} // namespace forms
