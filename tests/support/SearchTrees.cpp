/*
 * Makes the search tests' folder trees and states the results expected from one of them, so that
 * tree and its expectation must change together.
 */
#include "SearchTrees.h"

namespace testing_support {

void makeWorkTree(TempTree& tree)
{
    tree.file("Work/alpha.txt")
        .file("Work/beta.txt")
        .file("Work/Maps/map.txt")
        .file("Work/Maps/Old/old.txt")
        .file("Work/Notes/note.txt");
}

std::vector<std::string> workResults(const TempTree& tree)
{
    // Subfolders come before a folder's own files, the last-named subfolder first: Notes,
    // Maps/Old, Maps, then Work itself.
    return {tree.path("Work/Notes/note.txt"), tree.path("Work/Maps/Old/old.txt"),
            tree.path("Work/Maps/map.txt"), tree.path("Work/alpha.txt"), tree.path("Work/beta.txt")};
}

std::string wideFolder(int index)
{
    // 7 gives d07 and 12 gives d12, so names sort in index order.
    return "Work/Wide/d" + std::string(index < 10 ? "0" : "") + std::to_string(index);
}

void makeWideTree(TempTree& tree, int count)
{
    for (int i = 0; i < count; ++i) {
        tree.file(wideFolder(i) + "/f.txt").file(wideFolder(i) + "/.h.txt");
    }
}

} // namespace testing_support
