/*
 * Routes noteAnswer to the progress set by the calling thread's innermost living scope, or nowhere
 * when there is none.
 */
#include "ReadProgress.h"

namespace engine {

namespace {

thread_local ReadProgress* currentProgress = nullptr;

} // namespace

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ReadProgressScope::ReadProgressScope(ReadProgress& progress)
    : m_outer(currentProgress)
{
    currentProgress = &progress;
    progress.noteAnswer();
}

ReadProgressScope::~ReadProgressScope()
{
    // Scopes nest, so they must end in reverse order, on the thread that made them.
    currentProgress = m_outer;
}

void noteAnswer()
{
    if (currentProgress != nullptr) {
        currentProgress->noteAnswer();
    }
}

} // namespace engine
