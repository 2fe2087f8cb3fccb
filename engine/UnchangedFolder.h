#pragma once

#include "FolderReader.h"

#include <cstdint>
#include <string>

namespace engine {

/**
 * Whether the folder at path is as it was when it was read at readNs with the given stamp: its
 * stamp is the same now, and it had last changed well before that read, since a change within the
 * same tick of its clock as the read would leave the stamp as it was.
 */
bool unchangedSinceRead(FolderReader& reader, const std::string& path, const FolderStamp& stamp,
                        std::int64_t readNs);

} // namespace engine
