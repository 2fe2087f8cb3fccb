#include "FolderCalls.h"

#include "EngineThread.h"
#include "PathSyntax.h"
#include "ReadProgress.h"
#include "WaitingForAnswer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>

namespace engine {

// One call, shared by the thread that makes it and the one that waits for it; the flags and results
// are guarded by the pool's mutex.
struct FolderCalls::Call {
    Call(Kind callKind, std::string folder, std::function<int()> callTask, std::chrono::milliseconds patience)
        : kind(callKind)
        , path(std::move(folder))
        , task(std::move(callTask))
        , progress(patience)
    {
    }

    const Kind kind;
    const std::string path;
    const std::function<int()> task;
    ReadProgress progress;
    // Taken by a thread, which then makes it whether or not anyone still waits for it.
    bool started = false;
    bool done = false;
    // No one waits for it any more; a call not yet taken is then never made.
    bool abandoned = false;
    SharedListing listing;
    ReadError error;
    std::optional<FolderStamp> stamp;
    int taskOutcome = 0;
    // What the call threw (running out of memory, say), thrown again to the thread that waited.
    std::exception_ptr thrown;
};

// The threads and their queue; held by every thread as well, so that one stuck in a call can outlive it.
struct FolderCalls::Pool {
    explicit Pool(FolderReader& folderReader)
        : reader(folderReader)
    {
    }

    FolderReader& reader;
    std::mutex mutex;
    std::condition_variable workReady;
    std::condition_variable callDone;
    std::condition_variable threadEnded;
    std::deque<std::shared_ptr<Call>> queue;
    unsigned threads = 0;
    unsigned idle = 0;
    bool stopping = false;
};

FolderCalls::FolderCalls(FolderReader& reader, std::chrono::milliseconds patience)
    : m_pool(std::make_shared<Pool>(reader))
    , m_patience(patience)
{
}

FolderCalls::~FolderCalls()
{
    std::unique_lock lock(m_pool->mutex);
    m_pool->stopping = true;
    m_pool->workReady.notify_all();
    // Those that end soon are waited for, so that none is left in the reader as it goes.
    m_pool->threadEnded.wait_for(lock, tuning::workerStopWait, [&] { return m_pool->threads == 0; });
}

SharedListing FolderCalls::read(const std::string& path, ReadError& error)
{
    int outcome = 0;
    bool leftRunning = false;
    const std::shared_ptr<Call> call = make(Kind::Read, path, outcome, leftRunning);
    if (outcome != 0) {
        error = ReadError{path, outcome};
        return nullptr;
    }
    // Done: nothing else touches the call now.
    if (call->thrown) {
        std::rethrow_exception(call->thrown);
    }
    error = call->error;
    return call->listing;
}

std::optional<FolderStamp> FolderCalls::stamp(const std::string& path)
{
    int outcome = 0;
    bool leftRunning = false;
    const std::shared_ptr<Call> call = make(Kind::Stamp, path, outcome, leftRunning);
    if (outcome != 0) {
        return std::nullopt;
    }
    if (call->thrown) {
        std::rethrow_exception(call->thrown);
    }
    return call->stamp;
}

bool FolderCalls::linksLeadAsListed(const std::string& path, const SharedListing& listing)
{
    if (!listing->holdsLinks) {
        return true;
    }
    // The reader outlives every call, and the task owns the rest.
    FolderReader& reader = m_pool->reader;
    return run(path, [&reader, path, listing] {
               return reader.linksLeadAsListed(path, listing) ? 0 : ESTALE;
           }) == 0;
}

int FolderCalls::run(const std::string& path, std::function<int()> task, bool* leftRunning)
{
    int outcome = 0;
    bool stillRunning = false;
    const std::shared_ptr<Call> call = make(Kind::Task, path, outcome, stillRunning, std::move(task));
    if (leftRunning != nullptr) {
        *leftRunning = stillRunning;
    }
    if (outcome != 0) {
        return outcome;
    }
    if (call->thrown) {
        std::rethrow_exception(call->thrown);
    }
    return call->taskOutcome;
}

std::shared_ptr<FolderCalls::Call> FolderCalls::make(Kind kind, const std::string& path, int& outcome,
                                                     bool& leftRunning, std::function<int()> task)
{
    leftRunning = false;
    std::shared_ptr<Call> call;
    {
        std::unique_lock lock(m_pool->mutex);
        std::erase_if(m_pending, [](const auto& pending) { return pending.second->done; });
        // A folder within one whose call has gone unanswered lies on the same silent file system.
        const bool belowUnanswered =
            std::any_of(m_pending.begin(), m_pending.end(), [&](const auto& pending) {
                return pending.first != path && isWithin(path, pending.first) &&
                       pending.second->progress.silentFor(m_patience);
            });
        const auto pending = m_pending.find(path);
        if (belowUnanswered ||
            (pending != m_pending.end() && pending->second->progress.silentFor(m_patience))) {
            outcome = ETIMEDOUT;
            // A task left waiting for a thread is never made once abandoned.
            leftRunning =
                pending != m_pending.end() && pending->second->kind == Kind::Task && pending->second->started;
            return nullptr;
        }
        // A task is never one already made: each changes something.
        if (pending != m_pending.end() && pending->second->kind == kind && kind != Kind::Task) {
            call = pending->second;
            call->abandoned = false;
        }
        if (!call) {
            call = std::make_shared<Call>(kind, path, std::move(task), m_patience);
            m_pool->queue.push_back(call);
            if (m_pool->idle > 0) {
                m_pool->workReady.notify_one();
            } else if (m_pool->threads < tuning::mostCallThreads) {
                try {
                    EngineThread("window-call", [pool = m_pool] { serve(pool); }).detach();
                    ++m_pool->threads;
                } catch (const std::system_error&) {
                    // No thread to be had now: the call waits for one of those there are.
                }
            }
        }
    }
    outcome = waitFor(call, leftRunning);
    if (const auto pending = m_pending.find(path);
        outcome == 0 && pending != m_pending.end() && pending->second == call) {
        m_pending.erase(pending);
    }
    return call;
}

int FolderCalls::waitFor(const std::shared_ptr<Call>& call, bool& leftRunning)
{
    std::unique_lock lock(m_pool->mutex);
    const int outcome = waitForAnswer(
        lock, m_pool->callDone, call->path, m_whileWaiting, [&] { return call->done; },
        [&] { return call->progress.silentFor(m_patience); });
    if (!call->done) {
        call->abandoned = true;
        leftRunning = call->kind == Kind::Task && call->started;
        m_pending[call->path] = call;
    }
    return outcome;
}

void FolderCalls::serve(const std::shared_ptr<Pool>& pool)
{
    std::unique_lock lock(pool->mutex);
    for (;;) {
        ++pool->idle;
        pool->workReady.wait(lock, [&] { return pool->stopping || !pool->queue.empty(); });
        --pool->idle;
        if (pool->stopping) {
            break;
        }
        const std::shared_ptr<Call> call = std::move(pool->queue.front());
        pool->queue.pop_front();
        if (call->abandoned) {
            continue;
        }
        call->started = true;
        lock.unlock();
        SharedListing listing;
        ReadError error;
        std::optional<FolderStamp> stamp;
        int taskOutcome = 0;
        std::exception_ptr thrown;
        try {
            const ReadProgressScope answers(call->progress);
            if (call->kind == Kind::Read) {
                listing = pool->reader.read(call->path, error);
            } else if (call->kind == Kind::Stamp) {
                stamp = pool->reader.stamp(call->path);
            } else {
                taskOutcome = call->task();
            }
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        call->listing = std::move(listing);
        call->error = std::move(error);
        call->stamp = stamp;
        call->taskOutcome = taskOutcome;
        call->thrown = std::move(thrown);
        call->done = true;
        pool->callDone.notify_all();
    }
    --pool->threads;
    pool->threadEnded.notify_all();
}

} // namespace engine
