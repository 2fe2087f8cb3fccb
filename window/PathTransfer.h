#pragma once

#include <QMimeData>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

/**
 * The data that copying or dragging paths hands to other programs: the paths as plain text, one a
 * line, byte for byte, and the same files as a URI list (and GNOME's copied-files list) so that
 * file managers take them as files.
 */
std::unique_ptr<QMimeData> pathTransfer(std::size_t count,
                                        const std::function<std::string(std::size_t)>& pathAt);
