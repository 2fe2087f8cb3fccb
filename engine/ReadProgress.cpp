/*
 * Links each thread's nested scopes from the innermost outward, so that an answer finds the
 * progress to note without being passed it.
 */
#include "ReadProgress.h"

namespace engine {

namespace {

thread_local ReadProgressScope* currentScope = nullptr;

} // namespace

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ReadProgressScope::ReadProgressScope(ReadProgress& progress, Outer outer)
    : m_progress(progress)
    , m_outerNoted(outer)
    , m_outer(currentScope)
{
    currentScope = this;
    // Restarts the silence here, so time since the progress was made does not count.
    progress.noteAnswer();
}

ReadProgressScope::~ReadProgressScope()
{
    currentScope = m_outer;
}

ReadProgress* currentReadProgress()
{
    return currentScope != nullptr ? &currentScope->m_progress : nullptr;
}

void noteAnswer()
{
    // The first scope made with Left is still noted, but ends the way outward.
    for (ReadProgressScope* scope = currentScope; scope != nullptr;
         scope = scope->m_outerNoted == ReadProgressScope::Outer::AlsoNoted ? scope->m_outer : nullptr) {
        scope->m_progress.noteAnswer();
    }
}

} // namespace engine
