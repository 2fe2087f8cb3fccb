#pragma once

#include "RuntimeError.h"

#include <functional>
#include <initializer_list>

namespace forms {

/** How a handler reacts to a run-time error raised by one of its steps. */
enum class ErrorRule {
    /** A message box that names the error, then the end of the program. */
    PlatformDefault,
    /** The handler stops at the first error; later steps do not run; no message. */
    EndSilently,
    /** Each failing step is skipped and the next one runs. */
    IgnoreEachStep,
    /** The handler's own error handler runs with the error; later steps do not run. */
    OwnHandler,
};

using HandlerStep = std::function<void()>;
using ErrorHandler = std::function<void(const RuntimeError&)>;

/**
 * Runs a handler's steps in order under a rule. No exception leaves this function, so a handler
 * can be called straight from the Qt event loop. Out-of-memory becomes error 7 and any other
 * exception an internal error. With OwnHandler, an error raised by ownHandler itself falls under
 * the platform default.
 */
void runHandler(ErrorRule rule, std::initializer_list<HandlerStep> steps,
                const ErrorHandler& ownHandler = {});

/** Shows the error's description in a message box, unless the user interrupted; the program goes on. */
void showDescription(const RuntimeError& error);

/** Shows "Run-time error 'N':" with the description, then ends the program with a failure status. */
void reportAndEnd(const RuntimeError& error);

} // namespace forms
