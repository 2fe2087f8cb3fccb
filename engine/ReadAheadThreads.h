#pragma once

namespace engine {

/** How many times the calling thread has waited for a file system so far. */
using WaitCount = long (*)();
/**
 * The kernel's count for the calling thread: blocks read from a disk, and the times it went to sleep of
 * its own accord, as it does for a network's answer. A read from the page cache adds nothing to it, nor
 * a thread put off the processor for another.
 */
long timesWaitedForAFileSystem();

/** How many threads read ahead of a walk; none: the walk reads every folder itself. */
struct ReadAheadThreads {
    /** Threads that read whether or not reads wait for their file system. */
    unsigned steady = 0;
    /**
     * Threads that join them only while many reads wait for their file system (a disk, a network),
     * where more reads in flight finish sooner.
     */
    unsigned forSlowReads = 0;
    /** Threads that join those only while each slow read also takes long, as on a distant share. */
    unsigned forLongReads = 0;
    /** What tells whether a read waited. */
    WaitCount waits = timesWaitedForAFileSystem;

    /** The threads for the processors this process may run on (Tuning.h). */
    static ReadAheadThreads forThisMachine();
};

} // namespace engine
