#pragma once

#include "EngineThread.h"

#include <cstddef>
#include <system_error>
#include <vector>

namespace engine {

/**
 * Runs work(part) for every part below parts (at least one), side by side: the first on this thread, each
 * other on a thread of its own while threads are to be had, and those left over on this thread after the
 * first. Returns when all are done.
 */
template <typename Work> void sideBySide(std::size_t parts, const Work& work)
{
    std::vector<EngineThread> helpers;
    std::size_t started = 1;
    try {
        helpers.reserve(parts);
        for (; started < parts; ++started) {
            helpers.emplace_back([&work, started] { work(started); });
        }
    } catch (const std::system_error&) {
        // No more threads: this one does the rest.
    }
    work(0);
    for (std::size_t part = started; part < parts; ++part) {
        work(part);
    }
}

} // namespace engine
