#pragma once

#include <stdexcept>
#include <string>

namespace forms {

/** Numbers of the run-time errors that the program's operations raise. */
enum class ErrorNumber : int {
    InvalidArgument = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    /** The user ended a wait (Escape, or closing the window): nothing to tell. */
    UserInterrupt = 18,
    FileNotFound = 53,
    DeviceUnavailable = 68,
    AccessDenied = 75,
    PathNotFound = 76,
    Internal = 51,
};

/** A numbered run-time error with a description in plain words, such as "Permission denied: /srv". */
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(ErrorNumber number, const std::string& description);

    /** The error's number, as the message of the default rule shows it. */
    int number() const { return static_cast<int>(m_number); }
    ErrorNumber errorNumber() const { return m_number; }
    /** The description; its bytes may hold a path that is not UTF-8. */
    std::string description() const { return what(); }

private:
    ErrorNumber m_number;
};

/** Error 9, for an index outside a list's entries. */
RuntimeError subscriptOutOfRange(int index);

} // namespace forms
