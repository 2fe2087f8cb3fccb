#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

/**
 * A folder tree made for one test in a fresh temporary folder, removed with everything in it
 * however deep. Failures to make what is asked for throw.
 */
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    /** The full path of relative inside the tree; "" gives the tree's own folder. */
    std::string path(std::string_view relative = "") const;

    /** Makes a folder and the folders above it. */
    TempTree& folder(std::string_view relative);
    /** Makes an empty file, and the folders above it. */
    TempTree& file(std::string_view relative);
    /** Makes a symbolic link at relative that points to target (taken as it is). */
    TempTree& link(std::string_view target, std::string_view relative);
    /** Makes a named pipe. */
    TempTree& fifo(std::string_view relative);
    /**
     * Makes relative, then below it a chain of depth folders each called name, then an empty file
     * called leaf at the bottom unless leaf is empty; returns the full path of the bottom folder.
     * Each folder is made from its parent's open descriptor, so the chain may reach past PATH_MAX.
     */
    std::string chain(std::string_view relative, std::string_view name, int depth,
                      std::string_view leaf = {});
    /** The names in the folder relative, sorted; none where it does not exist. */
    std::vector<std::string> namesIn(std::string_view relative) const;

private:
    std::string m_root;
};

} // namespace testing_support
