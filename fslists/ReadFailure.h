#pragma once

#include "engine/FolderReader.h"
#include "forms/RuntimeError.h"

namespace fslists {

/** The run-time error for a folder that could not be read, its description naming the path. */
forms::RuntimeError readFailure(const engine::ReadError& error);

} // namespace fslists
