#include "ThreadScratch.h"

namespace engine {

namespace {

// A plain pointer: a thread_local without a destructor registers nothing with the C library.
thread_local ThreadScratch* currentScratch = nullptr;

} // namespace

ThreadScratchScope::ThreadScratchScope() noexcept
    : m_outer(currentScratch)
{
    currentScratch = &m_scratch;
}

ThreadScratchScope::~ThreadScratchScope()
{
    currentScratch = m_outer;
}

ThreadScratch& threadScratchOr(ThreadScratch& own) noexcept
{
    return currentScratch != nullptr ? *currentScratch : own;
}

} // namespace engine
