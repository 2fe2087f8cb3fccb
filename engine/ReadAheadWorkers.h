#pragma once

#include "EngineThread.h"
#include "FolderReader.h"
#include "ReadAheadState.h"
#include "ReadAheadThreads.h"

#include <memory>
#include <vector>

namespace engine {

/**
 * The threads that read folders ahead of a walk, each taking the queued folders the walk will enter
 * first (ReadAhead.h tells the whole cycle). They live as long as the lists' source and sleep
 * between walks. Some work only while reads wait for their file system, where more reads in flight
 * finish sooner, and more only while each of those also takes long, as on a distant share; others
 * are started to stand in for workers stuck in a read that does not return.
 */
class ReadAheadWorkers {
public:
    /** Starts threads that read through reader, which must be thread-safe. */
    ReadAheadWorkers(FolderReader& reader, const ReadAheadThreads& threads);
    /** Stops the workers; one still reading after a moment is left behind, detached. */
    ~ReadAheadWorkers();
    ReadAheadWorkers(const ReadAheadWorkers&) = delete;
    ReadAheadWorkers& operator=(const ReadAheadWorkers&) = delete;

    /** What the workers share with the walk under way. */
    ReadAheadState& state() { return *m_state; }
    /**
     * Starts a worker in place of one stuck in a read, up to tuning::mostStandInWorkers; called on the
     * thread that made the workers, with the state's mutex let go.
     */
    void standIn();

private:
    // Starts a worker; none when no thread is to be had.
    void start(WorkerKind kind);
    static void work(const std::shared_ptr<ReadAheadState>& state, WorkerKind kind);
    static void startLongReadWorkers(const std::shared_ptr<ReadAheadState>& state, unsigned count);

    std::shared_ptr<ReadAheadState> m_state;
    std::vector<EngineThread> m_threads;
};

} // namespace engine
