#pragma once

#include "EngineThread.h"

#include <cstddef>
#include <exception>
#include <new>
#include <system_error>
#include <vector>

namespace engine {

/**
 * Runs work(part) for every part below parts (at least one), side by side: the first on this thread, each
 * other on a thread of its own while threads are to be had, and those left over on this thread after the
 * first. Returns when all are done; what a part threw, on whichever thread, is thrown here then, once
 * every part has ended.
 */
template <typename Work> void sideBySide(std::size_t parts, const Work& work)
{
    std::vector<std::exception_ptr> thrown(parts);
    // An exception that left a helper thread would end the program.
    const auto runPart = [&work, &thrown](std::size_t part) noexcept {
        try {
            work(part);
        } catch (...) {
            thrown[part] = std::current_exception();
        }
    };
    std::size_t started = 1;
    {
        std::vector<EngineThread> helpers;
        try {
            helpers.reserve(parts);
            for (; started < parts; ++started) {
                helpers.emplace_back("side-by-side", [&runPart, started] { runPart(started); });
            }
        } catch (const std::system_error&) {
            // No more threads: this one does the rest.
        } catch (const std::bad_alloc&) {
            // No room to start one more: this one does the rest.
        }
        runPart(0);
        for (std::size_t part = started; part < parts; ++part) {
            runPart(part);
        }
    }
    for (const std::exception_ptr& failure : thrown) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace engine
