#include "ThreadExitDestructors.h"

#include <atomic>
#include <dlfcn.h>

namespace {

std::atomic<int> registered{0};

using RegisterFunction = int (*)(void (*)(void*), void*, void*);

} // namespace

// The C++ runtime registers each thread_local's destructor through this function of the C library's,
// on the thread's first use of the object: this definition, in the test program itself, comes first,
// counts the registration and hands it on to the C library's own.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dsoSymbol)
{
    static const auto library =
        reinterpret_cast<RegisterFunction>(dlsym(RTLD_NEXT, "__cxa_thread_atexit_impl"));
    registered.fetch_add(1, std::memory_order_relaxed);
    return library(destructor, object, dsoSymbol);
}

namespace testing_support {

int threadExitDestructorsRegistered()
{
    return registered.load(std::memory_order_relaxed);
}

} // namespace testing_support
