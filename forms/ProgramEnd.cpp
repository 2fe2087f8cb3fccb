/*
 * Ends the process with a status, or passes the status to an installed replacement and then
 * returns.
 */
#include "ProgramEnd.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace forms {

namespace {

std::function<void(int)>& programEndReplacement()
{
    static std::function<void(int)> replacement;
    return replacement;
}

} // namespace

void endProgram(int status)
{
    if (const auto& replacement = programEndReplacement()) {
        replacement(status);
        return;
    }
    // _Exit runs no destructors or atexit handlers, so buffered output is written first.
    std::fflush(nullptr);
    std::_Exit(status);
}

void replaceProgramEnd(std::function<void(int)> replacement)
{
    programEndReplacement() = std::move(replacement);
}

} // namespace forms
