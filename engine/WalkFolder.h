#pragma once

#include "FolderPath.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

/**
 * A folder a walk entered, as the read-ahead knows it: its path and those of the subfolders queued
 * below it, so that the walk names the subfolder it goes to next by one name rather than a path.
 */
struct WalkFolder {
    FolderPath::Shared folder;
    /** The subfolders queued to be read ahead, by their names' bytes. */
    std::vector<FolderPath::Shared> subfolders;

    /** Sorts the subfolders for subfolder(). */
    void sortSubfolders()
    {
        std::sort(subfolders.begin(), subfolders.end(),
                  [](const FolderPath::Shared& one, const FolderPath::Shared& other) {
                      return one->piece() < other->piece();
                  });
    }
    /** The queued subfolder called name, or null when none was. */
    FolderPath::Shared subfolder(std::string_view name) const
    {
        const auto found = std::lower_bound(
            subfolders.begin(), subfolders.end(), name,
            [](const FolderPath::Shared& one, std::string_view wanted) { return one->piece() < wanted; });
        return found != subfolders.end() && (*found)->piece() == name ? *found : nullptr;
    }
};

using SharedWalkFolder = std::shared_ptr<const WalkFolder>;

} // namespace engine
