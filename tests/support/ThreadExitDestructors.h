#pragma once

namespace testing_support {

/**
 * How many destructors of thread_local objects the program's threads have registered with the C
 * library so far, counted as they register them. The C library ends the program when it has no
 * memory to note one, so code that must give way to running out of memory registers none.
 */
int threadExitDestructorsRegistered();

} // namespace testing_support
