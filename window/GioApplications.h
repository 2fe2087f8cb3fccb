#pragma once

#include "Desktop.h"

#include <string>
#include <vector>

/**
 * The desktop's programs for a file's type, through GIO: the desktop entries of the XDG data
 * folders and the choices of mimeapps.list, as the desktop's own file manager sees them.
 */
namespace gio_applications {

/**
 * The programs for the type of the file at path, the default first and each once. The type is
 * guessed from the name alone: the file is not read, so a folder that does not answer cannot hold
 * up the window. Empty when no program takes the type.
 */
std::vector<Desktop::Application> applicationsFor(const std::string& path);

/**
 * Starts the program of the desktop entry applicationId on the files, passed by their bytes;
 * false when there is no such entry or the program could not be started.
 */
bool openWith(const std::string& applicationId, const std::vector<std::string>& paths);

} // namespace gio_applications
