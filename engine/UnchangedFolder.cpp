#include "UnchangedFolder.h"

#include <algorithm>

namespace engine {

namespace {

// How long before a read a folder's last change must lie for the read to be trusted.
constexpr std::int64_t settleNs = 2'000'000'000;

} // namespace

bool unchangedSinceRead(FolderReader& reader, const std::string& path, const FolderStamp& stamp,
                        std::int64_t readNs)
{
    if (std::max(stamp.modifiedNs, stamp.changedNs) > readNs - settleNs) {
        return false;
    }
    const std::optional<FolderStamp> now = reader.stamp(path);
    return now && *now == stamp;
}

} // namespace engine
