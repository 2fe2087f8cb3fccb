#pragma once

#include <string_view>

namespace fslists {

/** The lists' sort order: ASCII letters compared without case, ties broken by the bytes. */
bool nameLess(std::string_view left, std::string_view right);

} // namespace fslists
