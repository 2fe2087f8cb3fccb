#include "RuntimeError.h"

namespace forms {

RuntimeError::RuntimeError(ErrorNumber number, const std::string& description)
    : std::runtime_error(description)
    , m_number(number)
{
}

} // namespace forms
