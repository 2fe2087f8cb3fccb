#pragma once

#include "FolderReader.h"

#include <string_view>
#include <vector>

namespace fslists {

/** The lists' sort order: ASCII letters compared without case, ties broken by the bytes. */
bool nameLess(std::string_view left, std::string_view right);

/** Sorts entries, whose names lie in names, by nameLess. */
void sortByName(std::vector<FolderEntry>& entries, std::string_view names);

} // namespace fslists
