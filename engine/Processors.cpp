/*
 * Counts the processors in the calling thread's affinity mask, or the machine's when the mask
 * cannot be read.
 */
#include "Processors.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace engine {

unsigned usableProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        // hardware_concurrency gives 0 when it cannot tell.
        return std::max(std::thread::hardware_concurrency(), 1U);
    }
    return static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1));
}

} // namespace engine
