#include "EngineThread.h"

#include "Processors.h"
#include "ThreadScratch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <system_error>
#include <utility>

namespace engine {

namespace {

// An exception that leaves a thread ends the program, as from a std::thread.
void* runWork(void* given) noexcept
{
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(given));
    // The thread's buffers are held here, so that they go with the thread without a destructor
    // registered with the C library, which ends the program when it has no memory for one.
    ThreadScratchScope scratch;
    (*work)();
    return nullptr;
}

// How many more thread starts go through; below zero, all of them.
std::atomic<long long> startsLeft{-1};

// Whether a start may go through, counting it against the limit if there is one.
bool mayStart()
{
    long long left = startsLeft.load();
    while (left >= 0) {
        if (left == 0) {
            return false;
        }
        if (startsLeft.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return true;
}

// Frees the attributes however the start goes.
struct Attributes {
    Attributes()
    {
        // A throw here skips the destructor, so attributes that were never initialised are not
        // destroyed.
        if (const int failed = pthread_attr_init(&attr); failed != 0) {
            throw std::system_error(failed, std::generic_category(), "pthread_attr_init");
        }
    }
    ~Attributes() { pthread_attr_destroy(&attr); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    pthread_attr_t attr{};
};

} // namespace

EngineThread::EngineThread(const char* name, std::function<void()> work)
{
    if (!mayStart()) {
        throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
    }
    Attributes attributes;
    if (const int failed = pthread_attr_setstacksize(&attributes.attr, engineThreadStack); failed != 0) {
        throw std::system_error(failed, std::generic_category(), "pthread_attr_setstacksize");
    }
    // Named by itself before its work begins, so that the work already runs under its name; a name
    // too long is cut where the kernel would refuse it.
    std::array<char, 16> shortName{};
    std::strncpy(shortName.data(), name, shortName.size() - 1);
    auto owned = std::make_unique<std::function<void()>>([shortName, work = std::move(work)] {
        static_cast<void>(pthread_setname_np(pthread_self(), shortName.data()));
        work();
    });
    pthread_t thread{};
    if (const int failed = pthread_create(&thread, &attributes.attr, runWork, owned.get()); failed != 0) {
        throw std::system_error(failed, std::generic_category(), "pthread_create");
    }
    // The thread owns its work now.
    static_cast<void>(owned.release());
    m_thread = thread;
}

EngineThread::~EngineThread()
{
    join();
}

EngineThread::EngineThread(EngineThread&& other) noexcept
    : m_thread(std::exchange(other.m_thread, std::nullopt))
{
}

EngineThread& EngineThread::operator=(EngineThread&& other) noexcept
{
    if (this != &other) {
        // Blocks until the current thread ends, since overwriting its handle would leave it
        // unjoined.
        join();
        m_thread = std::exchange(other.m_thread, std::nullopt);
    }
    return *this;
}

void EngineThread::join()
{
    if (m_thread) {
        pthread_join(*m_thread, nullptr);
        m_thread.reset();
    }
}

void EngineThread::detach()
{
    if (m_thread) {
        pthread_detach(*m_thread);
        m_thread.reset();
    }
}

void limitThreadStarts(std::optional<std::size_t> count)
{
    startsLeft = count ? static_cast<long long>(*count) : -1;
}

void limitAllocatorArenas()
{
    constexpr unsigned mostArenas = 8;
    unsigned arenas = std::min(usableProcessors(), mostArenas);
    // Under a limit on address space the arenas take at most a quarter of it, one at the least (the
    // first, which reserves nothing): eight would reserve all of 512 MiB before the results had room.
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        constexpr rlim_t arenaReserve = rlim_t{64} << 20;
        const rlim_t affordable = std::max<rlim_t>(addressSpace.rlim_cur / (4 * arenaReserve), 1);
        arenas = static_cast<unsigned>(std::min<rlim_t>(arenas, affordable));
    }
    mallopt(M_ARENA_MAX, static_cast<int>(arenas));
}

} // namespace engine
