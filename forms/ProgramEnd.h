#pragma once

#include <functional>

namespace forms {

/**
 * Ends the program at once with the given exit status: no further handler, close or unload code
 * runs. While a replacement is installed (tests), that runs instead and this function returns.
 */
void endProgram(int status);

/** Installs a replacement for the end of the program; an empty function restores the real end. */
void replaceProgramEnd(std::function<void(int)> replacement);

} // namespace forms
