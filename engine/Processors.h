#pragma once

namespace engine {

/** How many processors this thread may run on, as its affinity mask says; at least one. */
unsigned usableProcessors();

} // namespace engine
