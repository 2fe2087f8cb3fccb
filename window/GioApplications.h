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
 * The programs for the type of the file at path that the desktop's menus show, the default first
 * and each once; for a path with a last "/", those for folders. The type is guessed from the name, and where
 * the name leaves it uncertain, from the bytes firstBytes gives with the name, as the desktop's file manager
 * guesses it; the file is not read here, so that a folder that does not answer cannot hold up the window for
 * longer than firstBytes lets it. Empty when no program takes the type.
 */
std::vector<Desktop::Application> applicationsFor(const std::string& path,
                                                  const Desktop::FirstBytes& firstBytes);

/**
 * Starts the program of the desktop entry applicationId on the files, passed by their bytes;
 * false, with whyNot set to GIO's reason, when there is no such entry or the program could not be
 * started.
 */
bool openWith(const std::string& applicationId, const std::vector<std::string>& paths, std::string& whyNot);

} // namespace gio_applications
