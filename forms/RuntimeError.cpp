/*
 * Builds the numbered errors that operations throw: the description is stored as what(), the
 * number beside it.
 */
#include "RuntimeError.h"

namespace forms {

RuntimeError::RuntimeError(ErrorNumber number, const std::string& description)
    : std::runtime_error(description)
    , m_number(number)
{
}

RuntimeError subscriptOutOfRange(int index)
{
    return RuntimeError(ErrorNumber::SubscriptOutOfRange, "Subscript out of range: " + std::to_string(index));
}

} // namespace forms
