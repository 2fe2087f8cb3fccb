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

/** How long the window waits for something before it says what it waits for. */
inline constexpr std::chrono::milliseconds waitShownAfter{300};

/**
 * Lets the event loop handle pending events while the program is busy in the middle of a handler:
 * painting, timers and a window being closed go through, while the user's clicks, keys and drops are
 * dropped, so that no other handler runs meanwhile. Escape is dropped too, and told: returns whether
 * it was pressed.
 */
bool pumpWhileBusy();

} // namespace forms
