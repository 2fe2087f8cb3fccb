#include "ErrorRule.h"

#include "MessageBox.h"
#include "ProgramEnd.h"

#include <exception>
#include <new>
#include <string>

namespace forms {

namespace {

// Hands the exception being handled to onError as a run-time error. Apart from runStep, so that the
// errors it makes take no room in the frame of each step, which a walk has one of for each level of
// folders it is down.
[[gnu::noinline]] void passOnCurrent(const std::function<void(const RuntimeError&)>& onError)
{
    try {
        throw;
    } catch (const RuntimeError& error) {
        onError(error);
    } catch (const std::bad_alloc&) {
        onError(RuntimeError(ErrorNumber::OutOfMemory, "Out of memory"));
    } catch (const std::exception& error) {
        onError(RuntimeError(ErrorNumber::Internal, std::string("Internal error: ") + error.what()));
    }
}

// Runs one step; an error it raises, or an exception turned into one, goes to onError. Returns
// whether the step ran to its end.
template <typename Step>
bool runStep(const Step& step, const std::function<void(const RuntimeError&)>& onError)
{
    try {
        step();
        return true;
    } catch (...) {
        passOnCurrent(onError);
    }
    return false;
}

} // namespace

void showDescription(const RuntimeError& error)
{
    // The user who ended a wait knows why it ended.
    if (error.errorNumber() != ErrorNumber::UserInterrupt) {
        MessageBox::show(error.description());
    }
}

void reportAndEnd(const RuntimeError& error)
{
    MessageBox::show("Run-time error '" + std::to_string(error.number()) + "':\n\n" + error.description());
    endProgram(1);
}

void runHandler(ErrorRule rule, std::initializer_list<HandlerStep> steps, const ErrorHandler& ownHandler)
{
    for (const HandlerStep& step : steps) {
        switch (rule) {
        case ErrorRule::PlatformDefault:
            if (!runStep(step, reportAndEnd)) {
                return;
            }
            break;
        case ErrorRule::EndSilently:
            if (!runStep(step, [](const RuntimeError&) {})) {
                return;
            }
            break;
        case ErrorRule::IgnoreEachStep:
            // The result is dropped on purpose: when the first of three steps fails, the second
            // and third still run.
            runStep(step, [](const RuntimeError&) {});
            break;
        case ErrorRule::OwnHandler:
            if (!runStep(step, [&ownHandler](const RuntimeError& error) {
                    // The second runStep is needed because an exception thrown inside a catch
                    // clause is not caught by the clauses beside it. An empty ownHandler throws
                    // std::bad_function_call when called, so it ends in reportAndEnd too.
                    runStep([&] { ownHandler(error); }, reportAndEnd);
                })) {
                return;
            }
            break;
        }
    }
}

} // namespace forms
