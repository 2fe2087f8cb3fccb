/*
 * Turns the errno of a failed folder read into a run-time error whose description ends with the
 * path. readFailure words three cases itself; the rest take strerror's text and the number
 * numberFor picks.
 */
#include "ReadFailure.h"

#include <cerrno>
#include <cstring>

namespace fslists {

namespace {

forms::ErrorNumber numberFor(int errnum)
{
    switch (errnum) {
    case EACCES:
    case EPERM:
        return forms::ErrorNumber::AccessDenied;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return forms::ErrorNumber::PathNotFound;
    case ENOMEM:
        return forms::ErrorNumber::OutOfMemory;
    default:
        return forms::ErrorNumber::DeviceUnavailable;
    }
}

} // namespace

forms::RuntimeError readFailure(const engine::ReadError& error)
{
    switch (error.errnum) {
    case EOVERFLOW:
        // numberFor has no case for EOVERFLOW, so this error carries DeviceUnavailable.
        return forms::RuntimeError(numberFor(error.errnum),
                                   "Too many names in the folder to list them: " + error.path);
    case ETIMEDOUT:
        return forms::RuntimeError(forms::ErrorNumber::DeviceUnavailable, "Did not answer: " + error.path);
    case ECANCELED:
        return forms::RuntimeError(forms::ErrorNumber::UserInterrupt, "Stopped waiting for: " + error.path);
    default:
        break;
    }
    // strerror may reuse its buffer on a later call, so its text is copied at once.
    return forms::RuntimeError(numberFor(error.errnum),
                               std::string(std::strerror(error.errnum)) + ": " + error.path);
}

} // namespace fslists
