#pragma once

namespace engine {

/** How many blocks the calling thread has had read from a disk so far. */
using DiskReadCount = long (*)();
/** The kernel's count for the calling thread: a read from the page cache adds nothing to it. */
long blocksReadFromDisk();

/** How many threads read ahead of a walk; none: the walk reads every folder itself. */
struct ReadAheadThreads {
    /** Threads that read whether or not reads go to the disk. */
    unsigned steady = 0;
    /** Threads that join them only while many reads go to the disk, where more reads in flight finish sooner.
     */
    unsigned forSlowReads = 0;
    /** What tells whether a read went to the disk. */
    DiskReadCount diskReads = blocksReadFromDisk;

    /** The threads for the processors this process may run on (tuning.h). */
    static ReadAheadThreads forThisMachine();
};

} // namespace engine
