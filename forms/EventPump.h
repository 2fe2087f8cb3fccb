#pragma once

namespace forms {

/** Lets the event loop handle every pending user-interface event, then returns. */
void doEvents();

} // namespace forms
