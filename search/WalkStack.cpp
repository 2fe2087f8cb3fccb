#include "WalkStack.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>

#if defined(__SANITIZE_ADDRESS__)
#define VASTRO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VASTRO_ASAN 1
#endif
#endif

#ifdef VASTRO_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace search {

namespace {

struct Switch {
    ucontext_t caller{};
    ucontext_t walk{};
    const std::function<void()>* body = nullptr;
    std::exception_ptr thrown;
    char* low = nullptr;
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
};

// The lowest pages of the walk's stack fault rather than let an overrun write over other memory.
constexpr std::size_t guardBytes = std::size_t{64} << 10;

std::size_t reservedNow = WalkStack::defaultReserved;

// The walk's stack while a walk runs on it, for the room left below the frame running now.
thread_local Switch* running = nullptr;
// The lowest address of the thread's own stack while a walk runs there, having no stack of its own.
thread_local const char* fallbackLow = nullptr;

// Runs body on the thread's own stack, whose room then bounds how deep the walk goes.
void runOnThreadStack(const std::function<void()>& body)
{
    pthread_attr_t attributes;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
    }
    fallbackLow = static_cast<const char*>(low);
    try {
        body();
    } catch (...) {
        fallbackLow = nullptr;
        throw;
    }
    fallbackLow = nullptr;
}

// makecontext passes int arguments alone: the switch goes through the thread's own pointer.
void enter()
{
    Switch& here = *running;
#ifdef VASTRO_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &here.callerBottom, &here.callerSize);
#endif
    try {
        (*here.body)();
    } catch (...) {
        here.thrown = std::current_exception();
    }
#ifdef VASTRO_ASAN
    // The walk's stack ends here: nothing of it is kept.
    __sanitizer_start_switch_fiber(nullptr, here.callerBottom, here.callerSize);
#endif
    swapcontext(&here.walk, &here.caller);
}

// Under a limit on address space the walk's stack takes a quarter of it at most: its pages count
// against the limit once reserved, touched or not, and the rest is the search's.
std::size_t withinAddressSpaceLimit(std::size_t bytes)
{
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) != 0 || addressSpace.rlim_cur == RLIM_INFINITY) {
        return bytes;
    }
    return static_cast<std::size_t>(std::min<rlim_t>(bytes, addressSpace.rlim_cur / 4));
}

} // namespace

void WalkStack::run(const std::function<void()>& body)
{
    // A walk started from inside a walk, or a stack the system will not give, runs where it is.
    if (running != nullptr || fallbackLow != nullptr) {
        body();
        return;
    }
    const std::size_t reservedBytes = withinAddressSpaceLimit(reservedNow);
    void* mapped = reservedBytes < keptFree + 2 * guardBytes
                       ? MAP_FAILED
                       : mmap(nullptr, reservedBytes, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) {
        runOnThreadStack(body);
        return;
    }
    char* const low = static_cast<char*>(mapped);
    mprotect(low, guardBytes, PROT_NONE);

    Switch here;
    here.body = &body;
    here.low = low + guardBytes;
    getcontext(&here.walk);
    here.walk.uc_stack.ss_sp = here.low;
    here.walk.uc_stack.ss_size = reservedBytes - guardBytes;
    here.walk.uc_link = nullptr;
    makecontext(&here.walk, enter, 0);
    running = &here;
#ifdef VASTRO_ASAN
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, here.low, reservedBytes - guardBytes);
#endif
    swapcontext(&here.caller, &here.walk);
#ifdef VASTRO_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    running = nullptr;
#ifdef VASTRO_ASAN
    // The frame the walk's stack ended in never returned, so its marks stay: a stack mapped later where
    // this one was would find them in the midst of its own frames.
    ASAN_UNPOISON_MEMORY_REGION(here.low, reservedBytes - guardBytes);
#endif
    munmap(mapped, reservedBytes);
    if (here.thrown) {
        std::rethrow_exception(here.thrown);
    }
}

bool WalkStack::roomForOneMoreLevel()
{
    const char* const lowest = running != nullptr ? running->low : fallbackLow;
    if (lowest == nullptr) {
        return true;
    }
    const char mark = 0;
    const auto here = reinterpret_cast<std::uintptr_t>(&mark);
    const auto low = reinterpret_cast<std::uintptr_t>(lowest);
    return here > low && here - low > keptFree;
}

void WalkStack::setReserved(std::size_t bytes)
{
    reservedNow = std::max(bytes, keptFree + 2 * guardBytes);
}

std::size_t WalkStack::reserved()
{
    return reservedNow;
}

} // namespace search
